// The settings store without its file formats, for a program that keeps its settings in
// the registry alone (the Explorer extension): the same members as NwIniFileIo.cpp, and
// every one that needs a format raises ENwIniError before it changes anything. Registry
// mode and a store without a path behave as with the formats.
#include <string>

#include "NwIni.h"
#include "NwIniInternal.h"
#include "RtlExcept.h"
#include "RtlFinally.h"

namespace {
[[noreturn]] void NoFiles(const char* Operation) {
  throw ENwIniError(std::string("TNwIniFile::") + Operation +
                    ": this program is built without the settings file formats (registry mode only)");
}
}  // namespace

std::string nwini::FloatText(double) { NoFiles("ValueText of a float"); }

void TNwIniFile::SetSimple(bool Value) {
  if (Value == Simple_ || UseRegistry()) return;
  NoFiles("SetSimple");
}

void TNwIniFile::SplitLine(const std::string&, std::string&, std::string&, bool&) { NoFiles("SplitLine"); }

bool TNwIniFile::Load() {
  if (UseRegistry()) return false;
  NoFiles("Load");
}

bool TNwIniFile::LoadFromStream(TStream&) { NoFiles("LoadFromStream"); }

bool TNwIniFile::Save() {
  if (!UseRegistry() && !Path_.empty()) NoFiles("Save");
  DoBeforeSave();
  TFinally after([this] { DoAfterSave(); });
  after.Run();
  return false;
}

void TNwIniFile::SaveToStream(TStream&) { NoFiles("SaveToStream"); }
