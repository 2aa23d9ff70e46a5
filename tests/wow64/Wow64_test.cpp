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

#include "VxVersion.h"
#include "WinHandles.h"

namespace {

const char ClassKey[] = "CLSID\\{6B1E2A90-4C3D-4F7A-9E21-5D8C0B7F3A14}";
// Written alike by both DLLs into the keys both views share.
const char* const SharedKeys[] = {"*\\shellex\\ContextMenuHandlers\\VxFiles",
                                  "Folder\\shellex\\ContextMenuHandlers\\VxFiles", "VxFiles.EncodedFile", ".nwpki"};

std::string WinPath(const std::string& Path) {
  std::string Result = Path;
  std::replace(Result.begin(), Result.end(), '/', '\\');
  if (!Result.empty() && Result[0] == '\\') Result.insert(0, "Z:");
  return Result;
}

std::string Lower(std::string Text) {
  CharLowerBuffA(&Text[0], static_cast<DWORD>(Text.size()));
  return Text;
}

// Runs a program, waits for it and gives its exit code (-1: it did not start) and output.
int RunProgram(const std::string& CommandLine, const std::string& OutputFile, std::string* Output = nullptr) {
  SECURITY_ATTRIBUTES Inherit{sizeof Inherit, nullptr, TRUE};
  TKernelHandle File(CreateFileA(OutputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &Inherit, CREATE_ALWAYS, 0,
                                 nullptr));
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESTDHANDLES;
  Startup.hStdOutput = Startup.hStdError = File.get();
  std::vector<char> Line(CommandLine.begin(), CommandLine.end());
  Line.push_back('\0');
  PROCESS_INFORMATION Process{};
  if (!File || !CreateProcessA(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Process))
    return -1;
  TKernelHandle Thread(Process.hThread), Child(Process.hProcess);
  DWORD Code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(Child.get(), 120000) == WAIT_OBJECT_0) GetExitCodeProcess(Child.get(), &Code);
  File.reset();
  if (Output) {
    std::ifstream In(OutputFile, std::ios::binary);
    std::ostringstream Text;
    Text << In.rdbuf();
    *Output = Text.str();
  }
  return static_cast<int>(Code);
}

// The default value of a key below HKEY_CLASSES_ROOT in one registry view; false when missing.
bool ReadDefault(const std::string& Key, REGSAM View, std::string& Data) {
  TRegKey h;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, Key.c_str(), 0, KEY_READ | View, h.put()) != ERROR_SUCCESS) return false;
  char Buffer[1024] = {};
  DWORD Size = sizeof Buffer - 1, Type = 0;
  if (RegQueryValueExA(h.get(), nullptr, nullptr, &Type, reinterpret_cast<BYTE*>(Buffer), &Size) == ERROR_SUCCESS)
    Data = Buffer;
  return true;
}

struct TBitness {
  int Bits;
  REGSAM View;
  std::string Dll, Host, Regsvr32;
};

class Wow64 : public ::testing::Test {
protected:
  void SetUp() override {
    char Temp[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, Temp);
    Folder = std::string(Temp) + "vxshell-wow64-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(Folder.c_str(), nullptr);
    char System[MAX_PATH] = {}, Wow64System[MAX_PATH] = {};
    GetSystemDirectoryA(System, MAX_PATH);
    ASSERT_GT(GetSystemWow64DirectoryA(Wow64System, MAX_PATH), 0u) << "not a 64-bit system";
    Sides[0] = {64, KEY_WOW64_64KEY, Folder + VX_SHELL_FILE_NAME, WinPath(VX_HOST_EXE),
                std::string(System) + "\\regsvr32.exe"};
    Sides[1] = {32, KEY_WOW64_32KEY, Folder + "VxShell.dll", WinPath(VX_HOST32_EXE),
                std::string(Wow64System) + "\\regsvr32.exe"};
    ASSERT_TRUE(CopyFileA(WinPath(VX_SHELL_DLL).c_str(), Sides[0].Dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(VX_SHELL32_DLL).c_str(), Sides[1].Dll.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(WinPath(VX_FILES_EXE).c_str(), (Folder + "VxFiles.exe").c_str(), FALSE));
    Sample = Folder + "sample.txt";
    std::ofstream(Sample) << "x";
  }
  void TearDown() override {
    for (const TBitness& Side : Sides) Regsvr32(Side, "/u /s");
    for (const char* Name : {VX_SHELL_FILE_NAME, "VxShell.dll", "VxFiles.exe", "sample.txt", "out.txt"})
      DeleteFileA((Folder + Name).c_str());
    RemoveDirectoryA(Folder.c_str());
  }
  int Regsvr32(const TBitness& Side, const std::string& Options) {
    return RunProgram("\"" + Side.Regsvr32 + "\" " + Options + " \"" + Side.Dll + "\"", Folder + "out.txt");
  }
  TBitness Sides[2];
  std::string Folder, Sample;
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
    for (const TBitness& Side : Sides) ASSERT_EQ(Regsvr32(Side, "/s"), 0) << Side.Bits << "-bit regsvr32";
    for (int Bits : c.Removed)
      for (const TBitness& Side : Sides)
        if (Side.Bits == Bits) {
          ASSERT_EQ(Regsvr32(Side, "/u /s"), 0) << Bits << "-bit regsvr32 /u";
        }

    bool AnyLeft = false;
    for (const TBitness& Side : Sides) {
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
        EXPECT_NE(Lower(Output).find("handler served by " + Lower(Side.Dll)), std::string::npos)
            << Side.Bits << "-bit host:\n" << Output;
        EXPECT_NE(Output.find("\"Process with Vaultrix Files\""), std::string::npos) << Output;
      } else {
        EXPECT_EQ(Code, 3) << Side.Bits << "-bit host found a handler:\n" << Output;
      }
    }
    for (const char* Key : SharedKeys) {
      std::string Ignored;
      EXPECT_EQ(ReadDefault(Key, 0, Ignored), AnyLeft) << Key;
    }
    for (const TBitness& Side : Sides) Regsvr32(Side, "/u /s");
  }
}

}  // namespace
