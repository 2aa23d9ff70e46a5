// regsvr32 writes exactly the handler's entries, and /u removes them and nothing else.
#include <gtest/gtest.h>

#include "MenuCmds.h"
#include "RegistryTree.h"
#include "ShellEnvironment.h"
#include "VxIdentity.h"
#include "VxVersion.h"
#include "WinHandles.h"

namespace {

const std::string ClassKey = "CLSID\\" VX_HANDLER_CLSID_TEXT;

// The machine-wide entries, read where they are written.
TRegTree MachineEntries() { return ReadHandlerKeys(HKEY_LOCAL_MACHINE); }

bool MachineKeyExists(const std::string& Key) {
  TRegKey h;
  return RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\" + Key).c_str(), 0, KEY_READ, h.put()) ==
         ERROR_SUCCESS;
}

class Registration : public ::testing::Test {
protected:
  void TearDown() override { RegisterInstalled(); }
};

TEST_F(Registration, WritesTheEntriesOfTheHandlerAndTheFileType) {
  TScratchFolder Other("vxshell-reg");
  TInstalledShell Copy(Other.Path());
  ASSERT_EQ(Copy.RegisterResult(), 0);
  const TRegTree Expected = HandlerEntries(Copy.DllPath(), Other.Path() + "VxFiles.exe");
  EXPECT_EQ(MachineEntries(), Expected);
  // Again: existing keys are reused and their values overwritten.
  ASSERT_EQ(RunAndWait("regsvr32 /s \"" + Copy.DllPath() + "\""), 0);
  EXPECT_EQ(MachineEntries(), Expected);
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

    ASSERT_EQ(RunAndWaitW(L"regsvr32 /s \"" + Dll + L"\""), 0);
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
    ASSERT_EQ(RunAndWaitW(L"regsvr32 /u /s \"" + Dll + L"\""), 0);
    EXPECT_EQ(MachineEntries(), TRegTree());

    // For one user: the same exact values below the user's classes.
    ASSERT_EQ(RunAndWaitW(L"regsvr32 /s /n /i:user \"" + Dll + L"\""), 0);
    EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), Expected);
    ASSERT_EQ(RunAndWaitW(L"regsvr32 /u /s /n /i:user \"" + Dll + L"\""), 0);
    EXPECT_EQ(ReadHandlerKeys(HKEY_CURRENT_USER), TRegTree());
  }
}

TEST_F(Registration, ALibraryPathOverTheOldLimitIsWrittenWhole) {
  TScratchFolder Other("vxshell-long");
  std::string Folder = Other.Path();
  for (char Part : {'a', 'b', 'c'}) {
    Folder += std::string(100, Part) + "\\";
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Widen(Folder)).c_str(), nullptr)) << GetLastError();
  }
  ASSERT_GT(Folder.size(), 300u);
  TInstalledShell Copy(Folder);
  ASSERT_EQ(Copy.RegisterResult(), 0);
  const std::string Program = Folder + "VxFiles.exe";
  EXPECT_EQ(MachineEntries(), HandlerEntries(Copy.DllPath(), Program));
  // And a command starts the whole program path. Wine's COM does not activate servers from
  // such paths, so the handler comes straight from the DLL's class factory.
  const std::string Log = FreshVxFilesLog("long");
  bool Started = true;
  HMODULE Module = LoadLibraryW((L"\\\\?\\" + Widen(Copy.DllPath())).c_str());
  ASSERT_NE(Module, nullptr) << GetLastError();
  {
    using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto GetClassObject =
        reinterpret_cast<TGetClassObject>(reinterpret_cast<void*>(GetProcAddress(Module, "DllGetClassObject")));
    ASSERT_NE(GetClassObject, nullptr);
    IClassFactory* Factory = nullptr;
    ASSERT_EQ(GetClassObject(HandlerClsid, IID_IClassFactory, reinterpret_cast<void**>(&Factory)), S_OK);
    IShellExtInit* Init = nullptr;
    IContextMenu* Menu = nullptr;
    ASSERT_EQ(Factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&Init)), S_OK);
    Factory->Release();
    ASSERT_EQ(Init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&Menu)), S_OK);
    TDropData* Data = TDropData::FromNames({Widen(Other.MakeFile("a.txt"))});
    EXPECT_EQ(Init->Initialize(nullptr, Data, nullptr), S_OK);
    Data->Release();
    CMINVOKECOMMANDINFO Info{};
    Info.cbSize = sizeof Info;
    Info.lpVerb = MAKEINTRESOURCEA(0);
    TMessageBoxWatcher Boxes;
    EXPECT_EQ(Menu->InvokeCommand(&Info), S_OK);
    Sleep(300);
    // Wine's CreateProcessA does not start programs from such paths (error 2); then the
    // message must name the whole path, not a cut one.
    const std::vector<std::string> Texts = Boxes.Texts();
    if (!Texts.empty()) {
      EXPECT_EQ(Texts, std::vector<std::string>{"Failed to run Vaultrix Files at " + Program +
                                                " (system error 2).\r\nCheck that the file exists and is accessible."});
      Started = false;
    }
    Menu->Release();
    Init->Release();
  }
  FreeLibrary(Module);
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

}  // namespace
