#include "ShellEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<TScratchFolder> SharedFolder;
std::unique_ptr<TInstalledShell> SharedShell;

class TShellEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    SharedFolder.reset(new TScratchFolder("vxshell-tests"));
    CreateDirectoryA((SharedFolder->Path() + "bin").c_str(), nullptr);
    SharedShell.reset(new TInstalledShell(SharedFolder->Path() + "bin\\"));
    ASSERT_EQ(SharedShell->RegisterResult(), 0) << "regsvr32 " << SharedShell->DllPath();
  }
  void TearDown() override {
    SharedShell.reset();
    CoUninitialize();
    SharedFolder.reset();
  }
};

const auto* Registered = ::testing::AddGlobalTestEnvironment(new TShellEnvironment);

}  // namespace

const std::string& InstallFolder() {
  static const std::string Path = SharedFolder->Path() + "bin\\";
  return Path;
}

TInstalledShell& Installed() { return *SharedShell; }

void RegisterInstalled() { RunAndWait("regsvr32 /s \"" + SharedShell->DllPath() + "\""); }

std::string FreshVxFilesLog(const std::string& Name) {
  const std::string Log = SharedFolder->Path() + Name + ".log";
  DeleteFileA(Log.c_str());
  SetEnvironmentVariableA("VX_FILES_LOG", Log.c_str());
  return Log;
}
