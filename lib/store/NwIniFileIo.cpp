// The settings file: loading and saving the tree in the two formats (NwIniText.h,
// NwIniBinary.h), the switch of Simple through them, and the float texts only a tree can
// hold. A program that keeps its settings in the registry alone links
// nofiles/NwIniWithoutFiles.cpp instead.
#include <exception>
#include <typeinfo>
#include <unordered_set>
#include <utility>

#include "NwIni.h"
#include "NwIniArena.h"
#include "NwIniBackEnd.h"
#include "NwIniBinary.h"
#include "NwIniInternal.h"
#include "NwIniSaveBuffer.h"
#include "NwIniText.h"
#include "NwStrUtils.h"
#include "NwTools.h"
#include "RtlExcept.h"
#include "RtlFiles.h"
#include "RtlFinally.h"
#include "RtlStreams.h"

std::string nwini::FloatText(double Value) { return DoubleToText(Value); }

// ---- Simple ----------------------------------------------------------------------------

// The tree goes through a temporary file: saved in the old mode, loaded in the new one
// into a tree of its own. Only when that load succeeded does the new tree replace the
// old; any failure on the way leaves the store exactly as it was before the change:
// the same tree, Simple, Path, Delimiter, current key and Modified. Leaving Simple fails
// that way too (ENwIniError) when a flat name would lose or merge values in the tree.
void TNwIniFile::SetSimple(bool Value) {
  if (Value == Simple_ || UseRegistry()) return;
  std::string savedPath = Path_;
  const char savedDelimiter = Delimiter_;
  std::string savedKey = CurrentKey_;
  TNwIniEntry* const savedEntry = CurrentEntry_;
  const bool savedModified = Modified_;
  std::unique_ptr<TNwIniArena, TNwIniArenaDeleter> fresh(new TNwIniArena);
  const std::string temp = MakeTempFileName(std::string());
  TFinally removeTemp([&] { DeleteFileNamed(temp); });

  // The old tree, in its arena, stays until the new one is loaded.
  std::unique_ptr<TNwIniArena, TNwIniArenaDeleter> old;
  TFinally restore([&] {
    if (old) Arena_ = std::move(old);
    Simple_ = !Value;
    Path_.swap(savedPath);
    Delimiter_ = savedDelimiter;
    CurrentEntry_ = savedEntry;
    CurrentKey_.swap(savedKey);
    Modified_ = savedModified;
  });
  {
    Path_ = temp;
    Save();
    old = std::move(Arena_);
    Arena_ = std::move(fresh);
    CurrentEntry_ = Root();
    Simple_ = Value;
    if (Value) Delimiter_ = '\0';  // section names are taken whole as one key name
    Load();
    if (!Value) {
      // Every flat name must still open a key, and what it held must stay its own: its own
      // value the key's own, its values in a key that holds no other flat key's values and
      // is not the root. An empty flat key may open the key of another (a name that differs
      // only by blanks around a part or by a trailing delimiter): nothing is lost there.
      const std::string root(1, Delimiter_);
      std::unordered_set<const TNwIniEntry*> holders{Root()};
      holders.reserve(static_cast<size_t>(old->Root().ChildCount()) + 1);
      const TNwIniEntry& flat = old->Root();
      for (int32_t i = 0; i < flat.ChildCount(); ++i) {
        const TNwIniEntry* k = flat.Child(i);
        if (!k || !k->IsKey()) continue;
        const std::string name = k->Name();
        // The path the readers opened for it: the binary one keeps a leading delimiter.
        const std::string path = BinaryMode_ && !name.empty() && name[0] == Delimiter_ ? name : root + name;
        const TNwIniEntry* key = Tree_->OpenKey(path, false) ? CurrentEntry_ : nullptr;
        Tree_->OpenKey(root, false);
        // A key's own value is written beside it, among the root's values: it stays the
        // key's only when the key is that root entry again.
        const bool ownValue = k->ValueType() != ivtUnknown;
        bool holdsValues = ownValue;
        for (int32_t j = 0; j < k->ChildCount() && !holdsValues; ++j) {
          const TNwIniEntry* c = k->Child(j);
          holdsValues = c && c->ValueType() != ivtUnknown;
        }
        if (!key || (ownValue && Root()->FindChild(name) != key) || (holdsValues && !holders.insert(key).second))
          throw ENwIniError("Cannot switch off Simple: the key \"" + name + "\" would not stay a key of its own");
      }
    }
  }
  restore.Dismiss();
  old.reset();
  Path_ = savedPath;
  Delimiter_ = savedDelimiter;
  CurrentEntry_ = Root();
  CurrentKey_ = std::string(1, Delimiter_);
  // The tree now has another shape than the file on disk.
  Modified_ = true;
}

// ---- the two formats ------------------------------------------------------------------

void TNwIniFile::SplitLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider) {
  TNwIniTextFormat::SplitLine(TextOptions(), Line, Name, Value, HasDivider);
}

TNwIniTextOptions TNwIniFile::TextOptions() const {
  TNwIniTextOptions o;
  o.Comment = Comment_;
  o.DivChar = DivChar_;
  o.Delimiter = Delimiter_;
  o.TrimSpaces = TrimSpaces_;
  o.Simple = Simple_;
  o.WarningMessage = WarningMessage_;
  return o;
}

TNwIniTextFormat TNwIniFile::TextFormat() {
  TNwIniTextFormat::TSplitLine split;
  // Only a derived class's SplitLine needs the lines as strings. Whether a class overrides
  // a virtual cannot be asked portably, so any derived class gets its lines through the
  // virtual; calling it for the store's own splitter too would slow every load by half.
  if (typeid(*this) != typeid(TNwIniFile))
    split = [this](const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider) {
      SplitLine(Line, Name, Value, HasDivider);
    };
  return TNwIniTextFormat(TextOptions(), std::move(split));
}

TNwIniEntry* TNwIniFile::OpenSectionKey(const std::string& KeyPath) {
  const std::string root(1, Delimiter_);
  TNwIniEntry* entry = nullptr;
  try {
    if (Tree_->OpenKey(KeyPath, true)) entry = CurrentEntry_;
  } catch (...) {
    Tree_->OpenKey(root, false);
    throw;
  }
  Tree_->OpenKey(root, false);
  return entry;
}

// ---- loading and saving ----------------------------------------------------------------

void TNwIniFile::ClearTree() {
  // A new tree in an arena of its own: the old one ends whole, with no entry left that
  // holds a name or text of an earlier load. Made first, so a failure changes nothing.
  std::unique_ptr<TNwIniArena, TNwIniArenaDeleter> fresh(new TNwIniArena);
  Arena_.swap(fresh);
  CurrentEntry_ = Root();
  CurrentKey_ = std::string(1, Delimiter_);
}

void TNwIniFile::FinishLoad() {
  CurrentEntry_ = Root();
  CurrentKey_ = std::string(1, Delimiter_);
  // Keys created while reading are no change to save; after a failed read a save would
  // even overwrite the file with the part that was read.
  Modified_ = false;
}

bool TNwIniFile::Load() {
  if (UseRegistry()) return false;
  DoBeforeLoad();
  TFinally after([this] {
    FinishLoad();
    DoAfterLoad();
  });
  ClearTree();
  {
    TFileStream file(Path_, fmOpenRead | fmShareDenyWrite);
    ReadSettings(file);
  }
  after.Run();  // the handler, with the file closed, and its error for the caller
  return true;
}

bool TNwIniFile::LoadFromStream(TStream& Stream) {
  TFinally after([this] { FinishLoad(); });
  ClearTree();
  ReadSettings(Stream);
  after.Run();
  return true;
}

void TNwIniFile::ReadSettings(TStream& Stream) {
  auto openSection = [this](const std::string& KeyPath) { return OpenSectionKey(KeyPath); };
  if (BinaryMode_) TNwIniBinaryFormat::Read(Stream, *Root(), *Arena_, Delimiter_, openSection);
  else TextFormat().Read(Stream, *Root(), *Arena_, openSection);
}

bool TNwIniFile::Save() {
  DoBeforeSave();
  TFinally after([this] { DoAfterSave(); });
  if (UseRegistry() || Path_.empty()) {
    after.Run();
    return false;
  }
  // A tree the text reader would read back otherwise is refused before the file is touched.
  if (!BinaryMode_) TextFormat().CheckWritable(*Root());
  WriteSettingsFile();
  Modified_ = false;
  after.Run();
  return true;
}

void TNwIniFile::SaveToStream(TStream& Stream) {
  if (!BinaryMode_) TextFormat().CheckWritable(*Root());
  WriteSettings(Stream);
}

void TNwIniFile::WriteSettings(TStream& Stream) {
  nwini::TSaveBuffer out(Stream);
  if (BinaryMode_) TNwIniBinaryFormat::Write(out, *Root(), Delimiter_);
  else TextFormat().Write(out, *Root());
  out.Flush();
}

namespace {
// Puts Bytes over the contents of File from its start and ends the file with them.
void Overwrite(TFileStream& File, const std::string& Bytes) {
  if (Bytes.size() > static_cast<size_t>(INT32_MAX) || File.Seek(0, TSeekOrigin::soBeginning) != 0)
    throw EWriteError();
  File.WriteBuffer(Bytes.data(), static_cast<int32_t>(Bytes.size()));
  if (!File.Truncate() || !File.FlushBuffers()) throw EWriteError();
}
}  // namespace

// Writes a complete new file beside the old one and puts it in its place in one step, so
// that a full disk or a crash never leaves a cut file. Where no file can be made beside
// it, or the old file is no plain writable file, the file is rewritten in place.
void TNwIniFile::WriteSettingsFile() {
  auto writeTo = [this](TFileStream& file) {
    WriteSettings(file);
    // Devices refuse the flush; for them it means nothing.
    if (!file.FlushBuffers() && IsPlainFile(file.FileName())) throw EWriteError();
  };
  if (CanReplaceFile(Path_)) {
    const std::string temp = MakeTempFileName(FolderBeside(Path_));
    std::unique_ptr<TFileStream> file;
    try {
      file.reset(new TFileStream(temp, fmCreate));
    } catch (const EFCreateError&) {
    }
    if (file) {
      TFinally removeTemp([&] {
        file.reset();
        DeleteFileNamed(temp);
      });
      writeTo(*file);
      file.reset();
      if (ReplaceFileWith(Path_, temp)) {
        removeTemp.Dismiss();
        return;
      }
    }
  }
  // A missing file, a device or a pipe: there is nothing to keep.
  if (!IsPlainFile(Path_)) {
    TFileStream file(Path_, fmCreate);
    writeTo(file);
    return;
  }
  // A file rewritten in place gets its new contents only once they are complete, and
  // keeps its old ones until they are written, so that a failed write (a full disk) can
  // put them back.
  TMemoryStream fresh;
  WriteSettings(fresh);
  std::unique_ptr<TFileStream> file;
  try {
    file.reset(new TFileStream(Path_, fmOpenReadWrite | fmShareExclusive));
  } catch (const EFOpenError&) {
    throw EFCreateError(Path_);
  }
  const std::string old = ReadStreamRest(*file);
  try {
    Overwrite(*file, fresh.Data());
  } catch (...) {
    try {
      Overwrite(*file, old);
    } catch (...) {
      throw EStreamError(Format("Cannot write file %s: its old contents could not be put back either", Path_.c_str()));
    }
    throw;
  }
}
