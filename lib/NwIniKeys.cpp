// Key paths and the operations on the tree's keys and values.
#include "NwIni.h"
#include "NwIniInternal.h"
#include "NwStrUtils.h"

// ---- keys ------------------------------------------------------------------------------

bool TNwIniFile::OpenKey(const std::string& Key, bool CanCreate) {
  // A key the user may only read is still opened, for reading.
  if (UseRegistry_) return RegOpenStoreKey(Key, CanCreate, true) || RegOpenStoreKey(Key, false, false);
  if (Key.empty() || SameTextAscii(Key, CurrentKey_)) return true;
  if (Simple_) return OpenSimpleKey(Key, CanCreate);

  const std::string delim(1, Delimiter_);
  TNwIniEntry* start = CurrentEntry_;
  size_t pos = 0;
  if (Key[0] == Delimiter_) {
    start = CurrentEntry_ = Root_.get();
    CurrentKey_ = delim;
    pos = 1;
  } else if (CurrentKey_ != delim) {
    CurrentKey_ += Delimiter_;
  }
  size_t end = Key.size();
  if (pos == end) return true;
  if (Key[end - 1] == Delimiter_) --end;

  bool ok = true;
  while (pos < end) {
    size_t d = Key.find(Delimiter_, pos);
    if (d == std::string::npos || d > end) d = end;
    const std::string component = Key.substr(pos, d - pos);
    pos = d < end ? d + 1 : end;
    if (component.empty()) {
      ok = false;
      break;
    }
    TNwIniEntry* child = start->FindChild(component);
    if (!child) {
      if (!CanCreate) {
        ok = false;
        break;
      }
      child = TNwIniEntry::NewChild(*CurrentEntry_, component, true);
      Modified_ = true;
    } else if (!child->IsKey_) {
      if (!CanCreate) {
        ok = false;
        break;
      }
      child->IsKey_ = true;
      Modified_ = true;
    }
    CurrentKey_ += component;
    CurrentKey_ += Delimiter_;
    CurrentEntry_ = start = child;
  }
  if (CurrentKey_.size() > 1 && CurrentKey_.back() == Delimiter_) CurrentKey_.pop_back();
  return ok;
}

bool TNwIniFile::OpenSimpleKey(const std::string& Key, bool CanCreate) {
  TNwIniEntry* root = Root_.get();
  CurrentEntry_ = root;
  CurrentKey_ = std::string(1, Delimiter_);
  const std::string rest = Key[0] == Delimiter_ ? Key.substr(1) : Key;
  if (rest.empty()) return true;
  TNwIniEntry* child = root->FindChild(rest);
  if (!child || !child->IsKey_) {
    if (!CanCreate) return false;
    if (!child) child = TNwIniEntry::NewChild(*root, rest, true);
    child->IsKey_ = true;
    Modified_ = true;
  }
  CurrentEntry_ = child;
  CurrentKey_ += rest;
  return true;
}

bool TNwIniFile::KeyExists(const std::string& Key) {
  if (UseRegistry_) return RegKeyExists(Key);
  const std::string saved = CurrentKey_;
  const bool ok = OpenKey(Key, false);
  OpenKey(saved, false);
  return ok;
}

TNwIniEntry* TNwIniFile::GetValueEntry(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) throw ENwIniError("GetValueEntry method is not available when using registry.");
  const std::string saved = CurrentKey_;
  TNwIniEntry* entry = nullptr;
  if (OpenKey(Key, false)) {
    if (!ValueName.empty()) entry = CurrentEntry_->FindChild(ValueName);
    else if (CurrentEntry_ != Root_.get()) entry = CurrentEntry_;
  }
  OpenKey(saved, false);
  return entry;
}

bool TNwIniFile::EnumChildren(const std::string& Key, TStringList& List, bool Keys) {
  const std::string saved = CurrentKey_;
  const bool ok = OpenKey(Key, true);
  if (ok) {
    List.Clear();
    for (int32_t i = 0; i < CurrentEntry_->ChildCount(); ++i) {
      auto* c = nwini::ChildAt(CurrentEntry_, i);
      if (c && c->IsKey() == Keys) List.Add(c->Name());
    }
  }
  OpenKey(saved, false);
  return ok;
}

bool TNwIniFile::EnumSubKeys(const std::string& Key, TStringList& List) {
  if (UseRegistry_) return RegEnumSubKeys(Key, List);
  return EnumChildren(Key, List, true);
}

bool TNwIniFile::EnumValues(const std::string& Key, TStringList& List) {
  if (UseRegistry_) return RegEnumValues(Key, List);
  return EnumChildren(Key, List, false);
}

void TNwIniFile::LeaveSubtree(TNwIniEntry* Entry, bool IncludingEntry) {
  // How many levels the current key lies below Entry; -1 when it is not inside.
  int levels = 0;
  TNwIniEntry* e = CurrentEntry_;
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
  CurrentEntry_ = target;
  if (target == Root_.get()) {
    CurrentKey_ = std::string(1, Delimiter_);
    return;
  }
  for (int i = 0; i < levels; ++i) {
    const size_t p = CurrentKey_.rfind(Delimiter_);
    if (p == std::string::npos || p == 0) {
      CurrentKey_ = std::string(1, Delimiter_);
      return;
    }
    CurrentKey_.erase(p);
  }
}

bool TNwIniFile::ClearKey(const std::string& Key) {
  if (UseRegistry_) return RegClearKey(Key);
  TNwIniEntry* entry = GetValueEntry(Key, std::string());
  if (!entry || !entry->IsKey()) return false;
  // The current key may lie inside what is cleared; it must not point at freed entries.
  LeaveSubtree(entry, false);
  entry->ClearChildren();
  if (!LazyWrite_) Save();
  Modified_ = true;
  return true;
}

bool TNwIniFile::Delete(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) return RegDelete(Key, ValueName);
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry || !entry->Parent()) return false;
  LeaveSubtree(entry, true);
  entry->Parent()->RemoveChild(entry);
  Modified_ = true;
  return true;
}

bool TNwIniFile::RenameKey(const std::string& Key, const std::string& NewName) {
  if (UseRegistry_) throw ENwIniError("Key can not be renamed when using registry.");
  TNwIniEntry* entry = GetValueEntry(Key, std::string());
  if (!entry) return false;
  const size_t p = Key.rfind(Delimiter_);
  const std::string sibling = p == std::string::npos ? NewName : Key.substr(0, p + 1) + NewName;
  if (KeyExists(sibling)) return false;
  if (NewName.find(Delimiter_) != std::string::npos) return false;
  entry->SetName(NewName);
  Modified_ = true;
  return true;
}

bool TNwIniFile::RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) {
  if (UseRegistry_) return RegRenameValue(Key, ValueName, NewName);
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry) return false;
  if (GetValueEntry(Key, NewName)) return false;
  if (NewName.find(Delimiter_) != std::string::npos) return false;
  entry->SetName(NewName);
  Modified_ = true;
  return true;
}

std::string TNwIniFile::FullKeyPath(const std::string& Key) const {
  const std::string delim(1, Delimiter_);
  std::string t = Key;
  if (t.empty() || t[0] != Delimiter_) t = (CurrentKey_ == delim ? delim : CurrentKey_ + delim) + t;
  if (!t.empty() && t.back() == Delimiter_) t.pop_back();
  return t;
}

std::string TNwIniFile::ExtractKeyName(const std::string& Key) const {
  const std::string t = FullKeyPath(Key);
  const int32_t p = LastPos(std::string(1, Delimiter_), t);
  return p > 0 ? t.substr(static_cast<size_t>(p)) : t;
}

std::string TNwIniFile::ExtractParentKey(const std::string& Key) const {
  const std::string t = FullKeyPath(Key);
  const int32_t p = LastPos(std::string(1, Delimiter_), t);
  return p > 1 ? t.substr(0, static_cast<size_t>(p - 1)) : std::string(1, Delimiter_);
}

