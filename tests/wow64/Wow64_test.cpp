// VxShell64.dll and VxShell.dll side by side in one 64-bit prefix: each regsvr32 writes its
// own registry view, the 64-bit and the 32-bit host each get the DLL of their bitness through
// the one class identifier, and removing either leaves the other's menu working.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RegistryTree.h"
#include "RtlCodePage.h"
#include "TestKit.h"
#include "VxIdentity.h"
#include "VxVersion.h"
#include "WinHandles.h"

namespace {

// Windows keeps separate CLSID keys for 32-bit and 64-bit programs, so reads of this key have to
// name the view they mean.
const char ClassKey[] = "CLSID\\" VX_HANDLER_CLSID_TEXT;
// Written alike by both DLLs into the keys both views share.
const char* const SharedKeys[] = {"*\\shellex\\ContextMenuHandlers\\VxFiles",
                                  "Folder\\shellex\\ContextMenuHandlers\\VxFiles", "VxFiles.EncodedFile", ".nwpki"};

// Windows paths ignore case and different calls may spell them differently, so both sides of a
// path comparison go through here.
std::string Lower(std::string Text) {
  CharLowerBuffA(&Text[0], static_cast<DWORD>(Text.size()));
  return Text;
}

// Runs a program, waits for it and gives its exit code (-1: it did not start) and output.
int RunProgram(const std::string& CommandLine, const std::string& OutputFile, std::string* Output = nullptr) {
  // The output is read only after the wait, when the program has finished writing it.
  const int Code = RunAndWait(Widen(CommandLine), 120000, Widen(OutputFile));
  if (Output) {
    std::ifstream In(OutputFile, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    *Output = Text.str();
  }
  return Code;
}

// The default value of a key below HKEY_CLASSES_ROOT in one registry view; false when missing.
bool ReadDefault(const std::string& Key, REGSAM View, std::string& Data) {
  // The first "" is the key itself and the second its unnamed default value. A key that exists
  // without a text default still gives true and leaves Data as it was.
  const TRegTree Tree = ReadRegTree(HKEY_CLASSES_ROOT, Key, View);
  const auto Values = Tree.find("");
  if (Values == Tree.end()) return false;
  const auto Default = Values->second.find("");
  // Only data marked "1:" is taken, and the mark is cut off: "1:C:\x.dll" gives "C:\x.dll".
  if (Default != Values->second.end() && Default->second.compare(0, 2, "1:") == 0)
    Data = WideToAnsiShown(FromUtf8(Default->second.substr(2)));
  return true;
}

// Everything that differs between the two bitnesses, so that the tests can treat both in one loop.
struct TBitness {
  int Bits;
  REGSAM View;
  std::string Dll, Host, Regsvr32;
};

class Wow64 : public ::testing::Test {
protected:
  void SetUp() override {
    char System[MAX_PATH] = {}, Wow64System[MAX_PATH] = {};
    // Taken as the 64-bit folder, which holds only while this test is itself a 64-bit program: a
    // 32-bit one would be redirected to the 32-bit regsvr32.
    GetSystemDirectoryA(System, MAX_PATH);
    ASSERT_GT(GetSystemWow64DirectoryA(Wow64System, MAX_PATH), 0u) << "not a 64-bit system";
    Sides[0] = {64, KEY_WOW64_64KEY, Folder + VX_SHELL_FILE_NAME, WinPath(VX_HOST_EXE),
                std::string(System) + "\\regsvr32.exe"};
    Sides[1] = {32, KEY_WOW64_32KEY, Folder + "VxShell.dll", WinPath(VX_HOST32_EXE),
                std::string(Wow64System) + "\\regsvr32.exe"};
    // The registered paths are those of the copies in the scratch folder, where both DLLs lie side
    // by side.
    ASSERT_TRUE(CopyFileA(WinPath(VX_SHELL_DLL).c_str(), Sides[0].Dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(VX_SHELL32_DLL).c_str(), Sides[1].Dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(VX_FILES_EXE).c_str(), (Folder + "VxFiles.exe").c_str(), FALSE));
    Sample = Scratch.MakeFile("sample.txt", 1);
  }
  // Runs after a failed assertion too, when either DLL may still be registered. It has to come
  // before Scratch is destroyed, since regsvr32 loads the DLL in order to unregister it.
  void TearDown() override {
    for (const TBitness& Side : Sides) Regsvr32(Side, "/u /s");
  }
  // Options should hold /s: without it regsvr32 shows a message box and waits for somebody to
  // close it.
  int Regsvr32(const TBitness& Side, const std::string& Options) {
    return RunProgram("\"" + Side.Regsvr32 + "\" " + Options + " \"" + Side.Dll + "\"", Folder + "out.txt");
  }
  TScratchFolder Scratch{"vxshell-wow64"};
  // Has to stay below Scratch, as members are initialised in the order of their declaration.
  const std::string Folder = Scratch.Path();
  TBitness Sides[2];
  std::string Sample;
};

TEST_F(Wow64, EachHostGetsTheDllOfItsBitnessAndRemovingOneLeavesTheOther) {
  const struct {
    const char* Name;
    std::vector<int> Removed;  // bitnesses unregistered, in this order
  } Cases[] = {
      {"both registered", {}},
      {"64-bit removed", {64}},
      {"32-bit removed", {32}},
      {"64-bit, then 32-bit removed", {64, 32}},
      {"32-bit, then 64-bit removed", {32, 64}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from both registrations, whatever the case before it removed.
    for (const TBitness& Side : Sides) ASSERT_EQ(Regsvr32(Side, "/s"), 0) << Side.Bits << "-bit regsvr32";
    // The outer loop follows Removed, so {64, 32} and {32, 64} really run in different orders and
    // each DLL is once the last to go.
    for (int Bits : c.Removed)
      for (const TBitness& Side : Sides)
        if (Side.Bits == Bits) {
          ASSERT_EQ(Regsvr32(Side, "/u /s"), 0) << Bits << "-bit regsvr32 /u";
        }

    bool AnyLeft = false;
    for (const TBitness& Side : Sides) {
      // The expectation depends on this side alone: with {64} removed, the 64-bit view has to be
      // empty while the 32-bit view still names its DLL.
      const bool Registered = std::find(c.Removed.begin(), c.Removed.end(), Side.Bits) == c.Removed.end();
      AnyLeft = AnyLeft || Registered;
      std::string Server;
      EXPECT_EQ(ReadDefault(std::string(ClassKey) + "\\InprocServer32", Side.View, Server), Registered)
          << Side.Bits << "-bit view";
      if (Registered) {
        EXPECT_EQ(Lower(Server), Lower(Side.Dll)) << Side.Bits << "-bit view";
      }

      std::string Output;
      const int Code = RunProgram("\"" + Side.Host + "\" --brief \"" + Sample + "\"", Folder + "out.txt", &Output);
      if (Registered) {
        EXPECT_EQ(Code, 0) << Side.Bits << "-bit host:\n" << Output;
        // Exit code 0 alone would not tell which DLL answered, so the path the host prints is
        // compared with this side's copy.
        EXPECT_NE(Lower(Output).find("handler served by " + Lower(Side.Dll)), std::string::npos)
            << Side.Bits << "-bit host:\n" << Output;
        EXPECT_NE(Output.find("\"Process with Vaultrix Files\""), std::string::npos) << Output;
      } else {
        EXPECT_EQ(Code, 3) << Side.Bits << "-bit host found a handler:\n" << Output;
      }
    }
    // Shared keys have to survive the first removal and go with the last: present for {64} and
    // {32}, gone for {64, 32} and {32, 64}.
    for (const char* Key : SharedKeys) {
      std::string Ignored;
      EXPECT_EQ(ReadDefault(Key, 0, Ignored), AnyLeft) << Key;
    }
    // The exit codes are ignored, because a side that the case has already removed may have
    // nothing left to undo.
    for (const TBitness& Side : Sides) Regsvr32(Side, "/u /s");
  }
}

}  // namespace
