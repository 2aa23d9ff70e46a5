// Random sequences of the settings store's public operations, run against the store and
// against a plain model of its tree, with every result and the whole state compared after
// each step: the tree (names, key flags, typed values, order), the current key's text and
// entry, Modified and Simple. A mode fails allocations at random points; a failed operation
// must leave a whole store.
//
// The fixed seeds below run with the suite. More by hand:
//   VX_MODEL_SEEDS=500 VX_MODEL_STEPS=400 build/native/tests/vx_unit_tests --gtest_filter='NwIniModel.*'
// runs seeds 1..500 with 400 steps each; VX_MODEL_SEED=17 replays that one seed. A failing
// seed is cut down to a short sequence of calls, which the failure message prints.
//
// The model holds the sound rules where the store once answered otherwise: a rename is
// refused when a key of the new name sits beside the renamed key (also behind a value of
// that name), however the path is spelled; the current key's text follows a rename of it
// or of one of its ancestors; switching Simple off fails whole when a flat key would not
// open as a nested path (a load of the file would skip it), when its own value would no
// longer be its key's, and when its values would land in the root or in a key that holds
// another flat key's values; a failed allocation leaves the current key where it was, or,
// for OpenKey, at the last key it reached, its text and entry agreeing. A text save and
// load retypes exactly what the model says: the values come from tables that read back
// with their type, except 0.0 (written "0") and, in Simple mode, booleans (written "1" and
// "0"). Not driven here: nameless values in the root (each write appends another, which
// no read finds), names and texts the text writer refuses or changes, other delimiters,
// LazyWrite off, the registry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "NwIni.h"
#include "NwIni_failingAllocations.h"
#include "NwIni_fixture.h"
#include "NwStrUtils.h"
#include "NwTools.h"

namespace {

using namespace nwini_test;

// ---- the model ---------------------------------------------------------------------------

struct MValue {
  TIniValueType Type = ivtUnknown;
  bool B = false;
  int32_t I = 0;
  double F = 0;
  std::string S;  // a string's text or a binary value's bytes
  std::vector<std::string> Lines;
};

MValue EmptyValue(TIniValueType t) {
  MValue v;
  v.Type = t;
  return v;
}

struct MEntry {
  std::string Name;
  bool IsKey = false;
  MValue V;
  MEntry* Parent = nullptr;
  std::vector<std::unique_ptr<MEntry>> Kids;
};

// Names compare upper-cased in ASCII only and trimmed of bytes up to 32.
std::string Normal(const std::string& n) {
  std::string s = n;
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

bool SameUpper(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

// The first child in list order with that name.
MEntry* Find(const MEntry* key, const std::string& name) {
  const std::string n = Normal(name);
  for (const auto& k : key->Kids)
    if (Normal(k->Name) == n) return k.get();
  return nullptr;
}

MEntry* Add(MEntry* parent, const std::string& name, bool isKey) {
  auto e = std::make_unique<MEntry>();
  e->Name = name;
  e->IsKey = isKey;
  e->Parent = parent;
  parent->Kids.push_back(std::move(e));
  return parent->Kids.back().get();
}

std::unique_ptr<MEntry> CloneTree(const MEntry& e, MEntry* parent) {
  auto c = std::make_unique<MEntry>();
  c->Name = e.Name;
  c->IsKey = e.IsKey;
  c->V = e.V;
  c->Parent = parent;
  for (const auto& k : e.Kids) c->Kids.push_back(CloneTree(*k, c.get()));
  return c;
}

// The child indexes from the root down to an entry.
template <class E>
std::vector<int> IndexPath(const E* e, int (*indexOf)(const E*)) {
  std::vector<int> p;
  for (; e && e->Parent; e = e->Parent) p.insert(p.begin(), indexOf(e));
  return p;
}
int ModelIndex(const MEntry* e) {
  for (size_t i = 0; i < e->Parent->Kids.size(); ++i)
    if (e->Parent->Kids[i].get() == e) return static_cast<int>(i);
  return -1;
}

// One record of a saved file: a key's path, or a value (a text file's list item has Index).
struct MRecord {
  bool IsKey = false;
  std::string Path;  // keys: the names below the root joined with the delimiter
  std::string Name;
  MValue V;
  int Index = -1;  // text: the item of a list
};

class TModel {
public:
  TModel() : Root_(std::make_unique<MEntry>()) {
    Root_->IsKey = true;
    Cur_ = Root_.get();
  }
  TModel(const TModel& o) { *this = o; }
  TModel& operator=(const TModel& o) {
    if (this == &o) return *this;
    Root_ = CloneTree(*o.Root_, nullptr);
    Cur_ = At(IndexPath<MEntry>(o.Cur_, ModelIndex));
    Comps_ = o.Comps_;
    Simple = o.Simple;
    Modified = o.Modified;
    Dl = o.Dl;
    return *this;
  }

  bool Simple = false;
  bool Modified = false;
  char Dl = '\\';

  MEntry* Root() const { return Root_.get(); }
  MEntry* Cur() const { return Cur_; }
  MEntry* At(const std::vector<int>& path) const {
    MEntry* e = Root_.get();
    for (int i : path) e = e->Kids.at(static_cast<size_t>(i)).get();
    return e;
  }
  // The current key's text: the names as the callers spelled them.
  std::string CurrentKey() const {
    std::string t(1, Dl);
    for (size_t i = 0; i < Comps_.size(); ++i) t += (i ? std::string(1, Dl) : std::string()) + Comps_[i];
    return t;
  }

  bool OpenKey(const std::string& key, bool create) {
    if (key.empty() || SameUpper(key, CurrentKey())) return true;
    if (Simple) return OpenSimple(key, create);
    std::string rest = key;
    MEntry* start = Cur_;
    if (key[0] == Dl) {
      start = Cur_ = Root_.get();
      Comps_.clear();
      rest.erase(0, 1);
    }
    if (rest.empty()) return true;
    if (rest.back() == Dl) rest.pop_back();
    while (!rest.empty()) {
      const size_t d = rest.find(Dl);
      std::string comp = d == std::string::npos ? rest : rest.substr(0, d);
      rest = d == std::string::npos ? std::string() : rest.substr(d + 1);
      if (comp.empty()) return false;
      if (Budget == 0) throw std::bad_alloc();  // a partial open (failed allocations)
      if (Budget > 0) --Budget;
      MEntry* c = Find(start, comp);
      if (!c) {
        if (!create) return false;
        c = Add(Cur_, comp, true);
        Modified = true;
      } else if (!c->IsKey) {
        if (!create) return false;
        c->IsKey = true;
        Modified = true;
      }
      Comps_.push_back(comp);
      Cur_ = start = c;
    }
    return true;
  }

  bool KeyExists(const std::string& key) {
    const std::string saved = CurrentKey();
    const bool ok = OpenKey(key, false);
    OpenKey(saved, false);
    return ok;
  }

  MEntry* GetValueEntry(const std::string& key, const std::string& name) {
    const std::string saved = CurrentKey();
    MEntry* e = nullptr;
    if (OpenKey(key, false)) e = name.empty() ? (Cur_ != Root_.get() ? Cur_ : nullptr) : Find(Cur_, name);
    OpenKey(saved, false);
    return e;
  }

  bool Enum(const std::string& key, bool keys, std::vector<std::string>& out) {
    const std::string saved = CurrentKey();
    const bool ok = OpenKey(key, true);
    if (ok) {
      out.clear();
      for (const auto& k : Cur_->Kids)
        if (k->IsKey == keys) out.push_back(k->Name);
    }
    OpenKey(saved, false);
    return ok;
  }

  bool ClearKey(const std::string& key) {
    MEntry* e = GetValueEntry(key, std::string());
    if (!e || !e->IsKey) return false;
    LeaveSubtree(e, false);
    e->Kids.clear();
    Modified = true;
    return true;
  }

  bool Delete(const std::string& key, const std::string& name) {
    MEntry* e = GetValueEntry(key, name);
    if (!e) return false;
    LeaveSubtree(e, true);
    auto& kids = e->Parent->Kids;
    kids.erase(kids.begin() + ModelIndex(e));
    Modified = true;
    return true;
  }

  // Refused when a key of the new name sits beside the key, behind a value of that name
  // too (the key itself also: a rename only in letter case), or the new name is empty or
  // holds the delimiter.
  bool RenameKey(const std::string& key, const std::string& newName) {
    MEntry* e = GetValueEntry(key, std::string());
    if (!e || !SiblingFree(e, newName)) return false;
    Rename(e, newName);
    return true;
  }

  bool RenameValue(const std::string& key, const std::string& name, const std::string& newName) {
    MEntry* e = GetValueEntry(key, name);
    if (!e) return false;
    if (name.empty()) {  // the key itself, tested among its siblings as RenameKey does
      if (!SiblingFree(e, newName)) return false;
    } else if (GetValueEntry(key, newName) || newName.find(Dl) != std::string::npos) {
      return false;
    }
    Rename(e, newName);
    return true;
  }

  MEntry* CreateValue(const std::string& key, const std::string& name) {
    const std::string saved = CurrentKey();
    MEntry* e = nullptr;
    if (OpenKey(key, true)) {
      e = name.empty() ? (Cur_ != Root_.get() ? Cur_ : nullptr) : Find(Cur_, name);
      if (e) e->V = MValue();
      else e = Add(Cur_, name, false);
      Modified = true;
    }
    OpenKey(saved, false);
    return e;
  }

  void SetValueType(const std::string& key, const std::string& name, TIniValueType t) {
    if (MEntry* e = CreateValue(key, name)) e->V = EmptyValue(t);
    Modified = true;
  }

  bool Write(const std::string& key, const std::string& name, const MValue& v) {
    const std::string saved = CurrentKey();
    bool ok = false;
    if (OpenKey(key, true)) {
      if (MEntry* e = CreateValue(std::string(), name)) {
        e->V = v;
        ok = true;
        Modified = true;
      }
    }
    OpenKey(saved, false);
    return ok;
  }

  bool ReadInteger(const std::string& key, const std::string& name, int32_t def, int32_t& out) {
    out = def;
    const MEntry* e = GetValueEntry(key, name);
    if (!e) return false;
    switch (e->V.Type) {
      case ivtBoolean: out = e->V.B ? 1 : 0; return true;
      case ivtInteger: out = e->V.I; return true;
      case ivtFloat: {  // to the nearest, halves to even; the low 32 bits
        double low = std::fmod(std::nearbyint(e->V.F), 4294967296.0);
        if (low < 0) low += 4294967296.0;
        out = static_cast<int32_t>(static_cast<uint32_t>(low));
        return true;
      }
      case ivtString: {
        int32_t v = 0;
        if (!IntegerText(e->V.S, v)) return false;
        out = v;
        return true;
      }
      default: return false;
    }
  }

  bool ReadString(const std::string& key, const std::string& name, const std::string& def, std::string& out) {
    out = def;
    const MEntry* e = GetValueEntry(key, name);
    if (!e || e->V.Type == ivtUnknown) return false;
    out = Text(e->V);
    return true;
  }

  static std::string Text(const MValue& v) {
    switch (v.Type) {
      case ivtBoolean: return v.B ? "true" : "false";
      case ivtInteger: return std::to_string(v.I);
      case ivtString: return v.S;
      case ivtBinary: return DataToHexText(v.S.data(), static_cast<int32_t>(v.S.size()));
      case ivtFloat: {
        std::string t = DoubleToText(v.F);
        for (char& c : t)
          if (c == '.') c = DecimalSeparator;
        return t;
      }
      case ivtMultiString: {
        std::string t;
        for (const auto& l : v.Lines) t += l + "\r\n";
        return t;
      }
      default: return std::string();
    }
  }

  // Signed decimal, or unsigned hex behind $, x, X, 0x, 0X, after blanks; nothing after.
  static bool IntegerText(const std::string& t, int32_t& out) {
    size_t i = t.find_first_not_of(' ');
    if (i == std::string::npos) return false;
    int base = 10;
    if (t[i] == '$' || t[i] == 'x' || t[i] == 'X') {
      base = 16;
      ++i;
    } else if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
      base = 16;
      i += 2;
    }
    bool negative = false;
    if (base == 10 && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return false;
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (d >= base) return false;
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFull) return false;
    }
    if (base == 16) {
      out = static_cast<int32_t>(static_cast<uint32_t>(v));
      return true;
    }
    if (v > (negative ? 2147483648ull : 2147483647ull)) return false;
    out = static_cast<int32_t>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    return true;
  }

  std::string FullKeyPath(const std::string& key) const {
    const std::string cur = CurrentKey(), d(1, Dl);
    std::string t = key;
    if (t.empty() || t[0] != Dl) t = (cur == d ? d : cur + d) + t;
    if (!t.empty() && t.back() == Dl) t.pop_back();
    return t;
  }
  std::string ExtractKeyName(const std::string& key) const {
    const std::string t = FullKeyPath(key);
    const size_t p = t.rfind(Dl);
    return p == std::string::npos ? t : t.substr(p + 1);
  }
  std::string ExtractParentKey(const std::string& key) const {
    const std::string t = FullKeyPath(key);
    const size_t p = t.rfind(Dl);
    return p != std::string::npos && p > 0 ? t.substr(0, p) : std::string(1, Dl);
  }

  // ---- the files: what a save writes and what a load makes of it

  std::vector<MRecord> Records(bool binary) const {
    std::vector<MRecord> out;
    WriteKey(*Root_, std::string(), binary, out);
    return out;
  }

  // A load of the records into an empty tree, in the mode and with the delimiter given.
  // Keys whose records a load skips are counted in Skipped.
  static TModel Read(const std::vector<MRecord>& recs, bool binary, bool simple, char dl, int* skipped = nullptr) {
    TModel m;
    m.Simple = simple;
    m.Dl = dl;
    MEntry* section = m.Root_.get();
    bool skip = false;
    for (const MRecord& r : recs) {
      if (r.IsKey) {
        std::string path = r.Path;
        if (binary) {
          if (!path.empty() && path[0] != dl) path = std::string(1, dl) + path;
        } else {
          path = std::string(1, dl) + path;
        }
        skip = !(m.OpenKey(path, true));
        if (skip && skipped) ++*skipped;
        if (skip) {
          m.OpenKey(std::string(1, dl), false);
          continue;
        }
        section = m.Cur_;
        m.OpenKey(std::string(1, dl), false);
        continue;
      }
      if (skip) continue;
      MEntry* e = r.Name.empty() ? (section != m.Root_.get() ? section : nullptr) : Find(section, r.Name);
      const bool list = binary ? r.V.Type == ivtMultiString : r.Index >= 0;
      if (e) {
        if (list != (e->V.Type == ivtMultiString)) e->V = MValue();
      } else {
        if (!binary && r.Name.empty()) continue;
        e = Add(section, r.Name, false);
      }
      if (!list) {
        e->V = r.V;
        continue;
      }
      if (e->V.Type != ivtMultiString) e->V = EmptyValue(ivtMultiString);
      if (binary) e->V.Lines.insert(e->V.Lines.end(), r.V.Lines.begin(), r.V.Lines.end());
      else e->V.Lines.push_back(r.V.S);
    }
    m.Cur_ = m.Root_.get();
    m.Comps_.clear();
    m.Dl = '\\';
    return m;
  }

  // Saved in the store's mode and loaded back (Simple unchanged).
  void RoundTrip(bool binary) {
    TModel m = Read(Records(binary), binary, Simple, Dl);
    *this = m;
    Modified = false;
  }

  // A change of Simple; false when it must fail whole: a key the load would skip, and when
  // leaving Simple, a flat key that would lose what is its own: its values in the root or
  // in a key that holds another flat key's values, its own value no longer the key's.
  bool SwitchSimple(bool value, bool binary) {
    if (value == Simple) return true;
    int skipped = 0;
    TModel m = Read(Records(binary), binary, value, value ? '\0' : Dl, &skipped);
    if (skipped > 0) return false;
    if (!value) {
      std::vector<const MEntry*> holders{m.Root()};
      for (const auto& k : Root_->Kids) {
        if (!k->IsKey) continue;
        const std::string path = binary && !k->Name.empty() && k->Name[0] == Dl ? k->Name : std::string(1, Dl) + k->Name;
        const MEntry* key = m.OpenKey(path, false) ? m.Cur() : nullptr;
        m.OpenKey(std::string(1, Dl), false);
        const bool own = k->V.Type != ivtUnknown;
        bool holds = own;
        for (const auto& c : k->Kids) holds = holds || c->V.Type != ivtUnknown;
        if (!key || (own && Find(m.Root(), k->Name) != key)) return false;
        if (holds) {
          for (const MEntry* h : holders)
            if (h == key) return false;
          holders.push_back(key);
        }
      }
    }
    *this = m;
    Modified = true;
    return true;
  }

  // For the states a failed allocation may leave: OpenKey throws before the component
  // after the first Budget ones (never when negative).
  int Budget = -1;

private:
  bool OpenSimple(const std::string& key, bool create) {
    Cur_ = Root_.get();
    Comps_.clear();
    const std::string rest = key[0] == Dl ? key.substr(1) : key;
    if (rest.empty()) return true;
    if (Budget == 0) throw std::bad_alloc();
    if (Budget > 0) --Budget;
    MEntry* c = Find(Root_.get(), rest);
    if (!c || !c->IsKey) {
      if (!create) return false;
      if (!c) c = Add(Root_.get(), rest, true);
      c->IsKey = true;
      Modified = true;
    }
    Cur_ = c;
    Comps_ = {rest};
    return true;
  }

  // Moves the current key up out of what goes (the entry itself when Including).
  void LeaveSubtree(MEntry* e, bool including) {
    int levels = 0;
    MEntry* p = Cur_;
    while (p && p != e) {
      p = p->Parent;
      ++levels;
    }
    if (!p) return;
    MEntry* target = e;
    if (including) {
      target = e->Parent;
      ++levels;
    }
    if (levels == 0 || !target) return;
    Cur_ = target;
    if (target == Root_.get()) Comps_.clear();
    else Comps_.resize(Comps_.size() - static_cast<size_t>(levels));
  }

  bool SiblingFree(MEntry* e, const std::string& newName) const {
    if (newName.empty() || newName.find(Dl) != std::string::npos) return false;
    const std::string n = Normal(newName);
    for (const auto& s : e->Parent->Kids)
      if (s->IsKey && Normal(s->Name) == n) return false;
    return true;
  }

  // A key on the current key's way keeps its place in the text under its new name.
  void Rename(MEntry* e, const std::string& newName) {
    e->Name = newName;
    Modified = true;
    size_t depth = 0;
    for (const MEntry* p = e; p->Parent; p = p->Parent) ++depth;
    for (const MEntry* p = Cur_; p; p = p->Parent)
      if (p == e && depth >= 1 && depth <= Comps_.size()) Comps_[depth - 1] = newName;
  }

  void WriteKey(const MEntry& k, const std::string& path, bool binary, std::vector<MRecord>& out) const {
    if (binary || !path.empty()) {
      MRecord r;
      r.IsKey = true;
      r.Path = path;
      out.push_back(r);
    }
    for (const auto& c : k.Kids) {
      if (c->V.Type == ivtUnknown) continue;
      if (!binary && c->V.Type == ivtMultiString) {
        for (size_t j = 0; j < c->V.Lines.size(); ++j) {
          MRecord r;
          r.Name = c->Name;
          r.Index = static_cast<int>(j);
          r.V.Type = ivtString;
          r.V.S = c->V.Lines[j];
          out.push_back(r);
        }
        continue;
      }
      MRecord r;
      r.Name = c->Name;
      r.V = c->V;
      if (!binary && Simple && r.V.Type == ivtBoolean) {  // written "1" or "0", read as a number
        r.V = EmptyValue(ivtInteger);
        r.V.I = c->V.B ? 1 : 0;
      }
      if (!binary && r.V.Type == ivtFloat && IntegerText(DoubleToText(r.V.F), r.V.I)) {  // 0.0 is written "0"
        r.V.Type = ivtInteger;
        r.V.F = 0;
      }
      out.push_back(r);
    }
    for (const auto& c : k.Kids)
      if (c->IsKey) WriteKey(*c, path.empty() ? c->Name : path + std::string(1, Dl) + c->Name, binary, out);
  }

  std::unique_ptr<MEntry> Root_;
  MEntry* Cur_ = nullptr;
  std::vector<std::string> Comps_;  // the current key's path as spelled, one name per level
};

// ---- the state of both, in one text ----------------------------------------------------

std::string ValueRepr(TIniValueType t, bool b, int32_t i, double f, const std::string& s,
                      const std::vector<std::string>& lines) {
  switch (t) {
    case ivtUnknown: return "-";
    case ivtBoolean: return b ? "bool:1" : "bool:0";
    case ivtInteger: return "int:" + std::to_string(i);
    case ivtString: return "str:\"" + s + "\"";
    case ivtBinary: return "bin:" + DataToHexText(s.data(), static_cast<int32_t>(s.size()));
    case ivtFloat: {
      uint64_t bits;
      std::memcpy(&bits, &f, 8);
      return "float:" + DoubleToText(f) + "/" + std::to_string(bits);
    }
    case ivtMultiString: {
      std::string t = "list:" + std::to_string(lines.size());
      for (const auto& l : lines) t += "|" + l;
      return t;
    }
    default: return "type:" + std::to_string(t);
  }
}

void DumpModel(const MEntry& k, int depth, std::string& out) {
  for (const auto& c : k.Kids) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "\"" + c->Name + "\"" + (c->IsKey ? "/ " : " ") +
           ValueRepr(c->V.Type, c->V.B, c->V.I, c->V.F, c->V.S, c->V.Lines) + "\n";
    DumpModel(*c, depth + 1, out);
  }
}

void DumpStore(const TNwIniEntry& k, int depth, std::string& out) {
  for (int32_t i = 0; i < k.ChildCount(); ++i) {
    const TNwIniEntry& c = *k.Child(i);
    std::vector<std::string> lines;
    if (c.Lines())
      for (const auto& l : *c.Lines()) lines.push_back(l);
    const std::string bytes = c.BinSize() > 0 ? std::string(reinterpret_cast<const char*>(c.BinData()),
                                                            static_cast<size_t>(c.BinSize()))
                                              : std::string();
    const std::string s = c.ValueType() == ivtBinary ? bytes : c.StrText();
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "\"" + c.Name() + "\"" + (c.IsKey() ? "/ " : " ") +
           ValueRepr(c.ValueType(), c.BoolValue() != 0, c.IntValue(), c.FloatValue(), s, lines) + "\n";
    if (c.ChildCount() > 0) DumpStore(c, depth + 1, out);
  }
}

int StoreIndex(const TNwIniEntry* e) { return e->Parent()->IndexOfChild(e); }
std::string PathText(const std::vector<int>& p) {
  std::string t = "[";
  for (size_t i = 0; i < p.size(); ++i) t += (i ? "," : "") + std::to_string(p[i]);
  return t + "]";
}

std::string StateOf(TNwIniFile& ini) {
  std::string out;
  DumpStore(*ini.Root(), 0, out);
  std::vector<int> p;
  for (const TNwIniEntry* e = ini.CurrentEntry(); e && e->Parent(); e = e->Parent()) p.insert(p.begin(), StoreIndex(e));
  return out + "current \"" + ini.CurrentKey() + "\" at " + PathText(p) + (ini.Modified() ? " modified" : "") +
         (ini.Simple() ? " simple" : "") + "\n";
}

std::string StateOf(const TModel& m) {
  std::string out;
  DumpModel(*m.Root(), 0, out);
  return out + "current \"" + m.CurrentKey() + "\" at " + PathText(IndexPath<MEntry>(m.Cur(), ModelIndex)) +
         (m.Modified ? " modified" : "") + (m.Simple ? " simple" : "") + "\n";
}

// ---- operations ------------------------------------------------------------------------

enum TOpKind {
  opOpenKey, opKeyExists, opGetValueEntry, opValueTypeOf, opReadInteger, opReadString, opWriteInteger,
  opWriteString, opWriteBool, opWriteFloat, opWriteBinary, opWriteMultiString, opCreateValue, opSetValueType,
  opEnumSubKeys, opEnumValues, opClearKey, opDelete, opRenameKey, opRenameValue, opPaths, opRoundTrip,
  opSetSimple, opCount
};
constexpr int kWeights[opCount] = {10, 5, 4, 3, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 3, 3, 1, 4, 6, 5, 2, 2, 1};

// Values a text file gives back with their type: no string reads as another type, no float
// text as another number, no text holds the comment, a quote or a line break.
const char* const kStrings[] = {"", "x", " y ", "a b", "a=b", "Hello", "4B", "tru"};
const int32_t kInts[] = {0, 1, -1, 7, 31, 2147483647, -2147483647 - 1};
const double kFloats[] = {0.75, -0.5, 2.5, -2.5, 3.5, 1e20};
const char* const kBinaries[] = {"", "\x0A\xFF", "abc"};
constexpr int kBinarySizes[] = {0, 2, 3};

struct TOp {
  TOpKind Kind = opOpenKey;
  std::string Key, Name, NewName;
  bool Flag = false;  // CanCreate; the binary format; Simple's new value
  bool ViaFile = false;
  int Pick = 0;  // the value from the tables; the type of SetValueType
  long FailAt = 0;
};

std::string Quote(const std::string& s) {
  std::string t = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') t += '\\';
    if (static_cast<unsigned char>(c) >= 0x80) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
      t += buf;
      continue;
    }
    t += c;
  }
  return t + "\"";
}

TStringList Items(int pick) {
  TStringList l;
  for (int i = 0; i < pick % 4; ++i) l.Add(kStrings[(pick / 4 + i * 3) % 8]);
  return l;
}

std::string Describe(const TOp& op) {
  const std::string k = Quote(op.Key), n = Quote(op.Name), nn = Quote(op.NewName);
  std::string t;
  switch (op.Kind) {
    case opOpenKey: t = "OpenKey(" + k + (op.Flag ? ", true)" : ", false)"); break;
    case opKeyExists: t = "KeyExists(" + k + ")"; break;
    case opGetValueEntry: t = "GetValueEntry(" + k + ", " + n + ")"; break;
    case opValueTypeOf: t = "ValueTypeOf(" + k + ", " + n + ")"; break;
    case opReadInteger: t = "ReadInteger(" + k + ", " + n + ", -99, v)"; break;
    case opReadString: t = "ReadString(" + k + ", " + n + ", \"def\", s)"; break;
    case opWriteInteger: t = "WriteInteger(" + k + ", " + n + ", " + std::to_string(kInts[op.Pick % 7]) + ")"; break;
    case opWriteString: t = "WriteString(" + k + ", " + n + ", " + Quote(kStrings[op.Pick % 8]) + ")"; break;
    case opWriteBool: t = "WriteBool(" + k + ", " + n + (op.Pick % 2 ? ", true)" : ", false)"); break;
    case opWriteFloat: t = "WriteFloat(" + k + ", " + n + ", " + DoubleToText(kFloats[op.Pick % 6]) + ")"; break;
    case opWriteBinary: t = "WriteBinary(" + k + ", " + n + ", " + Quote(kBinaries[op.Pick % 3]) + ", " +
                            std::to_string(kBinarySizes[op.Pick % 3]) + ")"; break;
    case opWriteMultiString: {
      t = "WriteMultiString(" + k + ", " + n + ", {";
      const TStringList items = Items(op.Pick);
      for (int i = 0; i < items.Count(); ++i) t += (i ? ", " : "") + Quote(items[i]);
      t += "})";
      break;
    }
    case opCreateValue: t = "CreateValue(" + k + ", " + n + ")"; break;
    case opSetValueType: t = "SetValueType(" + k + ", " + n + ", " + std::to_string(op.Pick % 7) + ")"; break;
    case opEnumSubKeys: t = "EnumSubKeys(" + k + ", list)"; break;
    case opEnumValues: t = "EnumValues(" + k + ", list)"; break;
    case opClearKey: t = "ClearKey(" + k + ")"; break;
    case opDelete: t = "Delete(" + k + ", " + n + ")"; break;
    case opRenameKey: t = "RenameKey(" + k + ", " + nn + ")"; break;
    case opRenameValue: t = "RenameValue(" + k + ", " + n + ", " + nn + ")"; break;
    case opPaths: t = "FullKeyPath/ExtractKeyName/ExtractParentKey(" + k + ")"; break;
    case opRoundTrip: t = std::string(op.Flag ? "binary" : "text") + (op.ViaFile ? " Save(); Load()" : " SaveToStream; LoadFromStream"); break;
    case opSetSimple: t = std::string("SetSimple(") + (op.Flag ? "true)" : "false)"); break;
    default: t = "?"; break;
  }
  if (op.FailAt) t += "  [allocation " + std::to_string(op.FailAt) + " fails]";
  return t;
}

MValue ValueOf(const TOp& op) {
  MValue v;
  switch (op.Kind) {
    case opWriteInteger: v.Type = ivtInteger; v.I = kInts[op.Pick % 7]; break;
    case opWriteString: v.Type = ivtString; v.S = kStrings[op.Pick % 8]; break;
    case opWriteBool: v.Type = ivtBoolean; v.B = op.Pick % 2 != 0; break;
    case opWriteFloat: v.Type = ivtFloat; v.F = kFloats[op.Pick % 6]; break;
    case opWriteBinary: v.Type = ivtBinary; v.S.assign(kBinaries[op.Pick % 3], static_cast<size_t>(kBinarySizes[op.Pick % 3])); break;
    case opWriteMultiString: {
      v.Type = ivtMultiString;
      for (const auto& s : Items(op.Pick)) v.Lines.push_back(s);
      break;
    }
    default: break;
  }
  return v;
}

bool IsWrite(TOpKind k) { return k >= opWriteInteger && k <= opWriteMultiString; }
// Operations that open their key with creation.
bool Creates(const TOp& op) {
  return IsWrite(op.Kind) || op.Kind == opCreateValue || op.Kind == opSetValueType || op.Kind == opEnumSubKeys ||
         op.Kind == opEnumValues || (op.Kind == opOpenKey && op.Flag);
}

// ---- the generator ---------------------------------------------------------------------

// Few names, so that they collide: letter case, blanks that names are trimmed of, bytes
// above 127 that match only exactly.
const char* const kNames[] = {"a", "A", "b", "B", "ab", " a", "a ", "\xE4", "\xC4"};

class TGenerator {
public:
  explicit TGenerator(uint32_t seed) : R_(seed) {}
  int Below(int n) { return static_cast<int>(R_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  std::string Name() { return kNames[Below(9)]; }

  std::string Path(const std::string& current) {
    const int r = Below(100);
    if (r < 4) return "";
    if (r < 8) return "\\";
    if (r < 14) {  // the current key's own text, in another letter case
      std::string t = current;
      for (char& c : t)
        if (Chance(50)) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c >= 'A' && c <= 'Z' ? c + 32 : c);
      return t;
    }
    std::string t = Chance(65) ? "\\" : "";
    const int depth = 1 + Below(3);
    for (int i = 0; i < depth; ++i) {
      if (i) t += Chance(5) ? "\\\\" : "\\";
      t += Name();
    }
    if (Chance(12)) t += "\\";
    return t;
  }

  TOp Next(const std::string& current, bool simple, bool failures) {
    int total = 0;
    for (int w : kWeights) total += w;
    int r = Below(total), k = 0;
    while (r >= kWeights[k]) r -= kWeights[k++];
    TOp op;
    op.Kind = static_cast<TOpKind>(k);
    op.Key = Path(current);
    op.Name = Chance(15) ? std::string() : Name();
    op.NewName = Chance(8) ? (Chance(50) ? "a\\b" : "c") : Name();
    op.Flag = Chance(op.Kind == opOpenKey ? 60 : 50);
    if (op.Kind == opSetSimple) op.Flag = !simple;
    op.ViaFile = Chance(40);
    op.Pick = Below(1000);
    if (failures && Chance(35)) op.FailAt = 1 + Below(op.Kind == opRoundTrip || op.Kind == opSetSimple ? 40 : 6);
    return op;
  }

private:
  std::mt19937 R_;
};

// ---- one run: both sides, step by step ---------------------------------------------------

struct TMismatch {
  int Step = -1;
  std::string What;  // the first difference, for the signature of a failure
  std::string Detail;
};

class TRun {
public:
  TRun(const std::string& file, bool simple) {
    ini_.SetPath(file);
    if (simple) {
      ini_.SetSimple(true);
      model_.Simple = true;
      model_.Modified = true;
    }
  }
  ~TRun() { ini_.SetPath(std::string()); }  // nothing saved at destruction

  TModel& Model() { return model_; }
  TNwIniFile& Store() { return ini_; }

  // A write of a value with an empty name into the root makes a nameless value that the
  // text file keeps as a free line under another name: the generator does not make one.
  void Tame(TOp& op) {
    const bool makesValue = IsWrite(op.Kind) || op.Kind == opCreateValue || op.Kind == opSetValueType;
    if (op.Name.empty() && makesValue) {
      TModel probe = model_;
      if (probe.OpenKey(op.Key, true) && probe.Cur() == probe.Root()) op.Name = "v";
    }
  }

  // Runs one operation on both; false with the difference filled in on a mismatch.
  bool Step(const TOp& op, TMismatch& m) {
    // What a failure is checked against; only an operation that may fail needs it.
    const TModel before = op.FailAt ? model_ : TModel();
    const std::string storeBefore = op.FailAt ? StateOf(ini_) : std::string();
    std::string expected, got;
    bool threw = false, failed = false;
    std::string error;
    {
      std::unique_ptr<TFailingAllocations> fault;
      if (op.FailAt) fault.reset(new TFailingAllocations(op.FailAt));
      try {
        got = RunStore(op);
      } catch (const std::exception& e) {
        threw = true;
        error = e.what();
      } catch (...) {
        threw = true;
        error = "?";
      }
      failed = fault && TFailingAllocations::Failed();
    }
    if (threw && failed) return AfterFailure(op, before, storeBefore, m);
    bool modelThrows = false;
    expected = RunModel(op, modelThrows);
    if (threw != modelThrows) {
      m.What = "exception";
      m.Detail = std::string("store ") + (threw ? "raised \"" + error + "\"" : "raised nothing") + ", model " +
                 (modelThrows ? "expects an error" : "expects none");
      return false;
    }
    if (!threw && got != expected) {
      m.What = "result";
      m.Detail = "store: " + got + "\nmodel: " + expected;
      return false;
    }
    return Compare(m);
  }

private:
  bool Compare(TMismatch& m) {
    const std::string s = StateOf(ini_), e = StateOf(model_);
    if (s == e) return true;
    m.What = "state";
    m.Detail = "store:\n" + s + "model:\n" + e;
    return false;
  }

  // A failed allocation: the store is as before, or, for an operation that opens its key
  // with creation, holds some of that path's keys (OpenKey itself stops at the last one,
  // the others come back to the current key).
  bool AfterFailure(const TOp& op, const TModel& before, const std::string& storeBefore, TMismatch& m) {
    std::vector<TModel> candidates{before};
    if (op.Kind == opRoundTrip) {  // the save failed and changed nothing, or the load did
      if (StateOf(ini_) != storeBefore) {
        model_ = before;
        bool ignored = false;
        RunModel(op, ignored);
        ReloadStore(op);
        return Compare(m);
      }
    }
    if (op.Kind == opSetSimple) {
      TModel after = before;
      if (after.SwitchSimple(op.Flag, ini_.BinaryMode())) {
        after.Simple = op.Flag;
        candidates.push_back(after);
      }
    }
    if (Creates(op)) {
      for (int budget = 0; budget <= 4; ++budget) {
        TModel partial = before;
        partial.Budget = budget;
        try {
          partial.OpenKey(op.Key, true);
        } catch (const std::bad_alloc&) {
        }
        partial.Budget = -1;
        if (op.Kind == opOpenKey) {  // an open stops at the last key it reached
          candidates.push_back(partial);
          continue;
        }
        partial.OpenKey(before.CurrentKey(), false);  // the others come back where they were
        candidates.push_back(partial);
      }
    }
    const std::string s = StateOf(ini_);
    for (const TModel& c : candidates)
      if (StateOf(c) == s) {
        model_ = c;
        return true;
      }
    m.What = "failed allocation";
    m.Detail = "store after the failure:\n" + s + "model before:\n" + StateOf(before);
    return false;
  }

  void ReloadStore(const TOp& op) {
    if (op.ViaFile) ini_.Load();
    else LoadBytes(ini_, Bytes_);
  }

  static std::string B(bool v) { return v ? "true" : "false"; }
  static std::string List(const std::vector<std::string>& l) {
    std::string t;
    for (const auto& s : l) t += "[" + s + "]";
    return t;
  }
  static std::string EntryText(const TNwIniEntry* e) {
    return e ? "\"" + e->Name() + "\" type " + std::to_string(e->ValueType()) + (e->IsKey() ? " key" : "") : "none";
  }
  static std::string EntryText(const MEntry* e) {
    return e ? "\"" + e->Name + "\" type " + std::to_string(e->V.Type) + (e->IsKey ? " key" : "") : "none";
  }

  std::string RunStore(const TOp& op) {
    switch (op.Kind) {
      case opOpenKey: return B(ini_.OpenKey(op.Key, op.Flag));
      case opKeyExists: return B(ini_.KeyExists(op.Key));
      case opGetValueEntry: return EntryText(ini_.GetValueEntry(op.Key, op.Name));
      case opValueTypeOf: return std::to_string(ini_.ValueTypeOf(op.Key, op.Name));
      case opReadInteger: {
        int32_t v = 0;
        const bool ok = ini_.ReadInteger(op.Key, op.Name, -99, v);
        return B(ok) + " " + std::to_string(v);
      }
      case opReadString: {
        std::string v;
        const bool ok = ini_.ReadString(op.Key, op.Name, "def", v);
        return B(ok) + " \"" + v + "\"";
      }
      case opWriteInteger: return B(ini_.WriteInteger(op.Key, op.Name, kInts[op.Pick % 7]));
      case opWriteString: return B(ini_.WriteString(op.Key, op.Name, kStrings[op.Pick % 8]));
      case opWriteBool: return B(ini_.WriteBool(op.Key, op.Name, op.Pick % 2 != 0));
      case opWriteFloat: return B(ini_.WriteFloat(op.Key, op.Name, kFloats[op.Pick % 6]));
      case opWriteBinary: return B(ini_.WriteBinary(op.Key, op.Name, kBinaries[op.Pick % 3], kBinarySizes[op.Pick % 3]));
      case opWriteMultiString: return B(ini_.WriteMultiString(op.Key, op.Name, Items(op.Pick)));
      case opCreateValue: return ini_.CreateValue(op.Key, op.Name) ? "entry" : "none";
      case opSetValueType: ini_.SetValueType(op.Key, op.Name, static_cast<TIniValueType>(op.Pick % 7)); return "";
      case opEnumSubKeys:
      case opEnumValues: {
        TStringList l;
        l.Add("old");
        const bool ok = op.Kind == opEnumSubKeys ? ini_.EnumSubKeys(op.Key, l) : ini_.EnumValues(op.Key, l);
        std::vector<std::string> v(l.begin(), l.end());
        return B(ok) + " " + List(v);
      }
      case opClearKey: return B(ini_.ClearKey(op.Key));
      case opDelete: return B(ini_.Delete(op.Key, op.Name));
      case opRenameKey: return B(ini_.RenameKey(op.Key, op.NewName));
      case opRenameValue: return B(ini_.RenameValue(op.Key, op.Name, op.NewName));
      case opPaths: return ini_.FullKeyPath(op.Key) + "|" + ini_.ExtractKeyName(op.Key) + "|" + ini_.ExtractParentKey(op.Key);
      case opRoundTrip: {
        ini_.SetBinaryMode(op.Flag);
        if (op.ViaFile) {
          const bool saved = ini_.Save();
          const bool loaded = ini_.Load();
          return B(saved) + " " + B(loaded);
        }
        Bytes_ = SaveBytes(ini_);
        LoadBytes(ini_, Bytes_);
        return "true true";
      }
      case opSetSimple: ini_.SetSimple(op.Flag); return "";
      default: return "?";
    }
  }

  std::string RunModel(const TOp& op, bool& throws) {
    TModel& m = model_;
    switch (op.Kind) {
      case opOpenKey: return B(m.OpenKey(op.Key, op.Flag));
      case opKeyExists: return B(m.KeyExists(op.Key));
      case opGetValueEntry: return EntryText(m.GetValueEntry(op.Key, op.Name));
      case opValueTypeOf: {
        const MEntry* e = m.GetValueEntry(op.Key, op.Name);
        return std::to_string(e ? e->V.Type : ivtUnknown);
      }
      case opReadInteger: {
        int32_t v = 0;
        const bool ok = m.ReadInteger(op.Key, op.Name, -99, v);
        return B(ok) + " " + std::to_string(v);
      }
      case opReadString: {
        std::string v;
        const bool ok = m.ReadString(op.Key, op.Name, "def", v);
        return B(ok) + " \"" + v + "\"";
      }
      case opWriteInteger:
      case opWriteString:
      case opWriteBool:
      case opWriteFloat:
      case opWriteBinary:
      case opWriteMultiString: return B(m.Write(op.Key, op.Name, ValueOf(op)));
      case opCreateValue: return m.CreateValue(op.Key, op.Name) ? "entry" : "none";
      case opSetValueType: m.SetValueType(op.Key, op.Name, static_cast<TIniValueType>(op.Pick % 7)); return "";
      case opEnumSubKeys:
      case opEnumValues: {
        std::vector<std::string> v{"old"};
        const bool ok = m.Enum(op.Key, op.Kind == opEnumSubKeys, v);
        return B(ok) + " " + List(v);
      }
      case opClearKey: return B(m.ClearKey(op.Key));
      case opDelete: return B(m.Delete(op.Key, op.Name));
      case opRenameKey: return B(m.RenameKey(op.Key, op.NewName));
      case opRenameValue: return B(m.RenameValue(op.Key, op.Name, op.NewName));
      case opPaths: return m.FullKeyPath(op.Key) + "|" + m.ExtractKeyName(op.Key) + "|" + m.ExtractParentKey(op.Key);
      case opRoundTrip: m.RoundTrip(op.Flag); return "true true";
      case opSetSimple:
        if (!m.SwitchSimple(op.Flag, ini_.BinaryMode())) throws = true;
        else m.Simple = op.Flag;
        return "";
      default: return "?";
    }
  }

  TNwIniFile ini_;
  TModel model_;
  std::string Bytes_;
};

// ---- driving, cutting down, reporting -------------------------------------------------------

struct TMode {
  const char* Name;
  bool Simple, Failures;
};

// Runs the operations from a fresh store; the first mismatch, if any.
TMismatch Replay(const std::vector<TOp>& ops, const TMode& mode, const std::string& file) {
  TRun run(file, mode.Simple);
  TMismatch m;
  for (size_t i = 0; i < ops.size(); ++i)
    if (!run.Step(ops[i], m)) {
      m.Step = static_cast<int>(i);
      return m;
    }
  return m;
}

// The same kind of failure at the same kind of operation.
bool SameFailure(const TMismatch& a, const TOpKind ka, const TMismatch& b, const TOpKind kb) {
  return b.Step >= 0 && a.What == b.What && ka == kb;
}

// Drops operations, in chunks and then one by one, as long as the failure stays.
std::vector<TOp> CutDown(std::vector<TOp> ops, const TMode& mode, const std::string& file, TMismatch& m) {
  ops.resize(static_cast<size_t>(m.Step) + 1);
  const TOpKind kind = ops.back().Kind;
  int budget = 3000;
  for (size_t chunk = ops.size() / 2; chunk >= 1 && budget > 0; chunk /= 2) {
    for (size_t start = 0; start + 1 < ops.size() && budget > 0;) {
      std::vector<TOp> trial = ops;
      const size_t end = std::min(start + chunk, trial.size() - 1);  // the failing one stays
      trial.erase(trial.begin() + static_cast<std::ptrdiff_t>(start), trial.begin() + static_cast<std::ptrdiff_t>(end));
      --budget;
      TMismatch t = Replay(trial, mode, file);
      if (SameFailure(m, kind, t, trial[static_cast<size_t>(std::max(t.Step, 0))].Kind)) {
        trial.resize(static_cast<size_t>(t.Step) + 1);
        ops = trial;
        m = t;
      } else {
        start += chunk;
      }
    }
    if (chunk == 1) break;
  }
  return ops;
}

long EnvNumber(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : fallback;
}

// The seeds of the suite; each runs in every mode.
constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                               21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
constexpr long kSteps = 150;

void RunSeeds(const TMode& mode) {
  TScratchDir dir;
  const std::string file = dir.File("model.ini");
  std::vector<uint32_t> seeds(std::begin(kSeeds), std::end(kSeeds));
  if (const long n = EnvNumber("VX_MODEL_SEEDS", 0); n > 0) {
    seeds.clear();
    for (long s = 1; s <= n; ++s) seeds.push_back(static_cast<uint32_t>(s));
  }
  if (const long s = EnvNumber("VX_MODEL_SEED", 0); s > 0) seeds = {static_cast<uint32_t>(s)};
  const long steps = EnvNumber("VX_MODEL_STEPS", kSteps);
  for (uint32_t seed : seeds) {
    TGenerator gen(seed * 7919u + (mode.Simple ? 1u : 0u) + (mode.Failures ? 2u : 0u));
    std::vector<TOp> ops;
    TMismatch m;
    {
      TRun run(file, mode.Simple);
      for (long i = 0; i < steps; ++i) {
        TOp op = gen.Next(run.Model().CurrentKey(), run.Model().Simple, mode.Failures);
        run.Tame(op);
        ops.push_back(op);
        if (!run.Step(op, m)) {
          m.Step = static_cast<int>(i);
          break;
        }
      }
    }
    if (m.Step < 0) continue;
    const std::string first = m.Detail;
    std::vector<TOp> cut = CutDown(ops, mode, file, m);
    std::ostringstream os;
    os << mode.Name << " seed " << seed << ": " << m.What << " differs at step " << ops.size()
       << "; cut down to " << cut.size() << " calls:\n";
    for (const TOp& op : cut) os << "  " << Describe(op) << "\n";
    os << m.Detail;
    ADD_FAILURE() << os.str();
  }
}

TEST(NwIniModel, TreeOperations) { RunSeeds({"tree", false, false}); }
TEST(NwIniModel, SimpleOperations) { RunSeeds({"simple", true, false}); }
TEST(NwIniModel, TreeOperationsWithFailedAllocations) { RunSeeds({"tree, failed allocations", false, true}); }
TEST(NwIniModel, SimpleOperationsWithFailedAllocations) { RunSeeds({"simple, failed allocations", true, true}); }

}  // namespace
