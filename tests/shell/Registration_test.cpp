// regsvr32 writes exactly the handler's entries, and /u removes them and nothing else.
#include <gtest/gtest.h>

#include <map>

#include "ShellEnvironment.h"

namespace {

using TValues = std::map<std::string, std::string>;  // name ("" for the default) to text

// The values of a key below HKEY_CLASSES_ROOT; false when the key is missing.
bool ReadKey(const std::string& Key, TValues& Values, std::string& Error) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  Values.clear();
  for (DWORD i = 0;; ++i) {
    char Name[256] = {};
    BYTE Data[2048] = {};
    DWORD NameSize = sizeof Name, DataSize = sizeof Data, Type = 0;
    if (RegEnumValueA(h, i, Name, &NameSize, nullptr, &Type, Data, &DataSize) != ERROR_SUCCESS) break;
    if (Type != REG_SZ) Error += Key + "\\" + Name + " is not REG_SZ; ";
    Values[Name] = reinterpret_cast<char*>(Data);
  }
  RegCloseKey(h);
  return true;
}

bool KeyExists(const std::string& Key) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

const char ClassKey[] = "CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";

class Registration : public ::testing::Test {
protected:
  void TearDown() override { RegisterInstalled(); }
};

TEST_F(Registration, WritesTheEntriesOfTheHandlerAndTheFileType) {
  TScratchFolder Other("vxshell-reg");
  TInstalledShell Copy(Other.Path());
  ASSERT_EQ(Copy.RegisterResult(), 0);
  const std::string Program = Other.Path() + "VxFiles.exe";
  const std::string Handler = "{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";
  const struct {
    std::string Key;
    TValues Values;
  } Expected[] = {
      {ClassKey, {{"", "Vaultrix Files"}}},
      {std::string(ClassKey) + "\\InprocServer32", {{"", Copy.DllPath()}, {"ThreadingModel", "Apartment"}}},
      {"*\\shellex\\ContextMenuHandlers\\VxFiles", {{"", Handler}}},
      {".nwpki", {{"", "VxFiles.EncodedFile"}}},
      {"VxFiles.EncodedFile", {{"", "Vaultrix Files file"}}},
      {"VxFiles.EncodedFile\\DefaultIcon", {{"", "\"" + Program + "\",0"}}},
      {"VxFiles.EncodedFile\\Shell", {}},
      {"VxFiles.EncodedFile\\Shell\\Open", {}},
      {"VxFiles.EncodedFile\\Shell\\Open\\Command", {{"", "\"" + Program + "\"0 \"%1\""}}},
      {"Folder\\shellex\\ContextMenuHandlers\\VxFiles", {{"", Handler}}},
  };
  // Twice: existing keys are reused and their values overwritten.
  for (int Round = 0; Round < 2; ++Round) {
    if (Round == 1) {
      ASSERT_EQ(RunAndWait("regsvr32 /s \"" + Copy.DllPath() + "\""), 0);
    }
    for (const auto& e : Expected) {
      TValues Values;
      std::string Error;
      ASSERT_TRUE(ReadKey(e.Key, Values, Error)) << e.Key;
      EXPECT_EQ(Values, e.Values) << e.Key;
      EXPECT_EQ(Error, "");
    }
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
  const struct {
    std::string Key, Data;
  } Cases[] = {
      {std::string(ClassKey) + "\\InprocServer32", Copy.DllPath()},
      {"VxFiles.EncodedFile\\DefaultIcon", "\"" + Program + "\",0"},
      {"VxFiles.EncodedFile\\Shell\\Open\\Command", "\"" + Program + "\"0 \"%1\""},
  };
  for (const auto& c : Cases) {
    TValues Values;
    std::string Error;
    ASSERT_TRUE(ReadKey(c.Key, Values, Error)) << c.Key;
    EXPECT_EQ(Values[""], c.Data) << c.Key;
  }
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
  const char* Removed[] = {
      ClassKey, "*\\shellex\\ContextMenuHandlers\\VxFiles", "Folder\\shellex\\ContextMenuHandlers\\VxFiles",
      "VxFiles.EncodedFile", ".nwpki",
  };
  for (const char* Key : Removed) EXPECT_FALSE(KeyExists(Key)) << Key;
  // The shell's own keys that held ours stay.
  EXPECT_TRUE(KeyExists("*\\shellex\\ContextMenuHandlers"));
  EXPECT_TRUE(KeyExists("Folder"));
  int32_t Recent = 0;
  EXPECT_TRUE(ProductSettings::GetInt("RecentCmd1", Recent));
  EXPECT_EQ(Recent, 3);
  // Nothing left to remove is no failure.
  EXPECT_EQ(RunAndWait("regsvr32 /u /s \"" + Installed().DllPath() + "\""), 0);
  ProductSettings::Clear();
}

}  // namespace
