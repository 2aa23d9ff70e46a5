// regsvr32 writes exactly the handler's entries, for the machine or (/n /i:user) below
// HKEY_CURRENT_USER\Software\Classes only, and /u removes them and nothing else.
#include <gtest/gtest.h>

#include "MenuCmds.h"
#include "RegistryTree.h"
#include "ShellEnvironment.h"
#include "VxIdentity.h"
#include "VxVersion.h"
#include "WinHandles.h"

namespace {

const char UserClasses[] = "Software\\Classes";
const std::string ClassKey = "CLSID\\" VX_HANDLER_CLSID_TEXT;

TRegTree UserTree() { return ReadRegTree(HKEY_CURRENT_USER, UserClasses); }
// The machine-wide entries, read where they are written.
TRegTree MachineEntries() { return ReadHandlerKeys(HKEY_LOCAL_MACHINE); }

bool MachineKeyExists(const std::string& Key) {
  return ReadRegTree(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + Key).count("") == 1;
}

// A copy of the DLL and VxFiles.exe in a folder of its own, not registered. Afterwards the
// copy's registration for the user goes and the shared installation is registered again.
class Registration : public ::testing::Test {
protected:
  void SetUp() override {
    // Windows always has it; a fresh Wine prefix may not, until the first registration.
    TRegKey Classes;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, UserClasses, 0, nullptr, 0, KEY_READ, nullptr, Classes.put(),
                              nullptr),
              ERROR_SUCCESS);
    for (const std::string& File : {Copy.DllPath(), Copy.ProgramPath()})
      ASSERT_NE(GetFileAttributesA(File.c_str()), INVALID_FILE_ATTRIBUTES) << File;
  }
  void TearDown() override {
    RunAndWait("regsvr32 /u /s /n /i:user \"" + Copy.DllPath() + "\"");
    RegisterInstalled();
  }
  TScratchFolder CopyFolder{"vxshell-reg"};
  TInstalledShell Copy{CopyFolder.Path(), true, false};
};

// For each scope: the entries of the copy and no change to the other scope's; again, with
// existing keys reused and their values overwritten; /u removes exactly what was written.
TEST_F(Registration, WritesTheEntriesOfItsScopeOnlyAndRemovesExactlyThem) {
  const struct {
    const char* Name;
    const char* Options;
    HKEY Root, Other;
  } Scopes[] = {
      {"for the machine", "/s", HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER},
      {"for the user", "/s /n /i:user", HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE},
  };
  for (const auto& c : Scopes) {
    SCOPED_TRACE(c.Name);
    const std::string Register = std::string("regsvr32 ") + c.Options + " \"" + Copy.DllPath() + "\"";
    const std::string Unregister = std::string("regsvr32 /u ") + c.Options + " \"" + Copy.DllPath() + "\"";
    const TRegTree UserBefore = UserTree(), OtherBefore = ReadHandlerKeys(c.Other);
    ASSERT_EQ(UserBefore.count(ClassKey), 0u) << "registered for the user before the test";
    for (int Round = 0; Round < 2; ++Round) {
      ASSERT_EQ(RunAndWait(Register), 0);
      EXPECT_EQ(ReadHandlerKeys(c.Root), HandlerEntries(Copy.DllPath(), Copy.ProgramPath()));
      EXPECT_EQ(ReadHandlerKeys(c.Other), OtherBefore) << "the other scope's entries changed";
    }
    ASSERT_EQ(RunAndWait(Unregister), 0);
    EXPECT_EQ(ReadHandlerKeys(c.Root), TRegTree());
    EXPECT_EQ(ReadHandlerKeys(c.Other), OtherBefore) << "the other scope's entries changed";
    if (c.Root == HKEY_CURRENT_USER) {
      EXPECT_EQ(UserTree(), UserBefore) << "the uninstall did not remove exactly what the install wrote";
    }
    // Nothing left to remove is no failure.
    EXPECT_EQ(RunAndWait(Unregister), 0);
  }
}

// The exact path of the DLL and the program, whatever the ANSI code page (1252 here) holds
// of it: a "?" or a best fit would name a folder that does not exist, or another one.
TEST_F(Registration, AnyInstallFolderIsWrittenExactlyAndServesTheMenu) {
  TScratchFolder Scratch("vxshell-folders");
  int32_t EncryptOffset = -1;
  for (int32_t Offset = 0; Offset < ItemCount; ++Offset)
    if (CmdOfItem(Offset) == 0x001 && EncryptOffset < 0) EncryptOffset = Offset;
  ASSERT_GE(EncryptOffset, 0);
  const std::string Sample = Scratch.MakeFile("sample.txt");
  const char* const Folders[] = {
      "Vaultrix", "Vaultrix Files", u8"Дмитрий Files", u8"中文 フォルダ", u8"Āpp Ωmega",
  };
  for (const char* Name : Folders) {
    SCOPED_TRACE(Name);
    const std::wstring Folder = Widen(Scratch.Path()) + FromUtf8(Name) + L"\\";
    ASSERT_TRUE(CreateDirectoryW(Folder.c_str(), nullptr)) << GetLastError();
    const std::wstring Dll = Folder + Widen(VX_SHELL_FILE_NAME), Program = Folder + L"VxFiles.exe";
    ASSERT_TRUE(CopyFileW(Widen(WinPath(VX_SHELL_DLL)).c_str(), Dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(Widen(Installed().ProgramPath()).c_str(), Program.c_str(), FALSE));
    const TRegTree Expected = HandlerEntries(Utf8(Dll), Utf8(Program));

    ASSERT_EQ(RunAndWait(L"regsvr32 /s \"" + Dll + L"\""), 0);
    EXPECT_EQ(MachineEntries(), Expected);
    {
      const std::string Log = FreshVxFilesLog("folders");
      THandler Handler;
      ASSERT_EQ(Handler.Created, S_OK);
      ASSERT_EQ(Handler.InitializeWith({Widen(Sample)}), S_OK);
      EXPECT_EQ(Handler.Invoke(EncryptOffset), S_OK);
      const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
      ASSERT_EQ(Records.size(), 1u);
      EXPECT_EQ(Records[0].Code, "1");
      EXPECT_EQ(Records[0].Paths, std::vector<std::string>{Sample});
      const std::string Params = " -i1 \"" + Sample + "\"";
      const std::string& Line = Records[0].CmdLine;
      EXPECT_TRUE(Line.size() > Params.size() && Line.compare(Line.size() - Params.size(), Params.size(), Params) == 0)
          << Line;
    }
    ASSERT_EQ(RunAndWait(L"regsvr32 /u /s \"" + Dll + L"\""), 0);
    EXPECT_EQ(MachineEntries(), TRegTree());

    // For one user: the same exact values below the user's classes.
    ASSERT_EQ(RunAndWait(L"regsvr32 /s /n /i:user \"" + Dll + L"\""), 0);
    EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), Expected);
    ASSERT_EQ(RunAndWait(L"regsvr32 /u /s /n /i:user \"" + Dll + L"\""), 0);
    EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), TRegTree());
  }
}

TEST_F(Registration, ALibraryPathOverTheOldLimitIsWrittenWhole) {
  std::string Deep = CopyFolder.Path();
  for (char Part : {'a', 'b', 'c'}) {
    Deep += std::string(100, Part) + "\\";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Widen(Deep)).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(Deep.size(), 300u);
  TInstalledShell Long(Deep);
  ASSERT_EQ(Long.RegisterResult(), 0);
  const std::string Program = Deep + "VxFiles.exe";
  EXPECT_EQ(MachineEntries(), HandlerEntries(Long.DllPath(), Program));
  // And a command starts the whole program path. Wine's COM does not activate servers from
  // such paths, so the handler comes straight from the DLL's class factory.
  const std::string Log = FreshVxFilesLog("long");
  bool Started = true;
  TModuleHandle Module(LoadLibraryW((L"\\\\?\\" + Widen(Long.DllPath())).c_str()));
  ASSERT_TRUE(Module) << GetLastError();
  {
    TComPtr<IClassFactory> Factory;
    ASSERT_EQ(GetClassFactory(Module.get(), HandlerClsid, Factory), S_OK);
    THandler Handler(Factory.get());
    ASSERT_EQ(Handler.Created, S_OK);
    EXPECT_EQ(Handler.InitializeWith({Widen(CopyFolder.MakeFile("a.txt"))}), S_OK);
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Handler.Invoke(0), S_OK);
    // Wine's CreateProcessA does not start programs from such paths (error 2); then the
    // message must name the whole path, not a cut one. The box is modal: it was read before
    // the command returned.
    const std::vector<std::string> Texts = Boxes.Texts();
    if (!Texts.empty()) {
      EXPECT_EQ(Texts, std::vector<std::string>{"Failed to run Vaultrix Files at " + Program +
                                                " (system error 2).\r\nCheck that the file exists and is accessible."});
      Started = false;
    }
  }
  Module.reset();
  if (Started) {
    const std::vector<TVxFilesRecord> Records = ReadVxFilesLog(Log, 1);
    ASSERT_EQ(Records.size(), 1u);
    EXPECT_EQ(Records[0].CmdLine.compare(0, Program.size(), Program), 0) << Records[0].CmdLine;
  }
}

TEST_F(Registration, UnregisteringRemovesEveryKeyAndKeepsTheUserSettings) {
  ProductSettings::SetInt("RecentCmd1", 3);
  ASSERT_EQ(RunAndWait("regsvr32 /u /s \"" + Installed().DllPath() + "\""), 0);
  EXPECT_EQ(MachineEntries(), TRegTree());
  // The shell's own keys that held ours stay.
  EXPECT_TRUE(MachineKeyExists("*\\shellex\\ContextMenuHandlers"));
  EXPECT_TRUE(MachineKeyExists("Folder"));
  int32_t Recent = 0;
  EXPECT_TRUE(ProductSettings::GetInt("RecentCmd1", Recent));
  EXPECT_EQ(Recent, 3);
  // Nothing left to remove is no failure.
  EXPECT_EQ(RunAndWait("regsvr32 /u /s \"" + Installed().DllPath() + "\""), 0);
  ProductSettings::Clear();
}

TEST_F(Registration, RemovalKeepsWhatOthersKeepBesideOurEntries) {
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
  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Copy.DllPath() + "\""), 0);
  ASSERT_EQ(RunAndWait("regsvr32 /u /s /n /i:user \"" + Copy.DllPath() + "\""), 0);
  EXPECT_EQ(UserTree(), Before);
  for (const auto& o : Others) {
    const std::string Top = std::string(UserClasses) + "\\" + std::string(o.Key).substr(0, std::string(o.Key).find('\\'));
    RegDeleteTreeA(HKEY_CURRENT_USER, Top.c_str());
  }
}

// Windows shows the user's classes through HKEY_CLASSES_ROOT: a machine-wide registration
// written there would land in the user's copy of each key and register for one user only.
TEST_F(Registration, MachineRegistrationBesideTheUsersWritesTheMachinesKeysOnly) {
  ASSERT_EQ(RunAndWait("regsvr32 /s /n /i:user \"" + Copy.DllPath() + "\""), 0);
  const TRegTree UserEntries = ReadHandlerKeys(HKEY_CURRENT_USER);
  ASSERT_EQ(UserEntries, HandlerEntries(Copy.DllPath(), Copy.ProgramPath()));

  ASSERT_EQ(RunAndWait("regsvr32 /s \"" + Installed().DllPath() + "\""), 0);
  EXPECT_EQ(MachineEntries(), HandlerEntries(Installed().DllPath(), Installed().ProgramPath()));
  EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), UserEntries);

  ASSERT_EQ(RunAndWait("regsvr32 /u /s \"" + Installed().DllPath() + "\""), 0);
  EXPECT_EQ(MachineEntries(), TRegTree());
  EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), UserEntries);
}

TEST_F(Registration, InstallTakesUserOrNothingAsItsCommandLine) {
  TModuleHandle Module(LoadLibraryA(Copy.DllPath().c_str()));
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
    const TRegTree User = UserTree(), Machine = MachineEntries();
    const auto UserEntry = User.find(Inproc);
    const auto MachineEntry = Machine.find(Inproc);
    EXPECT_EQ(UserEntry != User.end() && UserEntry->second.at("") == RegText(Copy.DllPath()), c.User) << Name;
    EXPECT_EQ(MachineEntry != Machine.end() && MachineEntry->second.at("") == RegText(Copy.DllPath()), c.Machine) << Name;
    EXPECT_EQ(Install(FALSE, c.CmdLine), c.Result) << Name;
    EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER).count(Inproc), 0u) << Name;
    RegisterInstalled();
  }
}

}  // namespace
