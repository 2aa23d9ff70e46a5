// The tree back end of the settings store: keys and typed values in memory, below the
// store's root entry, saved to and loaded from its settings file.
#include "NwIniBackEnd.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "NwIniInternal.h"
#include "NwIntText.h"
#include "RtlKeyPath.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

bool ParseIntegerText(const std::string& t, int32_t& Out) {
  return ParseIntText<NwIntTypedRead>(t.data(), t.size(), Out);
}

}  // namespace

class TNwIniMemoryTree final : public TNwIniTreeBackEnd {
public:
  explicit TNwIniMemoryTree(const TNwIniBackEndState& State) : State_(State), Store_(State.Store) {}

  bool IsRegistry() const override { return false; }
  void SetDelimiter(char Value) override;
  void SetPath(const std::string& Value) override { State_.Path = Value; }
  void RootChanged() override {}
  void LazyWriteChanged() override {}

  bool OpenKey(const std::string& Key, bool CanCreate) override;
  bool KeyExists(const std::string& Key) override;
  TNwIniEntry* GetValueEntry(const std::string& Key, const std::string& ValueName) override;
  bool EnumSubKeys(const std::string& Key, TStringList& List) override { return EnumChildren(Key, List, true); }
  bool EnumValues(const std::string& Key, TStringList& List) override { return EnumChildren(Key, List, false); }
  bool ClearKey(const std::string& Key) override;
  bool Delete(const std::string& Key, const std::string& ValueName) override;
  bool RenameKey(const std::string& Key, const std::string& NewName) override;
  bool RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) override;
  TNwIniEntry* CreateValue(const std::string& Key, const std::string& ValueName) override;
  void SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType) override;
  bool ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default, int32_t& Value) override;
  bool ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                  std::string& Value) override;
  bool WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) override {
    return WriteValue(Key, ValueName, [Value](TNwIniEntry& e) { e.SetInteger(Value); });
  }
  bool WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) override {
    // The block is made before the entry is touched, so a failed allocation changes nothing.
    TNwStrBlock text = nwini::NewStrBlock(Value);
    return WriteValue(Key, ValueName, [&text](TNwIniEntry& e) { e.TakeString(std::move(text)); });
  }
  bool WriteValue(const std::string& Key, const std::string& ValueName,
                  const std::function<void(TNwIniEntry&)>& Fill) override;
  TIniValueType ValueTypeOf(const std::string& Key, const std::string& ValueName) override {
    TNwIniEntry* entry = Store_.GetValueEntry(Key, ValueName);
    return entry ? entry->ValueType() : ivtUnknown;
  }

private:
  // The current key's text, put back by an open without creation when the operation ends,
  // however it ends, unless Keep was called. A rename meanwhile (by an event handler during
  // a save) respells it as it does the current key.
  class TRememberedKey {
  public:
    explicit TRememberedKey(TNwIniMemoryTree& BackEnd)
        : BackEnd_(BackEnd), Text(BackEnd.State_.CurrentKey), Pending_(std::uncaught_exceptions()) {
      BackEnd_.Remembered_.push_back(&Text);
    }
    // While an exception is on its way, a failing restore does not replace it.
    ~TRememberedKey() noexcept(false) {
      BackEnd_.Remembered_.pop_back();
      if (Kept_) return;
      if (std::uncaught_exceptions() > Pending_) {
        try {
          BackEnd_.OpenKey(Text, false);
        } catch (...) {
        }
      } else {
        BackEnd_.OpenKey(Text, false);
      }
    }
    TRememberedKey(const TRememberedKey&) = delete;
    TRememberedKey& operator=(const TRememberedKey&) = delete;
    void Keep() { Kept_ = true; }

  private:
    TNwIniMemoryTree& BackEnd_;

  public:
    std::string Text;

  private:
    const int Pending_;
    bool Kept_ = false;
  };

  bool OpenSimpleKey(const std::string& Key, bool CanCreate);
  // Names of the children of Key that are keys (Keys) or values, in list order.
  bool EnumChildren(const std::string& Key, TStringList& List, bool Keys);
  // Moves the current key up to Entry's level when it lies below Entry.
  void LeaveSubtree(TNwIniEntry* Entry, bool IncludingEntry);
  // Whether a key named NewName lies beside Entry, among its parent's children (Entry
  // itself included: a rename only in letter case finds itself).
  bool KeyBeside(const TNwIniEntry& Entry, const std::string& NewName) const;
  // Names Entry NewName. The current key's text and every remembered one that pass
  // through Entry spell the new name there, so the old name no longer answers for them.
  void Rename(TNwIniEntry& Entry, const std::string& NewName);
  std::string CurrentKeyAfterRename(const TNwIniEntry& Entry, const std::string& NewName) const;
  bool RespellPath(const std::string& Text, const TNwIniEntry& Entry, const std::string& NewName,
                   std::string& Out) const;

  TNwIniBackEndState State_;
  TNwIniFile& Store_;
  std::vector<std::string*> Remembered_;  // innermost last
};

TNwIniTreeBackEndPtr NewTreeBackEnd(const TNwIniBackEndState& State) {
  return TNwIniTreeBackEndPtr(new TNwIniMemoryTree(State));
}

void TNwIniMemoryTree::SetDelimiter(char Value) {
  State_.Delimiter = Value;
  if (!State_.CurrentEntry || State_.CurrentEntry == Store_.Root()) State_.CurrentKey = std::string(1, Value);
  if (!Store_.LazyWrite()) Store_.Save();
}

// ---- keys ------------------------------------------------------------------------------

bool TNwIniMemoryTree::OpenKey(const std::string& Key, bool CanCreate) {
  // Every tree operation opens its key first: the tree is made here when there is none.
  if (!State_.CurrentEntry) State_.CurrentEntry = Store_.Root();
  if (Key.empty() || SameTextAscii(Key, State_.CurrentKey)) return true;
  if (Store_.Simple()) return OpenSimpleKey(Key, CanCreate);

  const char delimiter = State_.Delimiter;
  std::string& current = State_.CurrentKey;
  TNwIniEntry* start = State_.CurrentEntry;
  size_t pos = 0;
  if (Key[0] == delimiter) {
    start = State_.CurrentEntry = Store_.Root();
    current.assign(1, delimiter);
    pos = 1;
  }
  // Room for the whole path first, so that the text grows without allocating: it only
  // ever ends in the delimiter while the open goes on, and a failed allocation, which can
  // only come from a lookup or a new entry, leaves it at the key last reached.
  const size_t room = current.size() + Key.size() + 2;
  if (current.capacity() < room) current.reserve(room);
  if (pos == 0 && !(current.size() == 1 && current[0] == delimiter)) current += delimiter;
  if (pos == Key.size()) return true;
  const size_t end = TKeyPath(delimiter).NamesEnd(Key);

  bool ok = true;
  try {
    while (pos < end) {
      size_t d = Key.find(delimiter, pos);
      if (d == std::string::npos || d > end) d = end;
      const size_t length = d - pos;
      const size_t begin = pos;
      pos = d < end ? d + 1 : end;
      if (length == 0) {
        ok = false;
        break;
      }
      TNwIniEntry* child = start->FindChild(Key.data() + begin, length);
      if (!child) {
        if (!CanCreate) {
          ok = false;
          break;
        }
        child = TNwIniEntry::NewChild(*State_.CurrentEntry, Key.data() + begin, length, true);
        State_.Modified = true;
      } else if (!child->IsKey()) {
        if (!CanCreate) {
          ok = false;
          break;
        }
        child->MakeKey();
        State_.Modified = true;
      }
      current.append(Key, begin, length);
      current += delimiter;
      State_.CurrentEntry = start = child;
    }
  } catch (...) {
    if (current.size() > 1 && current.back() == delimiter) current.pop_back();
    throw;
  }
  if (current.size() > 1 && current.back() == delimiter) current.pop_back();
  return ok;
}

bool TNwIniMemoryTree::OpenSimpleKey(const std::string& Key, bool CanCreate) {
  TNwIniEntry* root = Store_.Root();
  State_.CurrentEntry = root;
  State_.CurrentKey = std::string(1, State_.Delimiter);
  const std::string rest = TKeyPath(State_.Delimiter).SimpleName(Key);
  if (rest.empty()) return true;
  TNwIniEntry* child = root->FindChild(rest);
  if (!child || !child->IsKey()) {
    if (!CanCreate) return false;
    if (!child) child = TNwIniEntry::NewChild(*root, rest, true);
    child->MakeKey();
    State_.Modified = true;
  }
  State_.CurrentEntry = child;
  State_.CurrentKey += rest;
  return true;
}

bool TNwIniMemoryTree::KeyExists(const std::string& Key) {
  TRememberedKey saved(*this);
  return OpenKey(Key, false);
}

TNwIniEntry* TNwIniMemoryTree::GetValueEntry(const std::string& Key, const std::string& ValueName) {
  TRememberedKey saved(*this);
  if (!OpenKey(Key, false)) return nullptr;
  if (!ValueName.empty()) return State_.CurrentEntry->FindChild(ValueName);
  return State_.CurrentEntry != Store_.Root() ? State_.CurrentEntry : nullptr;
}

bool TNwIniMemoryTree::EnumChildren(const std::string& Key, TStringList& List, bool Keys) {
  TRememberedKey saved(*this);
  if (!OpenKey(Key, true)) return false;
  List.Clear();
  const TNwIniEntry* key = State_.CurrentEntry;
  for (int32_t i = 0; i < key->ChildCount(); ++i) {
    auto* c = key->Child(i);
    if (c->IsKey() == Keys) List.Add(c->Name());
  }
  return true;
}

void TNwIniMemoryTree::LeaveSubtree(TNwIniEntry* Entry, bool IncludingEntry) {
  // How many levels the current key lies below Entry; -1 when it is not inside.
  int levels = 0;
  TNwIniEntry* e = State_.CurrentEntry;
  while (e && e != Entry) {
    e = e->Parent();
    ++levels;
  }
  if (!e) return;
  TNwIniEntry* target = Entry;
  if (IncludingEntry) {
    target = Entry->Parent();
    ++levels;
  }
  if (levels == 0 || !target) return;
  State_.CurrentEntry = target;
  std::string& current = State_.CurrentKey;
  if (target == Store_.Root()) {
    current = std::string(1, State_.Delimiter);
    return;
  }
  const TKeyPath path(State_.Delimiter);
  for (int i = 0; i < levels && !path.IsRoot(current); ++i) current = path.Parent(current);
}

bool TNwIniMemoryTree::ClearKey(const std::string& Key) {
  TNwIniEntry* entry = Store_.GetValueEntry(Key, std::string());
  if (!entry || !entry->IsKey()) return false;
  // The current key may lie inside what is cleared; it must not point at freed entries.
  LeaveSubtree(entry, false);
  entry->ClearChildren();
  if (!Store_.LazyWrite()) Store_.Save();
  State_.Modified = true;
  return true;
}

bool TNwIniMemoryTree::Delete(const std::string& Key, const std::string& ValueName) {
  TNwIniEntry* entry = Store_.GetValueEntry(Key, ValueName);
  if (!entry || !entry->Parent()) return false;
  LeaveSubtree(entry, true);
  entry->Parent()->RemoveChild(entry);
  State_.Modified = true;
  return true;
}

bool TNwIniMemoryTree::KeyBeside(const TNwIniEntry& Entry, const std::string& NewName) const {
  const TNwIniEntry* parent = Entry.Parent();
  const TNwIniEntry* first = parent->FindChild(NewName);
  if (!first || first->IsKey()) return first != nullptr;
  // A value of that name comes first; a key of the same name may still follow it.
  const std::string name = NormaliseIniName(NewName);
  for (int32_t i = 0; i < parent->ChildCount(); ++i) {
    const TNwIniEntry* c = parent->Child(i);
    if (c && c->IsKey() && NormaliseIniName(c->Name()) == name) return true;
  }
  return false;
}

std::string TNwIniMemoryTree::CurrentKeyAfterRename(const TNwIniEntry& Entry, const std::string& NewName) const {
  const char delimiter = State_.Delimiter;
  const std::string& text = State_.CurrentKey;
  const TNwIniEntry* root = Store_.Root();
  // levels: how far the current key lies below Entry; -1 when not at or below it.
  int levels = -1, depth = 0;
  for (const TNwIniEntry* e = State_.CurrentEntry; e && e != root; e = e->Parent(), ++depth)
    if (e == &Entry) levels = depth;
  if (levels < 0) return text;
  // OpenKey gives the text one part per level: only the renamed part changes, the others
  // keep their spelling.
  if (!Store_.Simple() && !text.empty() && text[0] == delimiter &&
      std::count(text.begin(), text.end(), delimiter) == depth) {
    size_t end = text.size();
    for (int i = 0; i < levels; ++i) end = text.rfind(delimiter, end - 1);
    const size_t begin = text.rfind(delimiter, end - 1) + 1;
    return text.substr(0, begin) + NewName + text.substr(end);
  }
  // A flat name, or a text still spelt with an earlier delimiter: the path of the names.
  std::string path;
  for (const TNwIniEntry* e = State_.CurrentEntry; e && e != root; e = e->Parent())
    path = delimiter + (e == &Entry ? NewName : e->Name()) + path;
  return path.empty() ? std::string(1, delimiter) : path;
}

// Text is a current key's text, absolute; it passes through Entry when one of its parts
// opens Entry the way a restore of it would.
bool TNwIniMemoryTree::RespellPath(const std::string& Text, const TNwIniEntry& Entry, const std::string& NewName,
                                    std::string& Out) const {
  const char delimiter = State_.Delimiter;
  if (Text.size() < 2 || Text[0] != delimiter) return false;
  const TNwIniEntry* key = Store_.Root();
  if (Store_.Simple()) {
    if (key->FindChild(Text.data() + 1, Text.size() - 1) != &Entry) return false;
    Out = delimiter + NewName;
    return true;
  }
  for (size_t begin = 1; begin < Text.size();) {
    size_t end = Text.find(delimiter, begin);
    if (end == std::string::npos) end = Text.size();
    if (end == begin) return false;
    const TNwIniEntry* c = key->FindChild(Text.data() + begin, end - begin);
    if (!c || !c->IsKey()) return false;
    if (c == &Entry) {
      Out = Text.substr(0, begin) + NewName + Text.substr(end);
      return true;
    }
    key = c;
    begin = end + 1;
  }
  return false;
}

void TNwIniMemoryTree::Rename(TNwIniEntry& Entry, const std::string& NewName) {
  // The new texts are made first, and looked up under the old name: a failure changes nothing.
  std::string current = CurrentKeyAfterRename(Entry, NewName);
  std::vector<std::pair<std::string*, std::string>> remembered;
  for (std::string* text : Remembered_) {
    std::string respelt;
    if (RespellPath(*text, Entry, NewName, respelt)) remembered.emplace_back(text, std::move(respelt));
  }
  Entry.SetName(NewName);
  State_.CurrentKey.swap(current);
  for (auto& r : remembered) r.first->swap(r.second);
  State_.Modified = true;
}

// The new name is looked for beside the key itself, however Key spells its path (a
// trailing delimiter, a relative or empty path, blanks, a flat name): a key of that name
// there would be a twin.
bool TNwIniMemoryTree::RenameKey(const std::string& Key, const std::string& NewName) {
  TNwIniEntry* entry = Store_.GetValueEntry(Key, std::string());
  if (!entry || NewName.empty() || NewName.find(State_.Delimiter) != std::string::npos) return false;
  if (KeyBeside(*entry, NewName)) return false;
  Rename(*entry, NewName);
  return true;
}

bool TNwIniMemoryTree::RenameValue(const std::string& Key, const std::string& ValueName,
                                    const std::string& NewName) {
  TNwIniEntry* entry = Store_.GetValueEntry(Key, ValueName);
  if (!entry || NewName.find(State_.Delimiter) != std::string::npos) return false;
  // An empty ValueName renames the key itself: the test is RenameKey's.
  if (ValueName.empty() ? NewName.empty() || KeyBeside(*entry, NewName) : Store_.GetValueEntry(Key, NewName) != nullptr)
    return false;
  Rename(*entry, NewName);
  return true;
}

// ---- typed values --------------------------------------------------------------------

TNwIniEntry* TNwIniMemoryTree::CreateValue(const std::string& Key, const std::string& ValueName) {
  TRememberedKey saved(*this);
  if (!OpenKey(Key, true)) return nullptr;
  TNwIniEntry* key = State_.CurrentEntry;
  TNwIniEntry* entry = nullptr;
  if (!ValueName.empty()) entry = key->FindChild(ValueName);
  else if (key != Store_.Root()) entry = key;
  if (entry) entry->ClearValue();
  else entry = TNwIniEntry::NewChild(*key, ValueName, false);
  State_.Modified = true;
  return entry;
}

void TNwIniMemoryTree::SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType) {
  TNwIniEntry* entry = Store_.CreateValue(Key, ValueName);
  if (entry) entry->SetEmptyValue(NewType);
  State_.Modified = true;
}

bool TNwIniMemoryTree::ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                                    int32_t& Value) {
  Value = Default;
  TNwIniEntry* entry = Store_.GetValueEntry(Key, ValueName);
  if (!entry) return false;
  switch (entry->ValueType()) {
    case ivtBoolean:
      Value = entry->BoolValue();
      return true;
    case ivtInteger:
      Value = entry->IntValue();
      return true;
    case ivtFloat: {
      // Halves go to the even neighbour; the low 32 bits of the rounded number are kept
      // (fmod is exact, and unlike a cast it is defined for every finite size).
      if (!std::isfinite(entry->FloatValue())) return false;
      double low = std::fmod(std::nearbyint(entry->FloatValue()), 4294967296.0);
      if (low < 0) low += 4294967296.0;
      Value = static_cast<int32_t>(static_cast<uint32_t>(low));
      return true;
    }
    case ivtString: {
      int32_t v = 0;
      if (!ParseIntegerText(entry->StrText(), v)) return false;
      Value = v;
      return true;
    }
    default:
      return false;
  }
}

bool TNwIniMemoryTree::ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                                   std::string& Value) {
  Value = Default;
  TNwIniEntry* entry = Store_.GetValueEntry(Key, ValueName);
  if (!entry || entry->ValueType() == ivtUnknown || entry->ValueType() > ivtFloat) return false;
  // The file keeps a float with "."; a read gives it with the user's decimal separator.
  Value = entry->ValueText(DecimalSeparator);
  return true;
}

bool TNwIniMemoryTree::WriteValue(const std::string& Key, const std::string& ValueName,
                                  const std::function<void(TNwIniEntry&)>& Fill) {
  TRememberedKey saved(*this);
  if (!OpenKey(Key, true)) return false;
  TNwIniEntry* entry = Store_.CreateValue(std::string(), ValueName);
  if (!entry) return false;  // the root holds no value of its own
  Fill(*entry);
  State_.Modified = true;
  if (!Store_.LazyWrite()) {
    try {
      Store_.Save();
    } catch (...) {
      saved.Keep();  // a failed save leaves the current key at Key
      throw;
    }
  }
  return true;
}
