#include "RecentCommands.h"

#include "MenuCmds.h"

namespace {
constexpr const char RecentCmd1[] = "RecentCmd1";
constexpr const char RecentCmd2[] = "RecentCmd2";
}  // namespace

int32_t TRecentCommands::ReadOne(const char* Name) {
  int32_t Value = NoRecentCommand;
  if (TNwIniFile* Settings = Settings_.Store()) Settings->ReadInteger("\\", Name, NoRecentCommand, Value);
  return Value;
}

void TRecentCommands::Read(int32_t (&Recent)[2]) {
  Recent[0] = ReadOne(RecentCmd1);
  Recent[1] = ReadOne(RecentCmd2);
  for (int32_t& Offset : Recent)
    if (!IsValidItem(Offset)) Offset = NoRecentCommand;
}

void TRecentCommands::Record(int32_t Offset) {
  TNwIniFile* Settings = Settings_.Store();
  if (!Settings) return;
  const int32_t Old1 = ReadOne(RecentCmd1);
  if (Old1 == Offset) return;
  Settings->WriteInteger("\\", RecentCmd1, Offset);
  if (Old1 != NoRecentCommand) Settings->WriteInteger("\\", RecentCmd2, Old1);
}
