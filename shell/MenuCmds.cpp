// The tables are checked where they are compiled: a row out of step fails the build.
#include "MenuCmds.h"

#include <cstring>

namespace {

constexpr bool EveryOffsetOnce() {
  for (int32_t Offset = 0; Offset < ItemCount; ++Offset) {
    int Found = 0;
    for (const TItemRecord& Row : ItemTable) Found += Row.Offset == Offset ? 1 : 0;
    if (Found != 1) return false;
  }
  return true;
}

constexpr bool HasCode(const TVerbRecord (&Table)[ItemCount], int32_t Code) {
  for (const TVerbRecord& Row : Table)
    if (Row.Code == Code) return true;
  return false;
}

// Each offset's code has a verb, a caption and a help text, and codes ascend with offsets.
constexpr bool EveryCodeComplete() {
  for (int32_t Offset = 0; Offset < ItemCount; ++Offset) {
    const int32_t Code = CmdOfItem(Offset);
    if (!HasCode(VerbTable, Code) || !HasCode(CaptionTable, Code) || !CmdHelpText(Code)) return false;
    if (Offset > 0 && CmdOfItem(Offset - 1) >= Code) return false;
  }
  return true;
}

static_assert(EveryOffsetOnce(), "every item offset occurs once in ItemTable");
static_assert(EveryCodeComplete(), "every command has a verb, a caption and a help text");
static_assert(CmdOfItem(SendItemOffset) == cmdSend, "the plain send item");
static_assert(CmdOfItem(14) == (cmdPack | cmdSend), "pack and send");
static_assert(CmdOfItem(21) == (cmdWipe | cmdUnsignDecrypt), "wipe space");

}  // namespace
