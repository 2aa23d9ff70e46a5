// What the handler tests share: the DLL installed beside the stand-in VxFiles.exe and
// registered with regsvr32, handlers made through COM, selections, the stand-in's records,
// message boxes read and closed, and the product settings.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern const CLSID HandlerClsid;

// A Windows path for a path of the build machine ("/a/b" is "Z:\a\b" under Wine).
std::string WinPath(const std::string& Path);
std::wstring Widen(const std::string& Text);
// UTF-8, as the message box watcher reports texts.
std::string Utf8(const std::wstring& Text);
std::wstring FromUtf8(const std::string& Text);
// The message that names the selected names left out, each (UTF-8) on a line of its own.
std::string NamesLeftOutMessage(const std::vector<std::string>& Names);

// Runs a program and waits for it; its exit code, or -1 when it could not start.
int RunAndWait(const std::string& CommandLine, DWORD TimeoutMs = 60000);

// A folder of its own below the temporary folder, removed with everything in it.
class TScratchFolder {
public:
  explicit TScratchFolder(const std::string& Name);
  ~TScratchFolder();
  const std::string& Path() const { return Path_; }  // with a trailing "\"
  // Creates a file of Size bytes below the folder; its full path.
  std::string MakeFile(const std::string& Name, size_t Size = 3) const;
  std::wstring MakeFileW(const std::wstring& Name) const;

private:
  std::string Path_;
};

// VxShell.dll (VxShell64.dll) copied beside the stand-in VxFiles.exe into Folder, registered
// with the regsvr32 of the test's bitness.
class TInstalledShell {
public:
  explicit TInstalledShell(const std::string& Folder, bool WithMainApplication = true);
  ~TInstalledShell();
  const std::string& DllPath() const { return DllPath_; }
  const std::string& ProgramPath() const { return ProgramPath_; }
  int RegisterResult() const { return RegisterResult_; }
  // The entry points of the loaded DLL (after a handler was made through COM).
  HRESULT CanUnloadNow() const;

private:
  std::string DllPath_;
  std::string ProgramPath_;
  int RegisterResult_ = -1;
};

// A CF_HDROP data object with a block made by the test, or a GetData that fails.
class TDropData final : public IDataObject {
public:
  static TDropData* FromNames(const std::vector<std::wstring>& Names, bool Wide = true);
  static TDropData* FromBlock(const std::vector<unsigned char>& Block);
  static TDropData* Failing(HRESULT Result);

  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override;
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs_; }
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetData(FORMATETC* Format, STGMEDIUM* Medium) override;
  STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  // The DROPFILES block for Names, as the shell builds it.
  static std::vector<unsigned char> BlockFor(const std::vector<std::wstring>& Names, bool Wide);
  const FORMATETC& LastFormat() const { return LastFormat_; }

private:
  TDropData() = default;
  std::atomic<ULONG> Refs_{1};
  std::vector<unsigned char> Block_;
  HRESULT Failure_ = S_OK;
  FORMATETC LastFormat_{};
};

// A handler made with CoCreateInstance of the registered class.
struct THandler {
  THandler();
  ~THandler();
  HRESULT Created = E_FAIL;
  IShellExtInit* Init = nullptr;
  IContextMenu* Menu = nullptr;

  HRESULT Initialize(IDataObject* Data) { return Init->Initialize(nullptr, Data, nullptr); }
  HRESULT InitializeWith(const std::vector<std::wstring>& Names);
  // InvokeCommand for an item offset, as Explorer calls it.
  HRESULT Invoke(int Offset);
};

// One record of the stand-in VxFiles.exe.
struct TVxFilesRecord {
  std::string CmdLine, Cwd, Code, Verb, List, ListHex, Error;
  std::vector<std::string> Paths;
};
// The records of the log; waits up to TimeoutMs for Count complete records.
std::vector<TVxFilesRecord> ReadVxFilesLog(const std::string& Log, size_t Count, DWORD TimeoutMs = 20000);

// Reads and closes the message boxes of this process while it lives.
class TMessageBoxWatcher {
public:
  TMessageBoxWatcher();
  ~TMessageBoxWatcher();
  std::vector<std::string> Texts();

private:
  void Run();
  std::atomic<bool> Stop_{false};
  std::mutex Lock_;
  std::vector<std::string> Texts_;
  std::thread Thread_;
};

// The product settings below HKEY_CURRENT_USER.
namespace ProductSettings {
constexpr const char Key[] = "SOFTWARE\\Norwend\\VxFiles";
void Clear();
void SetInt(const char* Name, int32_t Value);
void SetString(const char* SubKey, const char* Name, const char* Value);
// False when missing or not a four-byte REG_DWORD.
bool GetInt(const char* Name, int32_t& Value);
}  // namespace ProductSettings

// A menu item as the handler inserted it.
struct TMenuItem {
  UINT Type = 0, State = 0, Id = 0;
  std::string Text;
  HMENU Sub = nullptr;
};
std::vector<TMenuItem> MenuItems(HMENU Menu);
