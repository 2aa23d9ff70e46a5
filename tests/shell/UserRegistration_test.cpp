// regsvr32 /n /i:user writes the handler's entries below HKEY_CURRENT_USER\Software\Classes
// only, and /u /n /i:user removes exactly them; the machine-wide entries stay as they are.
#include <gtest/gtest.h>

#include "RegistryTree.h"
#include "ShellEnvironment.h"
#include "VxIdentity.h"
#include "VxVersion.h"
#include "WinHandles.h"

namespace {

const char UserClasses[] = "Software\\Classes";
const std::string ClassKey = "CLSID\\" VX_HANDLER_CLSID_TEXT;

TRegTree UserTree() { return ReadRegTree(HKEY_CURRENT_USER, UserClasses); }
// The machine-wide keys the handler writes, read where they are written.
TRegTree MachineTree() { return ReadHandlerKeys(HKEY_LOCAL_MACHINE); }

// The DLL and VxFiles.exe in a folder of their own, not registered.
class UserRegistration : public ::testing::Test {
protected:
  void SetUp() override {
    // Windows always has it; a fresh Wine prefix may not, until the first registration.
    TRegKey Classes;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, UserClasses, 0, nullptr, 0, KEY_READ, nullptr, Classes.put(),
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_TRUE(CopyFileA(WinPath(VX_SHELL_DLL).c_str(), Dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(Installed().ProgramPath().c_str(), Program.c_str(), FALSE));
  }
  void TearDown() override {
    RunAndWait("regsvr32 /u /s /n /i:user \"" + Dll + "\"");
    RegisterInstalled();
  }
  TScratchFolder Folder{"vxshell-user"};
  const std::string Dll = Folder.Path() + VX_SHELL_FILE_NAME;
  const std::string Program = Folder.Path() + "VxFiles.exe";
};

TEST_F(UserRegistration, WritesBelowTheUsersClassesOnlyAndRemovesExactlyThat) {
  const TRegTree UserBefore = UserTree(), MachineBefore = MachineTree();
  ASSERT_EQ(UserBefore.count(ClassKey), 0u) << "registered for the user before the test";

  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Dll + "\""), 0);
  EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), HandlerEntries(Dll, Program));
  EXPECT_EQ(MachineTree(), MachineBefore) << "the machine-wide entries changed";

  ASSERT_EQ(RunAndWait("regsvr32 /u /s /n /i:user \"" + Dll + "\""), 0);
  EXPECT_EQ(UserTree(), UserBefore) << "the uninstall did not remove exactly what the install wrote";
  EXPECT_EQ(MachineTree(), MachineBefore) << "the machine-wide entries changed";
  // Nothing left to remove is no failure.
  EXPECT_EQ(RunAndWait("regsvr32 /u /s /n /i:user \"" + Dll + "\""), 0);
}

TEST_F(UserRegistration, RemovalKeepsWhatOthersKeepBesideOurEntries) {
  const struct {
    const char* Key;
    const char* Value;  // nullptr: a key without values, with a subkey "Kept"
  } Others[] = {
      {"*\\shellex\\ContextMenuHandlers\\OtherProduct", "{00000000-0000-0000-0000-000000000001}"},
      {"Folder", "a value of the folder key"},
      {"CLSID", nullptr},
  };
  for (const auto& o : Others) {
    TRegKey Key;
    const std::string Path = std::string(UserClasses) + "\\" + o.Key + (o.Value ? "" : "\\Kept");
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              Key.put(), nullptr),
              ERROR_SUCCESS);
    if (o.Value)
      RegSetValueExA(Key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(o.Value),
                     static_cast<DWORD>(strlen(o.Value) + 1));
  }
  const TRegTree Before = UserTree();
  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Dll + "\""), 0);
  ASSERT_EQ(RunAndWait("regsvr32 /u /s /n /i:user \"" + Dll + "\""), 0);
  EXPECT_EQ(UserTree(), Before);
  for (const auto& o : Others) {
    const std::string Top = std::string(UserClasses) + "\\" + std::string(o.Key).substr(0, std::string(o.Key).find('\\'));
    RegDeleteTreeA(HKEY_CURRENT_USER, Top.c_str());
  }
}

// Windows shows the user's classes through HKEY_CLASSES_ROOT: a machine-wide registration
// written there would land in the user's copy of each key and register for one user only.
TEST_F(UserRegistration, MachineRegistrationBesideTheUsersWritesTheMachinesKeysOnly) {
  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Dll + "\""), 0);
  const TRegTree UserEntries = ReadHandlerKeys(HKEY_CURRENT_USER);
  ASSERT_EQ(UserEntries, HandlerEntries(Dll, Program));

  ASSERT_EQ(RunAndWait("regsvr32 /s \"" + Installed().DllPath() + "\""), 0);
  EXPECT_EQ(MachineTree(), HandlerEntries(Installed().DllPath(), Installed().ProgramPath()));
  EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), UserEntries);

  ASSERT_EQ(RunAndWait("regsvr32 /u /s \"" + Installed().DllPath() + "\""), 0);
  EXPECT_EQ(MachineTree(), TRegTree());
  EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), UserEntries);
}

TEST_F(UserRegistration, InstallTakesUserOrNothingAsItsCommandLine) {
  TModuleHandle Module(LoadLibraryA(Dll.c_str()));
  ASSERT_TRUE(Module) << GetLastError();
  using TDllInstall = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  auto Install = reinterpret_cast<TDllInstall>(reinterpret_cast<void*>(GetProcAddress(Module.get(), "DllInstall")));
  ASSERT_NE(Install, nullptr);
  const std::string Inproc = ClassKey + "\\InprocServer32";
  const struct {
    const wchar_t* CmdLine;
    HRESULT Result;
    bool User, Machine;  // where the entries of this copy are written
  } Cases[] = {
      {L"user", S_OK, true, false},
      {L"USER", S_OK, true, false},
      {L"", S_OK, false, true},
      {nullptr, S_OK, false, true},
      {L"user,machine", E_INVALIDARG, false, false},
      {L"users", E_INVALIDARG, false, false},
  };
  for (const auto& c : Cases) {
    const std::string Name = c.CmdLine ? std::string(c.CmdLine, c.CmdLine + wcslen(c.CmdLine)) : "(null)";
    EXPECT_EQ(Install(TRUE, c.CmdLine), c.Result) << Name;
    const TRegTree User = UserTree(), Machine = MachineTree();
    const auto UserEntry = User.find(Inproc);
    const auto MachineEntry = Machine.find(Inproc);
    EXPECT_EQ(UserEntry != User.end() && UserEntry->second.at("") == RegText(Dll), c.User) << Name;
    EXPECT_EQ(MachineEntry != Machine.end() && MachineEntry->second.at("") == RegText(Dll), c.Machine) << Name;
    EXPECT_EQ(Install(FALSE, c.CmdLine), c.Result) << Name;
    EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER).count(Inproc), 0u) << Name;
    RegisterInstalled();
  }
}

}  // namespace
