// VxShell.dll as Windows sees it: loaded by path, its exports, messages, version resource
// and registration, through the real loader, resource and registry APIs.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>

#include "DIRIvaveStrings.h"
#include "Handler.h"
#include "RegistryTree.h"
#include "TestKit.h"
#include "VxIdentity.h"
#include "VxVersion.h"
#include "WinHandles.h"

namespace {

// The build passes the DLL's path as the build machine writes it.
std::string ShellDllPath() { return WinPath(VX_SHELL_DLL); }

// Relative to HKEY_CLASSES_ROOT. The macro is joined to the literal by the compiler, so it has to
// be a string literal itself.
const char HandlerKey[] = "CLSID\\" VX_HANDLER_CLSID_TEXT;

using TDllGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using TDllFunction = HRESULT(STDAPICALLTYPE*)();

// One load of the DLL serves the whole suite: the tests fetch its functions from Module through
// Proc, and the DLL is freed after the last of them.
class VxShellDll : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Module = ::LoadLibraryA(ShellDllPath().c_str());
  }
  static void TearDownTestSuite() {
    if (Module) ::FreeLibrary(Module);
    Module = nullptr;
  }
  // A fatal failure here keeps the test body from running, so the tests use Module without
  // checking it again.
  void SetUp() override { ASSERT_NE(Module, nullptr) << ShellDllPath() << " error " << ::GetLastError(); }

  // Gives null when the DLL has no export of that name, so callers assert the result before they
  // call it. T has to match the export's real signature and calling convention, as the cast checks
  // neither.
  template <typename T>
  static T Proc(const char* Name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(Module, Name)));
  }

  // Static because SetUpTestSuite and TearDownTestSuite run without a fixture object, while each
  // test gets an object of its own.
  static HMODULE Module;
};
HMODULE VxShellDll::Module = nullptr;

TEST_F(VxShellDll, ExportsEachEntryPointByNameAndByOrdinal) {
  const struct {
    WORD Ordinal;
    const char* Name;
  } Cases[] = {
      {1, "DllUnregisterServer"},
      {2, "DllRegisterServer"},
      {3, "DllCanUnloadNow"},
      {4, "DllGetClassObject"},
      {5, "DllInstall"},
  };
  for (const auto& c : Cases) {
    FARPROC ByName = ::GetProcAddress(Module, c.Name);
    // GetProcAddress takes a pointer value whose high word is zero as an ordinal, not as the
    // address of a name.
    FARPROC ByOrdinal = ::GetProcAddress(Module, MAKEINTRESOURCEA(c.Ordinal));
    // Checked apart from the comparison below: two failed lookups would both be null and compare
    // equal.
    EXPECT_NE(ByName, nullptr) << c.Name;
    EXPECT_EQ(ByName, ByOrdinal) << c.Name << " is not ordinal " << c.Ordinal;
  }
  // The export table ends at 5, so a new export with ordinal 6 has to be added to the cases and
  // this limit moved.
  EXPECT_EQ(::GetProcAddress(Module, MAKEINTRESOURCEA(6)), nullptr);
}

TEST_F(VxShellDll, GetClassObjectRefusesAnUnknownClassAndClearsThePointer) {
  auto GetClassObject = Proc<TDllGetClassObject>("DllGetClassObject");
  ASSERT_NE(GetClassObject, nullptr);
  const CLSID Unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  // The start value only has to be non-null. With null the last check would pass even if the
  // function never wrote to the pointer.
  void* Object = &Object;  // must come back null
  EXPECT_EQ(GetClassObject(Unknown, IID_IClassFactory, &Object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(Object, nullptr);
}

TEST_F(VxShellDll, CanUnloadWhenNothingIsHeld) {
  auto CanUnloadNow = Proc<TDllFunction>("DllCanUnloadNow");
  ASSERT_NE(CanUnloadNow, nullptr);
  // S_OK is the answer for "may be unloaded"; a server that still has objects or locks answers
  // S_FALSE, which SUCCEEDED would accept too. Hence the exact comparison.
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

TEST_F(VxShellDll, LoadsEachMessageExactly) {
  const struct {
    unsigned Id;
    const char* Text;
  } Cases[] = {
      {sSaveListFailed,
       "Failed to save file list to temporary file %s.\r\nCheck that temporary folder %s exists and is "
       "accessible."},
      {sRunFailed,
       "Failed to run Vaultrix Files at %s (system error %d).\r\nCheck that the file exists and is accessible."},
      {sNoFilesSelected, "No files were selected."},
      {sMailerNotFound,
       "MAPI compliant e-mail delivery application (mailer) was not found.<br>If your mailer supports MAPI, "
       "check it's settings - <br>the mailer must be set as default mailer in system."},
      {sMailFailed, "E-mail delivery failed."},
      {sMailSignature,
       "PS: The files were processed and sent by Vaultrix Files, available on http://www.vaultrix-files.example"},
  };
  // The loop takes its identifiers from the header by name and would not notice if they were
  // renumbered, so the first and the last are pinned as numbers here.
  EXPECT_EQ(sSaveListFailed, 65410u);
  EXPECT_EQ(sMailSignature, 65415u);
  for (const auto& c : Cases) {
    char Buffer[1024] = {};
    // Length excludes the terminating null and is 0 when the string is missing, in which case an
    // empty text is compared and the case fails.
    int Length = ::LoadStringA(Module, c.Id, Buffer, sizeof Buffer);
    EXPECT_EQ(std::string(Buffer, Length > 0 ? Length : 0), c.Text) << "string " << c.Id;
  }
}

TEST_F(VxShellDll, VersionResourceNamesTheProduct) {
  const std::string Path = ShellDllPath();
  DWORD Ignored = 0;
  DWORD Size = ::GetFileVersionInfoSizeA(Path.c_str(), &Ignored);
  ASSERT_GT(Size, 0u);
  // VerQueryValueA copies nothing: the pointers it returns lead into this block, so the block has
  // to outlive every use of Value and Fixed below.
  std::string Block(Size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoA(Path.c_str(), 0, Size, &Block[0]));

  const struct {
    const char* Name;
    const char* Value;
  } Cases[] = {
      {"ProductName", "Vaultrix Files"},
      {"CompanyName", "Norwend"},
      {"FileDescription", "Vaultrix Files Explorer extension"},
      {"OriginalFilename", VX_SHELL_FILE_NAME},
  };
  for (const auto& c : Cases) {
    char* Value = nullptr;
    UINT Length = 0;
    // A string table is addressed by its language and code page in hexadecimal, so the resource
    // has to keep its strings under exactly this block name.
    std::string Query = std::string("\\StringFileInfo\\040904E4\\") + c.Name;
    ASSERT_TRUE(::VerQueryValueA(&Block[0], Query.c_str(), reinterpret_cast<void**>(&Value), &Length)) << c.Name;
    EXPECT_STREQ(Value, c.Value) << c.Name;
  }
  VS_FIXEDFILEINFO* Fixed = nullptr;
  UINT Length = 0;
  ASSERT_TRUE(::VerQueryValueA(&Block[0], "\\", reinterpret_cast<void**>(&Fixed), &Length));
  // Each 32-bit half of the file version packs two 16-bit numbers. Version 2.5.7 would have 2 and
  // 5 in the high and low word of dwFileVersionMS, and 7 in the high word of dwFileVersionLS.
  EXPECT_EQ(HIWORD(Fixed->dwFileVersionMS), VX_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(Fixed->dwFileVersionMS), VX_VERSION_MINOR);
  EXPECT_EQ(HIWORD(Fixed->dwFileVersionLS), VX_VERSION_PATCH);
}

// Works on the real HKEY_CLASSES_ROOT, so the account running it needs the right to write there,
// and a registration present before the test is gone after it.
TEST_F(VxShellDll, RegistersTheHandlerClassAndRemovesItAgain) {
  auto Register = Proc<TDllFunction>("DllRegisterServer");
  auto Unregister = Proc<TDllFunction>("DllUnregisterServer");
  ASSERT_NE(Register, nullptr);
  ASSERT_NE(Unregister, nullptr);
  // Room for the longest path Windows handles. The call returns the length without the null, or 0
  // on failure, which leaves the string empty for the assertion below.
  std::wstring ModulePath(32768, L'\0');
  ModulePath.resize(::GetModuleFileNameW(Module, &ModulePath[0], static_cast<DWORD>(ModulePath.size())));
  ASSERT_FALSE(ModulePath.empty());
  // Outer names are subkeys relative to HandlerKey, with "" for the key itself; an inner "" is a
  // key's default value. The trees are compared whole, so a surplus entry fails as well as a
  // missing one.
  const TRegTree Expected = {
      {"", {{"", RegText("Vaultrix Files")}}},
      {"InprocServer32", {{"", RegText(Utf8(ModulePath))}, {"ThreadingModel", RegText("Apartment")}}},
  };

  // Twice: existing keys are reused and their values overwritten.
  for (int Round = 0; Round < 2; ++Round) {
    ASSERT_EQ(Register(), S_OK);
    EXPECT_EQ(ReadRegTree(HKEY_CLASSES_ROOT, HandlerKey), Expected);
  }

  // COM now finds the server through InprocServer32 and asks its DllGetClassObject.
  ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
  {
    // The inner block ends the factory's life before CoUninitialize, after which its Release could
    // run into a DLL that COM has already unloaded.
    TComPtr<IClassFactory> Factory;
    HRESULT hr = ::CoGetClassObject(HandlerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                    Factory.put_void());
    // The server's own answer, not a registry or loader failure of COM.
    EXPECT_TRUE(hr == S_OK || hr == CLASS_E_CLASSNOTAVAILABLE) << std::hex << hr;
  }
  ::CoUninitialize();

  EXPECT_EQ(Unregister(), S_OK);
  // An empty tree means that the class key itself has gone, not just its values.
  EXPECT_EQ(ReadRegTree(HKEY_CLASSES_ROOT, HandlerKey), TRegTree());
  // Nothing left to remove is not a failure.
  EXPECT_EQ(Unregister(), S_OK);
}

// Counts the shell's association-change notices that reach this thread.
class TAssocChangeWatcher {
public:
  TAssocChangeWatcher() {
    WNDCLASSA Class{};
    Class.lpfnWndProc = Proc;
    Class.hInstance = ::GetModuleHandleA(nullptr);
    Class.lpszClassName = "VxAssocChangeWatcher";
    ::RegisterClassA(&Class);
    // A message-only window is never shown and gets no broadcasts, yet messages can be posted to
    // it. A failed class registration needs no check of its own, as it shows up here as a null
    // window.
    Window_ = ::CreateWindowExA(0, Class.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Class.hInstance,
                                nullptr);
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, Desktop_.put());
    // The desktop is the root of the shell's namespace, and TRUE includes everything below it.
    SHChangeNotifyEntry Entry{Desktop_.get(), TRUE};
    Id_ = ::SHChangeNotifyRegister(Window_, SHCNRF_ShellLevel | SHCNRF_InterruptLevel, SHCNE_ASSOCCHANGED, Notice,
                                   1, &Entry);
  }
  // The registration goes before the window, so that the shell is never left with a window that no
  // longer exists.
  ~TAssocChangeWatcher() {
    if (Id_) ::SHChangeNotifyDeregister(Id_);
    if (Window_) ::DestroyWindow(Window_);
  }
  bool Watching() const { return Window_ && Id_; }
  // The notices so far, once at least Least have come (or five seconds passed), with the
  // posted ones handled; a second notice of one call would follow right behind the first.
  int Count(int Least = 0) {
    // Messages posted to the window wait in this thread's queue. Dispatching them is what calls
    // Proc and raises Received, so without this pump the count would stand still.
    auto Handled = [&] {
      MSG Message;
      while (::PeekMessageA(&Message, Window_, 0, 0, PM_REMOVE)) ::DispatchMessageA(&Message);
      return Received >= Least;
    };
    WaitUntil(Handled, 5000, 10);
    // The predicate never holds, so this wait runs its full length and keeps pumping, which gives
    // a surplus notice time to be counted.
    WaitUntil([&] { Handled(); return false; }, 50, 10);
    return Received;
  }

private:
  static constexpr UINT Notice = WM_APP + 7;
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == Notice) ++Received;
    return ::DefWindowProcA(w, m, wp, lp);
  }
  // Static because the window procedure has no object to reach. It is never set back, so callers
  // compare against an earlier count instead of expecting an absolute one.
  static int Received;
  HWND Window_ = nullptr;
  ULONG Id_ = 0;
  TPidlHandle Desktop_;
};
int TAssocChangeWatcher::Received = 0;

TEST_F(VxShellDll, EveryRegistrationAndRemovalTellsTheShellThatAssociationsChanged) {
  using TDllInstall = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  auto Register = Proc<TDllFunction>("DllRegisterServer");
  auto Unregister = Proc<TDllFunction>("DllUnregisterServer");
  auto Install = Proc<TDllInstall>("DllInstall");
  ASSERT_TRUE(Register && Unregister && Install);
  // Has to exist before the first call, since notices sent before it registers are not counted.
  TAssocChangeWatcher Watcher;
  ASSERT_TRUE(Watcher.Watching());
  const struct {
    const char* Name;
    // The lambdas capture nothing and so convert to plain function pointers; each picks the one
    // export it needs from the three passed in.
    HRESULT (*Call)(TDllFunction, TDllFunction, TDllInstall);
  } Cases[] = {
      {"DllRegisterServer", [](TDllFunction r, TDllFunction, TDllInstall) { return r(); }},
      {"DllUnregisterServer", [](TDllFunction, TDllFunction u, TDllInstall) { return u(); }},
      {"DllInstall(TRUE, \"user\")", [](TDllFunction, TDllFunction, TDllInstall i) { return i(TRUE, L"user"); }},
      {"DllInstall(FALSE, \"user\")", [](TDllFunction, TDllFunction, TDllInstall i) { return i(FALSE, L"user"); }},
  };
  for (const auto& c : Cases) {
    // Also drains what the previous case may still have in the queue, so that a late notice is not
    // charged to this one.
    const int Before = Watcher.Count();
    EXPECT_EQ(c.Call(Register, Unregister, Install), S_OK) << c.Name;
    // Exactly one notice per call: with Before at 2 this waits for 3, and a second notice would
    // make it 4 and fail.
    EXPECT_EQ(Watcher.Count(Before + 1), Before + 1) << c.Name;
  }
}

}  // namespace
