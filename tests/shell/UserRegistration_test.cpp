// regsvr32 /n /i:user writes the handler's entries below HKEY_CURRENT_USER\Software\Classes
// only, and /u /n /i:user removes exactly them; the machine-wide entries stay as they are.
#include <gtest/gtest.h>

#include <map>

#include "ShellEnvironment.h"
#include "VxVersion.h"
#include "WinHandles.h"

namespace {

const char UserClasses[] = "Software\\Classes";
const char ClassKey[] = "CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";

using TValues = std::map<std::string, std::string>;  // name ("" for the default) to data
using TTree = std::map<std::string, TValues>;        // key path to its values

// Every key below Root\Path (Path included, as ""), with its values as text.
void ReadTree(HKEY Root, const std::string& Path, const std::string& Name, TTree& Tree) {
  TRegKey Key;
  if (RegOpenKeyExA(Root, Path.c_str(), 0, KEY_READ, Key.addressof()) != ERROR_SUCCESS) return;
  TValues& Values = Tree[Name];
  for (DWORD i = 0;; ++i) {
    char ValueName[256] = {};
    BYTE Data[2048] = {};
    DWORD NameSize = sizeof ValueName, DataSize = sizeof Data - 1, Type = 0;
    if (RegEnumValueA(Key.get(), i, ValueName, &NameSize, nullptr, &Type, Data, &DataSize) != ERROR_SUCCESS) break;
    Values[ValueName] = std::to_string(Type) + ":" + std::string(reinterpret_cast<char*>(Data), DataSize);
  }
  for (DWORD i = 0;; ++i) {
    char Sub[256] = {};
    DWORD SubSize = sizeof Sub;
    if (RegEnumKeyExA(Key.get(), i, Sub, &SubSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    ReadTree(Root, Path + "\\" + Sub, Name.empty() ? Sub : Name + "\\" + Sub, Tree);
  }
}

TTree UserTree() {
  TTree Tree;
  ReadTree(HKEY_CURRENT_USER, UserClasses, "", Tree);
  return Tree;
}

// The machine-wide keys the handler writes, read where COM reads them.
TTree MachineTree() {
  TTree Tree;
  for (const char* Key : {ClassKey, "*\\shellex\\ContextMenuHandlers", "Folder\\shellex\\ContextMenuHandlers",
                          "VxFiles.EncodedFile", ".nwpki"})
    ReadTree(HKEY_CLASSES_ROOT, Key, Key, Tree);
  return Tree;
}

std::string Text(const std::string& Data) { return "1:" + Data + std::string(1, '\0'); }

// The DLL and VxFiles.exe in a folder of their own, not registered.
class UserRegistration : public ::testing::Test {
protected:
  void SetUp() override {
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
  const TTree UserBefore = UserTree(), MachineBefore = MachineTree();
  ASSERT_EQ(UserBefore.count(ClassKey), 0u) << "registered for the user before the test";

  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Dll + "\""), 0);
  const std::string Handler = "{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";
  const struct {
    std::string Key;
    TValues Values;
  } Expected[] = {
      {ClassKey, {{"", Text("Vaultrix Files")}}},
      {std::string(ClassKey) + "\\InprocServer32", {{"", Text(Dll)}, {"ThreadingModel", Text("Apartment")}}},
      {"*\\shellex\\ContextMenuHandlers\\VxFiles", {{"", Text(Handler)}}},
      {".nwpki", {{"", Text("VxFiles.EncodedFile")}}},
      {"VxFiles.EncodedFile", {{"", Text("Vaultrix Files file")}}},
      {"VxFiles.EncodedFile\\DefaultIcon", {{"", Text("\"" + Program + "\",0")}}},
      {"VxFiles.EncodedFile\\Shell\\Open\\Command", {{"", Text("\"" + Program + "\"0 \"%1\"")}}},
      {"Folder\\shellex\\ContextMenuHandlers\\VxFiles", {{"", Text(Handler)}}},
  };
  const TTree User = UserTree();
  for (const auto& e : Expected) {
    const auto Found = User.find(e.Key);
    ASSERT_NE(Found, User.end()) << e.Key;
    EXPECT_EQ(Found->second, e.Values) << e.Key;
  }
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
                              Key.addressof(), nullptr),
              ERROR_SUCCESS);
    if (o.Value)
      RegSetValueExA(Key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(o.Value),
                     static_cast<DWORD>(strlen(o.Value) + 1));
  }
  const TTree Before = UserTree();
  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Dll + "\""), 0);
  ASSERT_EQ(RunAndWait("regsvr32 /u /s /n /i:user \"" + Dll + "\""), 0);
  EXPECT_EQ(UserTree(), Before);
  for (const auto& o : Others) {
    const std::string Top = std::string(UserClasses) + "\\" + std::string(o.Key).substr(0, std::string(o.Key).find('\\'));
    RegDeleteTreeA(HKEY_CURRENT_USER, Top.c_str());
  }
}

TEST_F(UserRegistration, InstallTakesUserOrNothingAsItsCommandLine) {
  TModuleHandle Module(LoadLibraryA(Dll.c_str()));
  ASSERT_TRUE(Module) << GetLastError();
  using TDllInstall = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  auto Install = reinterpret_cast<TDllInstall>(reinterpret_cast<void*>(GetProcAddress(Module.get(), "DllInstall")));
  ASSERT_NE(Install, nullptr);
  const std::string Inproc = std::string(ClassKey) + "\\InprocServer32";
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
    const TTree User = UserTree(), Machine = MachineTree();
    const auto UserEntry = User.find(Inproc);
    const auto MachineEntry = Machine.find(Inproc);
    EXPECT_EQ(UserEntry != User.end() && UserEntry->second.at("") == Text(Dll), c.User) << Name;
    EXPECT_EQ(MachineEntry != Machine.end() && MachineEntry->second.at("") == Text(Dll), c.Machine) << Name;
    EXPECT_EQ(Install(FALSE, c.CmdLine), c.Result) << Name;
    EXPECT_EQ(UserTree().count(Inproc), 0u) << Name;
    RegisterInstalled();
  }
}

}  // namespace
