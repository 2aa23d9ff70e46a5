/*
 * Keeps settings as a tree of entries in memory and converts that tree to and from a text or a
 * binary file. Calls that take a path move the current key with OpenKey, do their work there and
 * move back by opening the saved path again, so CurrentKey_ (text) and CurrentEntry_ (node) have
 * to change together. Lookups compare names by hash, at first by scanning and in longer lists
 * through an index. Loading empties the tree and reads records or lines into it; saving walks it
 * without recursion, through a buffer, into a file that replaces the old one. With UseRegistry_
 * set, calls such as OpenKey and ReadString go to the Reg methods instead.
 */
#include "NwIni.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "NwCRC32.h"
#include "NwStrUtils.h"
#include "NwTools.h"
#include "RtlFiles.h"
#include "RtlFinally.h"

namespace {

// From this many children on, FindChild builds a hash index; shorter lists are scanned. An index
// once built stays in use when the list shrinks below this number again.
constexpr int32_t kIndexThreshold = 16;

// The cast matters where char is signed: bytes from 0x80 up would be negative there, count as
// blank and be trimmed off names and values.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Compares the normalised form of Name with an already normalised Key, without copying.
bool NormalisedEquals(const std::string& Name, const std::string& Key) {
  // [b, e) becomes the part of Name without outer blanks: " Abc " gives b = 1 and e = 4, so three
  // characters are compared with "ABC".
  size_t b = 0, e = Name.size();
  while (b < e && IsBlank(Name[b])) ++b;
  while (e > b && IsBlank(Name[e - 1])) --e;
  if (e - b != Key.size()) return false;
  // Upper-casing is applied to Name alone, because Key has already been through NormaliseIniName;
  // a Key in mixed case would not match.
  for (size_t i = 0; i < Key.size(); ++i)
    if (UpperAscii(Name[b + i]) != Key[i]) return false;
  return true;
}

// Text made up of blanks ends with b == e, and substr then gives an empty string, since b is never
// beyond the size.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string TrimRight(const std::string& s) {
  size_t e = s.size();
  while (e > 0 && IsBlank(s[e - 1])) --e;
  return s.substr(0, e);
}

// Gives the digit's value, or -1 for any other character. UpperOnly serves the strict test of the
// text reader; the typed reads accept both cases.
int HexDigitValue(char c, bool UpperOnly) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (!UpperOnly && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Integer text of the typed reads: blanks, then a signed decimal number or an unsigned
// hexadecimal one behind "$", "x", "X", "0x" or "0X"; nothing after the digits.
bool ParseIntegerText(const std::string& t, int32_t& Out) {
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  // Empty or blank text is no number; the caller then keeps its default.
  if (i == t.size()) return false;
  bool hex = false;
  if (t[i] == '$' || t[i] == 'x' || t[i] == 'X') {
    hex = true;
    ++i;
  } else if (t[i] == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex) {
    // A prefix without digits, such as "$" or "0x", is refused rather than read as 0.
    if (i == t.size()) return false;
    // 64 bits leave room for one digit too many: v is at most 0xFFFFFFFF before each step, so the
    // product cannot wrap before the test below sees it. "$100000000" fails at its ninth digit,
    // while leading zeros are accepted in any number.
    uint64_t v = 0;
    for (; i < t.size(); ++i) {
      const int d = HexDigitValue(t[i], false);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
    // Hexadecimal text names a bit pattern, so the upper half of the range turns negative:
    // "$FFFFFFFF" gives -1 and "0x80000000" gives -2147483648.
    Out = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  return DecimalTextToInt(t.substr(i), Out);
}

// The text reader types a value as an integer only when the text is exactly how the
// writer would spell it: decimal without leading zeros, or "0x"/"$" with upper-case hex.
bool IsWrittenIntegerText(const std::string& t, int32_t& Out) {
  std::string hex;
  // A bare "0x" or "$" leaves hex empty and falls through to the decimal test, which refuses both:
  // the first for its leading zero, the second because it has no digit.
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') hex = t.substr(2);
  else if (t.size() > 1 && t[0] == '$') hex = t.substr(1);
  if (!hex.empty()) {
    // Eight digits fill 32 bits exactly, so v below cannot overflow. A leading zero is refused
    // unless it is the single digit, as in "0x0".
    if (hex.size() > 8 || (hex[0] == '0' && hex.size() > 1)) return false;
    uint32_t v = 0;
    for (char c : hex) {
      const int d = HexDigitValue(c, true);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    Out = static_cast<int32_t>(v);
    return true;
  }
  // i is the index of the first digit, 1 behind a minus sign. A plus sign is not accepted.
  size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
  if (i == t.size() || t[i] < '0' || t[i] > '9') return false;
  // Refuses "007" for its leading zero and "-0" through i == 1; a plain "0" passes.
  if (t[i] == '0' && (t.size() > i + 1 || i == 1)) return false;
  // Ten digits are enough for the int32_t range and keep the int64_t sum far from overflow, as it
  // is at most 9999999999.
  if (t.size() - i > 10) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  if (t[0] == '-') v = -v;
  // Tested after the sign is applied, so "-2147483648" is accepted and "2147483648" is not.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Out = static_cast<int32_t>(v);
  return true;
}

// Copies Text into a block that the entry will own. It comes from NwMemoryRoutines because
// ClearValue frees it there. Text after a NUL is dropped, and empty text gives nullptr, which the
// readers of StrValue take as "".
char* NewStrBlock(const std::string& Text) {
  const size_t n = std::strlen(Text.c_str());  // up to the first NUL
  if (n == 0) return nullptr;
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, n + 1);
  std::memcpy(block, Text.data(), n);
  static_cast<char*>(block)[n] = '\0';
  return static_cast<char*>(block);
}

// ClearValue has to come first: it frees the old value but also resets ValueType to ivtUnknown, so
// the new type is set last.
void SetStrValue(TNwIniEntry* Entry, const std::string& Text) {
  Entry->ClearValue();
  Entry->StrValue = NewStrBlock(Text);
  Entry->ValueType = ivtString;
}

// Leaves the entry with an empty list of its own, which ClearValue deletes later. Callers add the
// items afterwards.
void MakeMultiString(TNwIniEntry* Entry) {
  Entry->ClearValue();
  Entry->Lines = new TStringList;
  Entry->ValueType = ivtMultiString;
}

// For text handed to the program, with the decimal separator in force. The text writer calls
// DoubleToText directly, so the file keeps the point whatever the separator is.
std::string FloatText(double Value) {
  std::string text = DoubleToText(Value);
  if (DecimalSeparator != '.') ReplaceFirst(text, ".", std::string(1, DecimalSeparator));
  return text;
}

// Collects the output of the writers and passes it on in large pieces. The text writer
// does not check its byte counts, so a short write is remembered here and reported by
// Flush; once it failed, Write returns 0 so that exact writes raise at once.
class TSaveBuffer : public TStream {
public:
  // Target must outlive the buffer. There is no destructor that passes on the remainder, so output
  // is complete only after Flush.
  explicit TSaveBuffer(TStream& Target) : Target_(Target) {}
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override {
    if (Failed_ || Count <= 0) return 0;
    Buffer_.append(static_cast<const char*>(Buffer), static_cast<size_t>(Count));
    Written_ += Count;
    if (Buffer_.size() >= kChunk) Pass();
    return Failed_ ? 0 : Count;
  }
  // Only a zero offset is answered, whatever the origin, with the number of bytes accepted so far;
  // real seeking would not fit data that has already been passed on.
  int64_t Seek(int64_t Offset, TSeekOrigin) override { return Offset == 0 ? Written_ : -1; }
  int64_t Size() override { return Written_; }
  // Passes on what is left and turns a failure of this or any earlier piece into an exception.
  // WriteSettings relies on it to notice a full disk.
  void Flush() {
    Pass();
    if (Failed_) throw EWriteError();
  }

private:
  static constexpr size_t kChunk = 64 * 1024;
  void Pass() {
    if (Failed_ || Buffer_.empty()) return;
    const int32_t n = static_cast<int32_t>(Buffer_.size());
    if (Target_.Write(Buffer_.data(), n) != n) Failed_ = true;
    // The piece is dropped after a failure too, since Failed_ keeps anything further from being
    // written.
    Buffer_.clear();
  }
  TStream& Target_;
  std::string Buffer_;
  int64_t Written_ = 0;
  bool Failed_ = false;
};

// Writes the low byte first on any machine, as TRecordReader::Int32 expects: 258 becomes 02 01 00
// 00.
void WriteInt32(TStream& S, int32_t V) {
  const uint32_t u = static_cast<uint32_t>(V);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                        static_cast<uint8_t>(u >> 24)};
  S.WriteBuffer(b, 4);
}

void WriteByte(TStream& S, uint8_t B) { S.WriteBuffer(&B, 1); }

// Reads the records of the binary file. Every length is checked against what is left
// before anything is allocated, so a damaged file gives EReadError, never a huge block.
class TRecordReader {
public:
  // Pos_ follows the stream's position, so each read must go through this class; reading S
  // directly in between would make the length checks wrong.
  explicit TRecordReader(TStream& S) : S_(S), Pos_(S.Position()), End_(S.Size()) {
    // A stream that gives no usable position or size counts as empty, and AtEnd is true at once.
    if (Pos_ < 0 || End_ < Pos_) Pos_ = End_ = 0;
  }
  bool AtEnd() const { return Pos_ >= End_; }
  int64_t Remaining() const { return End_ - Pos_; }
  void Read(void* Buffer, int64_t Count) {
    // The comparison with Remaining comes before the narrowing cast below.
    if (Count < 0 || Count > Remaining()) throw EReadError();
    S_.ReadBuffer(Buffer, static_cast<int32_t>(Count));
    Pos_ += Count;
  }
  uint8_t Byte() {
    uint8_t b = 0;
    Read(&b, 1);
    return b;
  }
  int32_t Int32() {
    uint8_t b[4];
    Read(b, 4);
    // The bytes are widened to unsigned before the shift, because moving a high bit into the sign
    // of an int is not what is wanted here.
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  // A string record; Limit bounds its total size (length field included) further.
  std::string Record(int64_t Limit = INT64_MAX) {
    // The length field alone takes four bytes, so a smaller limit cannot hold a record.
    if (Limit < 4) throw EReadError();
    const int32_t n = Int32();
    // The length is checked before the string is allocated. The sum is made in 64 bits, as n + 4
    // could overflow an int32_t.
    if (n < 0 || n > Remaining() || int64_t(n) + 4 > Limit) throw EReadError();
    std::string text(static_cast<size_t>(n), '\0');
    if (n > 0) Read(&text[0], n);
    return text;
  }
  void Skip(int64_t Count) {
    if (Count < 0 || Count > Remaining()) throw EReadError();
    if (Count == 0) return;
    // Seek has to report exactly the expected position; otherwise Pos_ and the stream would drift
    // apart and later records be read from the wrong place.
    if (S_.Seek(Count, TSeekOrigin::soCurrent) != Pos_ + Count) throw EReadError();
    Pos_ += Count;
  }

private:
  TStream& S_;
  int64_t Pos_;
  int64_t End_;
};

// Everything from the stream's position to its end.
std::string ReadRest(TStream& S) {
  // The known size allows a single allocation and a single read; the loop below then picks up
  // whatever still follows.
  const int64_t rest = S.Remaining();
  // Read counts are int32_t, so a larger rest is refused instead of being cut.
  if (rest > INT32_MAX) throw EReadError();
  std::string bytes;
  if (rest > 0) {
    bytes.resize(static_cast<size_t>(rest));
    S.ReadBuffer(&bytes[0], static_cast<int32_t>(rest));
  }
  // Streams without a size (pipes, devices) report 0: read on until nothing comes.
  char chunk[65536];
  for (int32_t n; (n = S.Read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  return bytes;
}

// Visits Key and the keys below it in depth-first pre-order (a key before its subkeys,
// siblings in list order), with the key path of each. No recursion: a file can nest keys
// deeper than the stack would take.
template <typename F>
void ForEachKey(TNwIniEntry* Key, const std::string& KeyPath, char Delimiter, F Visit) {
  struct TPending {
    TNwIniEntry* Key;
    std::string Path;
  };
  // The stack holds keys still to be visited with their finished paths, so its size grows with the
  // number of waiting siblings and the call stack stays flat.
  std::vector<TPending> pending{{Key, KeyPath}};
  while (!pending.empty()) {
    // Taken out by move before the pop, because push_back below can move the vector's storage and
    // a reference into it would dangle.
    TPending k = std::move(pending.back());
    pending.pop_back();
    Visit(k.Path, k.Key);
    // Pushed last to first, so that the first subkey is visited next.
    for (int32_t i = k.Key->Children.Count() - 1; i >= 0; --i) {
      auto* c = static_cast<TNwIniEntry*>(k.Key->Children.List()[i]);
      // An empty path adds no delimiter: from the root with path "" come "A" and then, with '/' as
      // delimiter, "A/B". Entries that are plain values are left to Visit.
      if (c && c->IsKey) pending.push_back({c, k.Path.empty() ? c->Name : k.Path + Delimiter + c->Name});
    }
  }
}

}  // namespace

// Must trim and upper-case exactly as NormalisedEquals does. Otherwise a name would be filed under
// one form and compared in another, and FindChild would miss it.
std::string NormaliseIniName(const std::string& Name) {
  std::string key = Trim(Name);
  for (char& c : key) c = UpperAscii(c);
  return key;
}

// ---- TNwIniEntry ---------------------------------------------------------------------

TNwIniEntry::TNwIniEntry() {
  // The tree owns its entries, and this handler is where a child leaving the list is freed. Item
  // is set to null first, so the list keeps no pointer to the deleted entry.
  Children.SetOnDelete([this](TNwList*, TNwListItem& Item) {
    auto* child = dynamic_cast<TNwIniEntry*>(Item);
    if (!child) return;
    Item = nullptr;
    ChildLeaving(child);
  });
}

TNwIniEntry::~TNwIniEntry() {
  // The members after Children go first; the list must not call back into them.
  if (Children.Count() > 0) DestroySubtree();
  // The handler captures this and reaches Index_ through ChildLeaving, so it is detached before
  // the members are destroyed.
  Children.SetOnDelete(nullptr);
  ClearValue();
}

// Frees everything below this entry with a list of its own instead of nested destructors, so depth
// costs heap and not call stack. Each entry gives its children to pending before it is deleted.
void TNwIniEntry::DestroySubtree() {
  std::vector<TNwIniEntry*> pending;
  auto take = [&pending](TNwIniEntry* e) {
    for (int32_t i = e->Children.Count() - 1; i >= 0; --i)
      if (auto* c = dynamic_cast<TNwIniEntry*>(e->Children.List()[i])) pending.push_back(c);
    e->Children.SetCount(0);  // drops the items without notification
    // The index points at entries that are about to be deleted, so it goes together with the list.
    e->Index_.reset();
  };
  take(this);
  while (!pending.empty()) {
    TNwIniEntry* e = pending.back();
    pending.pop_back();
    take(e);
    delete e;  // has no children left, so this does not recurse
  }
}

void TNwIniEntry::ChildLeaving(TNwIniEntry* Child) {
  // Has to happen while Child still exists: the index is searched by its NameHash, and an element
  // left behind would point at freed memory.
  UnindexChild(Child);
  Child->ClearValue();
  delete Child;
}

void TNwIniEntry::IndexChild(TNwIniEntry* Child) const {
  // Without an index there is nothing to do, since FindChild builds it from the whole list when it
  // is first needed.
  if (Index_) Index_->emplace(Child->NameHash, Child);
}

// Looks under the current NameHash, so it must run before the hash changes. Several children can
// share a hash, hence the comparison by pointer.
void TNwIniEntry::UnindexChild(TNwIniEntry* Child) const {
  if (!Index_) return;
  auto range = Index_->equal_range(Child->NameHash);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == Child) {
      Index_->erase(it);
      return;
    }
}

// Finds the child of that name, be it a key or a value, without regard to case or outer blanks.
// Where names occur twice the earliest added child wins, with and without the index.
TNwIniEntry* TNwIniEntry::FindChild(const std::string& Name) const {
  const std::string key = NormaliseIniName(Name);
  const uint32_t h = StringCrc32(key);
  const int32_t count = Children.Count();
  // Built on the first lookup in a long list; from then on SetName, SetParent and ChildLeaving
  // keep it up to date.
  if (!Index_ && count >= kIndexThreshold) {
    Index_.reset(new std::unordered_multimap<uint32_t, TNwIniEntry*>);
    Index_->reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i)
      if (auto* c = dynamic_cast<TNwIniEntry*>(Children.List()[i])) IndexChild(c);
  }
  if (Index_) {
    TNwIniEntry* best = nullptr;
    auto range = Index_->equal_range(h);
    for (auto it = range.first; it != range.second; ++it) {
      TNwIniEntry* c = it->second;
      // An unordered_multimap promises no useful order among equal hashes. The smallest Seq_
      // therefore picks the child that the plain scan below would have met first.
      if ((!best || c->Seq_ < best->Seq_) && NormalisedEquals(c->Name, key)) best = c;
    }
    return best;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto* c = static_cast<TNwIniEntry*>(Children.List()[i]);
    // The hash comparison spares the string comparison for nearly all names that differ; the names
    // are still compared, because different names can share a hash.
    if (c && c->NameHash == h && NormalisedEquals(c->Name, key)) return c;
  }
  return nullptr;
}

void TNwIniEntry::SetName(const std::string& AName) {
  // The order counts: the entry leaves the index under its old hash, changes, and returns under
  // the new one. For an entry without a parent both index steps are skipped.
  if (Parent) Parent->UnindexChild(this);
  Name = AName;
  NameHash = StringCrc32(NormaliseIniName(AName));
  if (Parent) Parent->IndexChild(this);
}

// Appends the entry to AParent and makes AParent its owner. It does not take the entry out of
// another list, so it is meant for an entry that has no parent yet.
void TNwIniEntry::SetParent(TNwIniEntry* AParent) {
  Parent = AParent;
  if (!AParent) return;
  // The numbers only rise and entries are added at the end, so the list is sorted by Seq_.
  // ChildPosition's binary search and FindChild's choice depend on this; inserting or sorting
  // children would break both.
  Seq_ = AParent->NextChildSeq_++;
  AParent->Children.Add(this);
  AParent->IndexChild(this);
}

// Binary search by Seq_, which may have gaps after deletions. With 0, 3, 5, 9 and Child at 5, mid
// = 1 holds 3, so lo becomes 2 and the next mid, 2, is the child.
int32_t TNwIniEntry::ChildPosition(TNwIniEntry* Child) const {
  int32_t lo = 0, hi = Children.Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    auto* c = static_cast<TNwIniEntry*>(Children.List()[mid]);
    if (!c) break;  // a slot emptied by hand: fall back to the plain search
    if (c == Child) return mid;
    if (c->Seq_ < Child->Seq_) lo = mid + 1;
    else hi = mid - 1;
  }
  return Children.IndexOf(Child);
}

// Frees Child as well, through the list's delete handler, so the pointer must not be used
// afterwards. A child that is not in the list is ignored.
void TNwIniEntry::RemoveChild(TNwIniEntry* Child) {
  const int32_t pos = ChildPosition(Child);
  if (pos >= 0) Children.Delete(pos);
}

// Frees whatever value the entry owns and makes it an entry without a value; Name, IsKey and
// Children stay. Since the pointers are reset, a second call does no harm, as when ChildLeaving
// clears an entry that its destructor clears again.
void TNwIniEntry::ClearValue() {
  if (StrValue) NwMemoryRoutines.MemFree(StrValue);
  if (BinData) NwMemoryRoutines.MemFree(BinData);
  delete Lines;
  StrValue = nullptr;
  BinData = nullptr;
  BinSize = 0;
  Lines = nullptr;
  BoolValue = 0;
  IntValue = 0;
  FloatValue = 0.0;
  ValueType = ivtUnknown;
}

// ---- TNwIniFile: lifecycle and properties --------------------------------------------

TNwIniFile::TNwIniFile(TComponent* AOwner) : TComponent(AOwner), Root_(new TNwIniEntry) {
  // At the root, CurrentKey_ is the delimiter alone; any deeper path starts with the delimiter and
  // does not end with one. OpenKey and the path helpers count on this form.
  CurrentEntry_ = Root_.get();
  CurrentKey_ = std::string(1, Delimiter_);
}

TNwIniFile::~TNwIniFile() {
  // Changes held back by LazyWrite_ are written now, while the tree still exists. An exception
  // must not leave a destructor, so a failed save goes unreported here.
  if (LazyWrite_ && Modified_) {
    try {
      Save();
    } catch (...) {
    }
  }
  // Moved to the root first, so that CurrentEntry_ does not point at an entry freed by the next
  // line.
  CurrentEntry_ = Root_.get();
  Root_->Children.Clear();
  Root_.reset();
  if (UseRegistry_) {
    try {
      RegSwitchOff();
    } catch (...) {
    }
  }
}

void TNwIniFile::Loaded() {
  TComponent::Loaded();
  // Loads the file named by Path_ once the component has been set up. A missing or unreadable file
  // raises nothing here; the tree then holds what was read up to that point.
  if (Path_.empty() || UseRegistry_) return;
  try {
    Load();
  } catch (...) {
  }
}

void TNwIniFile::SetDelimiter(char Value) {
  if (Value == Delimiter_) return;
  if (UseRegistry_) {
    // Registry paths are separated by a backslash, so no other delimiter can be accepted.
    if (Value != '\\') throw ENwIniError("Changing delimiter is not available when using registry.");
    Delimiter_ = Value;
    return;
  }
  Delimiter_ = Value;
  // The root's key text is the delimiter itself and has to follow the change.
  if (CurrentEntry_ == Root_.get()) CurrentKey_ = std::string(1, Delimiter_);
  // Section headers spell paths with the delimiter, so the file is rewritten to match the new one.
  if (!LazyWrite_) Save();
}

void TNwIniFile::SetLazyWrite(bool Value) {
  if (Value == LazyWrite_) return;
  LazyWrite_ = Value;
  if (Registry_) RegSetLazyWrite();
}

// Without the registry this only stores the name: nothing is loaded from the new path or saved to
// the old one.
void TNwIniFile::SetPath(const std::string& Value) {
  if (Value == Path_) return;
  if (UseRegistry_) RegSetPath(Value);
  else Path_ = Value;
}

namespace {
struct TRegRootRow {
  TRegRootType Type;
  uintptr_t Handle;
};
// The predefined root handles of the Windows registry. RegRoot searches the table by handle and
// SetRegRoot by type.
constexpr TRegRootRow kRegRoots[] = {
    {rrtHKEY_CLASSES_ROOT, 0x80000000u}, {rrtHKEY_CURRENT_USER, 0x80000001u},
    {rrtHKEY_LOCAL_MACHINE, 0x80000002u}, {rrtHKEY_USERS, 0x80000003u},
    {rrtHKEY_CURRENT_CONFIG, 0x80000005u},
};
}  // namespace

TRegRootType TNwIniFile::RegRoot() const {
  for (const TRegRootRow& r : kRegRoots)
    if (r.Handle == RootKey_) return r.Type;
  // A handle outside the table is reported as the current user's root.
  return rrtHKEY_CURRENT_USER;
}

void TNwIniFile::SetRegRoot(TRegRootType Value) {
  if (Value == RegRoot()) return;
  for (const TRegRootRow& r : kRegRoots)
    if (r.Type == Value) RootKey_ = r.Handle;
  if (Registry_) RegSetRoot();
}

void TNwIniFile::SetUseRegistry(bool Value) {
  if (Value == UseRegistry_) return;
  if (Value) RegSwitchOn();
  else RegSwitchOff();
}

void TNwIniFile::SetSimple(bool Value) {
  if (Value == Simple_ || UseRegistry_) return;
  // The tree is converted by a round trip: it is saved to a temporary file in the old mode and
  // loaded from there in the new one.
  const std::string temp = MakeTempFileName(std::string());
  const std::string savedPath = Path_;
  const char savedDelimiter = Delimiter_;
  // A failed conversion must not leave Path on the temporary file (later saves would go
  // there) nor the NUL delimiter in place, not even as the root's key text a failed Load
  // leaves behind.
  TFinally restore([&] {
    Path_ = savedPath;
    Delimiter_ = savedDelimiter;
    if (CurrentEntry_ == Root_.get()) CurrentKey_ = std::string(1, Delimiter_);
    DeleteFileNamed(temp);
  });
  // Save and Load work on Path_, so it points at the temporary file until the guard above puts the
  // real path back.
  Path_ = temp;
  Save();
  // Switched between Save and Load, because the writer and OpenKey both behave differently under
  // Simple_. With '/' as delimiter, key A with subkey B is written as [A] and [A/B]; simple mode
  // reads these as two children of the root named "A" and "A/B".
  Simple_ = Value;
  if (Value) Delimiter_ = '\0';  // section names are taken whole as one key name
  Load();
  // Needed before the next lines, which build the root's key text from the delimiter.
  Delimiter_ = savedDelimiter;
  CurrentEntry_ = Root_.get();
  CurrentKey_ = std::string(1, Delimiter_);
  // The tree now has another shape than the file on disk.
  Modified_ = true;
}

void TNwIniFile::DoBeforeSave() {
  if (OnBeforeSave) OnBeforeSave(this);
}
void TNwIniFile::DoAfterLoad() {
  if (OnAfterLoad) OnAfterLoad(this);
}
void TNwIniFile::DoBeforeLoad() {
  if (OnBeforeLoad) OnBeforeLoad(this);
}
void TNwIniFile::DoAfterSave() {
  if (OnAfterSave) OnAfterSave(this);
}

// ---- keys ------------------------------------------------------------------------------

bool TNwIniFile::OpenKey(const std::string& Key, bool CanCreate) {
  if (UseRegistry_) return RegOpenStoreKey(Key, CanCreate);
  // An empty key means the current one, so callers can pass an empty string for "here".
  if (Key.empty() || SameTextAscii(Key, CurrentKey_)) return true;
  if (Simple_) return OpenSimpleKey(Key, CanCreate);

  const std::string delim(1, Delimiter_);
  TNwIniEntry* start = CurrentEntry_;
  size_t pos = 0;
  // A leading delimiter makes the path absolute and starts at the root; any other path continues
  // from the current key.
  if (Key[0] == Delimiter_) {
    start = CurrentEntry_ = Root_.get();
    CurrentKey_ = delim;
    pos = 1;
  } else if (CurrentKey_ != delim) {
    // CurrentKey_ ends with a delimiter while components are appended; the root's text already
    // does.
    CurrentKey_ += Delimiter_;
  }
  size_t end = Key.size();
  if (pos == end) return true;
  // One delimiter at the end is ignored. "/A/B/" has pos = 1 and end = 4, giving the components
  // "A" and "B" and finally the text "/A/B".
  if (Key[end - 1] == Delimiter_) --end;

  bool ok = true;
  while (pos < end) {
    size_t d = Key.find(Delimiter_, pos);
    if (d == std::string::npos || d > end) d = end;
    const std::string component = Key.substr(pos, d - pos);
    pos = d < end ? d + 1 : end;
    // A doubled delimiter, as in "A//B", makes the call fail. Components before it have been
    // opened, and created if allowed.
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
      child = new TNwIniEntry;
      child->IsKey = true;
      child->SetName(component);
      child->SetParent(CurrentEntry_);
      Modified_ = true;
    } else if (!child->IsKey) {
      if (!CanCreate) {
        ok = false;
        break;
      }
      // An existing value can become a key as well: it keeps its value and may now have children.
      child->IsKey = true;
      Modified_ = true;
    }
    // Text and entry advance together, so a failure leaves the current key at the last component
    // that was found. Callers that need the old position save CurrentKey_ and open it again.
    CurrentKey_ += component;
    CurrentKey_ += Delimiter_;
    CurrentEntry_ = start = child;
  }
  // Restores the form without a delimiter at the end, except for the root.
  if (CurrentKey_.size() > 1 && CurrentKey_.back() == Delimiter_) CurrentKey_.pop_back();
  return ok;
}

bool TNwIniFile::OpenSimpleKey(const std::string& Key, bool CanCreate) {
  TNwIniEntry* root = Root_.get();
  CurrentEntry_ = root;
  CurrentKey_ = std::string(1, Delimiter_);
  // In simple mode the key is one name below the root. One leading delimiter is dropped and any
  // others belong to the name, so "/A/B" and "A/B" both mean the child "A/B".
  const std::string rest = Key[0] == Delimiter_ ? Key.substr(1) : Key;
  if (rest.empty()) return true;
  TNwIniEntry* child = root->FindChild(rest);
  if (!child || !child->IsKey) {
    if (!CanCreate) return false;
    if (!child) {
      child = new TNwIniEntry;
      child->SetName(rest);
      child->SetParent(root);
    }
    child->IsKey = true;
    Modified_ = true;
  }
  CurrentEntry_ = child;
  CurrentKey_ += rest;
  return true;
}

bool TNwIniFile::KeyExists(const std::string& Key) {
  if (UseRegistry_) return RegKeyExists(Key);
  // The saved text begins with the delimiter, so opening it later finds the same key from wherever
  // the test ended.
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
    // An empty ValueName asks for the key's own entry, and the root gives nullptr for it. With a
    // name, the result may be a value or a subkey. The tree keeps ownership of the entry.
    if (!ValueName.empty()) entry = CurrentEntry_->FindChild(ValueName);
    else if (CurrentEntry_ != Root_.get()) entry = CurrentEntry_;
  }
  OpenKey(saved, false);
  return entry;
}

bool TNwIniFile::EnumChildren(const std::string& Key, TStringList& List, bool Keys) {
  const std::string saved = CurrentKey_;
  // Opened with creation allowed, so listing a key that does not exist adds it and sets Modified_.
  const bool ok = OpenKey(Key, true);
  if (ok) {
    // Cleared only once the key is open, so after a failure the caller's list is unchanged.
    List.Clear();
    for (int32_t i = 0; i < CurrentEntry_->Children.Count(); ++i) {
      auto* c = static_cast<TNwIniEntry*>(CurrentEntry_->Children.List()[i]);
      // An entry that is both a key and a value is listed among the keys alone.
      if (c && c->IsKey == Keys) List.Add(c->Name);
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
  // Climbs from the current key to the root; meeting Entry on the way means the current key lies
  // in its subtree, and levels counts the steps.
  TNwIniEntry* e = CurrentEntry_;
  while (e && e != Entry) {
    e = e->Parent;
    ++levels;
  }
  if (!e) return;
  TNwIniEntry* target = Entry;
  if (IncludingEntry) {
    target = Entry->Parent;
    ++levels;
  }
  // With no levels to leave, the current key is Entry itself and may stay. The root has no parent
  // to move to.
  if (levels == 0 || !target) return;
  CurrentEntry_ = target;
  // Set directly, without cutting the text: in simple mode a name may contain the delimiter, and
  // cutting there would stop inside the name.
  if (target == Root_.get()) {
    CurrentKey_ = std::string(1, Delimiter_);
    return;
  }
  // Takes one component off per level. Deleting "/A/B" with "/A/B/C" current gives levels = 2, and
  // the text shrinks to "/A/B" and then "/A", which matches target.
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
  if (!entry || !entry->IsKey) return false;
  // The current key may lie inside what is cleared; it must not point at freed entries.
  LeaveSubtree(entry, false);
  // Removes the subkeys and values below the entry; the key itself and a value of its own remain.
  entry->Children.Clear();
  if (!LazyWrite_) Save();
  Modified_ = true;
  return true;
}

bool TNwIniFile::Delete(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) return RegDelete(Key, ValueName);
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  // The root has no parent and cannot be deleted. With an empty ValueName the entry is the key
  // itself, which goes with its whole subtree.
  if (!entry || !entry->Parent) return false;
  // Must come before RemoveChild, which frees the entry that the current key may lie in.
  LeaveSubtree(entry, true);
  entry->Parent->RemoveChild(entry);
  Modified_ = true;
  return true;
}

bool TNwIniFile::RenameKey(const std::string& Key, const std::string& NewName) {
  if (UseRegistry_) throw ENwIniError("Key can not be renamed when using registry.");
  TNwIniEntry* entry = GetValueEntry(Key, std::string());
  if (!entry) return false;
  const size_t p = Key.rfind(Delimiter_);
  // The new name is put beside the old one for the test below: "/A/B" and "C" give "/A/C", and a
  // plain "B" gives "C". As lookups ignore case, a change of case alone finds the key itself and
  // is refused.
  const std::string sibling = p == std::string::npos ? NewName : Key.substr(0, p + 1) + NewName;
  if (KeyExists(sibling)) return false;
  // A name containing the delimiter would be split by OpenKey and could not be reached by path.
  if (NewName.find(Delimiter_) != std::string::npos) return false;
  entry->SetName(NewName);
  Modified_ = true;
  return true;
}

bool TNwIniFile::RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) {
  if (UseRegistry_) return RegRenameValue(Key, ValueName, NewName);
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry) return false;
  // Subkeys and values share one set of names, so a subkey called NewName blocks the renaming too.
  if (GetValueEntry(Key, NewName)) return false;
  if (NewName.find(Delimiter_) != std::string::npos) return false;
  entry->SetName(NewName);
  Modified_ = true;
  return true;
}

std::string TNwIniFile::FullKeyPath(const std::string& Key) const {
  const std::string delim(1, Delimiter_);
  std::string t = Key;
  // A path without a leading delimiter is relative: "B/" under the current key "/A" becomes
  // "/A/B". The root itself ends up as an empty string.
  if (t.empty() || t[0] != Delimiter_) t = (CurrentKey_ == delim ? delim : CurrentKey_ + delim) + t;
  if (!t.empty() && t.back() == Delimiter_) t.pop_back();
  return t;
}

std::string TNwIniFile::ExtractKeyName(const std::string& Key) const {
  const std::string t = FullKeyPath(Key);
  const int32_t p = LastPos(std::string(1, Delimiter_), t);
  // The position counts from 1, so it is also the index just behind the delimiter: in "/A/B" it is
  // 3, and the name is "B".
  return p > 0 ? t.substr(static_cast<size_t>(p)) : t;
}

std::string TNwIniFile::ExtractParentKey(const std::string& Key) const {
  const std::string t = FullKeyPath(Key);
  const int32_t p = LastPos(std::string(1, Delimiter_), t);
  // For "/A/B" the position 3 leaves "/A". For "/A" it is 1, and the parent is the root, spelled
  // as the delimiter alone.
  return p > 1 ? t.substr(0, static_cast<size_t>(p - 1)) : std::string(1, Delimiter_);
}

// ---- typed values ----------------------------------------------------------------------

TNwIniEntry* TNwIniFile::CreateValue(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) throw ENwIniError("CreateValue method is not available when using registry.");
  const std::string saved = CurrentKey_;
  TNwIniEntry* entry = nullptr;
  // Missing keys on the way are created. A path that cannot be opened, such as one with an empty
  // component, gives nullptr.
  if (OpenKey(Key, true)) {
    if (!ValueName.empty()) entry = CurrentEntry_->FindChild(ValueName);
    else if (CurrentEntry_ != Root_.get()) entry = CurrentEntry_;
    if (entry) {
      // An existing entry is reused and keeps its place in the list, its name and its children.
      // Its type is now ivtUnknown, which the writers skip, so the caller has to set a type.
      entry->ClearValue();
    } else {
      entry = new TNwIniEntry;
      entry->SetName(ValueName);
      entry->SetParent(CurrentEntry_);
    }
    Modified_ = true;
  }
  OpenKey(saved, false);
  return entry;
}

void TNwIniFile::SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType) {
  if (UseRegistry_) throw ENwIniError("SetValueType method is not available when using registry.");
  TNwIniEntry* entry = CreateValue(Key, ValueName);
  if (entry) {
    entry->ClearValue();
    // A multi-string is the one type given an object here; the other types start from the zeros
    // and null pointers that ClearValue left.
    if (NewType == ivtMultiString) entry->Lines = new TStringList;
    entry->ValueType = NewType;
  }
  Modified_ = true;
}

bool TNwIniFile::ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                             int32_t& Value) {
  if (UseRegistry_) return RegReadInteger(Key, ValueName, Default, Value);
  // Set first, so that each failing path below leaves the default in Value.
  Value = Default;
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry) return false;
  switch (entry->ValueType) {
    case ivtBoolean:
      Value = entry->BoolValue;
      return true;
    case ivtInteger:
      Value = entry->IntValue;
      return true;
    case ivtFloat: {
      // Halves go to the even neighbour; the low 32 bits of the rounded number are kept
      // (fmod is exact, and unlike a cast it is defined for every finite size).
      if (!std::isfinite(entry->FloatValue)) return false;
      // 2.5 becomes 2 and 3.5 becomes 4. 4294967297.0 leaves 1. -1.0 is lifted to 4294967295,
      // which the casts turn back into -1.
      double low = std::fmod(std::nearbyint(entry->FloatValue), 4294967296.0);
      if (low < 0) low += 4294967296.0;
      Value = static_cast<int32_t>(static_cast<uint32_t>(low));
      return true;
    }
    case ivtString: {
      // Parsed into a variable of its own, so text that is no number does not disturb the default
      // in Value.
      int32_t v = 0;
      if (!ParseIntegerText(entry->StrValue ? entry->StrValue : "", v)) return false;
      Value = v;
      return true;
    }
    default:
      return false;
  }
}

bool TNwIniFile::ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                            std::string& Value) {
  if (UseRegistry_) return RegReadString(Key, ValueName, Default, Value);
  Value = Default;
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  if (!entry) return false;
  // Each known type has a text form, so the default is returned only for a missing entry or one
  // without a value.
  switch (entry->ValueType) {
    case ivtMultiString:
      Value = entry->Lines ? entry->Lines->Text() : std::string();
      return true;
    case ivtString:
      Value = entry->StrValue ? entry->StrValue : "";
      return true;
    case ivtInteger:
      Value = std::to_string(entry->IntValue);
      return true;
    case ivtFloat:
      Value = FloatText(entry->FloatValue);
      return true;
    case ivtBoolean:
      Value = entry->BoolValue ? "true" : "false";
      return true;
    case ivtBinary:
      Value = DataToHexText(entry->BinData, entry->BinSize);
      return true;
    default:
      return false;
  }
}

bool TNwIniFile::WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) {
  if (UseRegistry_) return RegWriteInteger(Key, ValueName, Value);
  const std::string saved = CurrentKey_;
  bool ok = false;
  if (OpenKey(Key, true)) {
    // The key is already open, so the empty path means "here". OpenKey cannot fail for it, which
    // is why the result is used unchecked.
    TNwIniEntry* entry = CreateValue(std::string(), ValueName);
    entry->ValueType = ivtInteger;
    entry->IntValue = Value;
    ok = true;
    Modified_ = true;
    if (!LazyWrite_) Save();  // an error leaves the current key at Key
  }
  OpenKey(saved, false);
  return ok;
}

bool TNwIniFile::WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) {
  if (UseRegistry_) return RegWriteString(Key, ValueName, Value);
  const std::string saved = CurrentKey_;
  bool ok = false;
  if (OpenKey(Key, true)) {
    TNwIniEntry* entry = CreateValue(std::string(), ValueName);
    SetStrValue(entry, Value);
    ok = true;
    // Set before Save, which resets it on success; after a failed save the change is still marked
    // as unsaved.
    Modified_ = true;
    if (!LazyWrite_) Save();
  }
  OpenKey(saved, false);
  return ok;
}

TIniValueType TNwIniFile::ValueTypeOf(const std::string& Key, const std::string& ValueName) {
  if (UseRegistry_) return RegValueTypeOf(Key, ValueName);
  TNwIniEntry* entry = GetValueEntry(Key, ValueName);
  // A missing entry and a key without a value of its own give the same answer, ivtUnknown.
  return entry ? entry->ValueType : ivtUnknown;
}

// ---- loading and saving ----------------------------------------------------------------

void TNwIniFile::ClearTree() {
  // The current key leaves the subtree before it is freed.
  CurrentEntry_ = Root_.get();
  Root_->Children.Clear();
  CurrentKey_ = std::string(1, Delimiter_);
}

void TNwIniFile::FinishLoad() {
  CurrentEntry_ = Root_.get();
  CurrentKey_ = std::string(1, Delimiter_);
  // Keys created while reading are no change to save; after a failed read a save would
  // even overwrite the file with the part that was read.
  Modified_ = false;
}

bool TNwIniFile::Load() {
  if (UseRegistry_) return false;
  DoBeforeLoad();
  // Runs on success and on an exception alike, so OnAfterLoad follows OnBeforeLoad even when the
  // file cannot be opened.
  TFinally after([this] {
    FinishLoad();
    DoAfterLoad();
  });
  // Emptied before the file is opened, so a missing file leaves an empty tree and not the old
  // settings.
  ClearTree();
  TFileStream file(Path_, fmOpenRead | fmShareDenyWrite);
  // One read of the whole file: the readers then work on memory, not on system calls.
  TMemoryStream bytes(ReadRest(file));
  ReadSettings(bytes);
  return true;
}

bool TNwIniFile::LoadFromStream(TStream& Stream) {
  // Reads from the stream's present position and, unlike Load, raises no load events.
  TFinally after([this] { FinishLoad(); });
  ClearTree();
  ReadSettings(Stream);
  return true;
}

void TNwIniFile::ReadSettings(TStream& Stream) {
  if (BinaryMode_) {
    ReadBinaryStream(Stream);
    return;
  }
  std::string text = ReadRest(Stream);
  const size_t nul = text.find('\0');
  // Text mode ends at the first NUL; what follows it is ignored.
  if (nul != std::string::npos) text.resize(nul);
  TStringList lines;
  lines.SetText(text);
  // Gives the raw text back before parsing, as the lines hold their own copy and a large file
  // would otherwise take its space twice.
  text = std::string();
  ReadTextLines(lines);
}

bool TNwIniFile::Save() {
  DoBeforeSave();
  // Both save events are raised even when nothing is written because the registry is in use or no
  // path is set.
  TFinally after([this] { DoAfterSave(); });
  if (UseRegistry_ || Path_.empty()) return false;
  WriteSettingsFile();
  // Reached only if writing raised nothing, so a failed save keeps the tree marked as changed.
  Modified_ = false;
  return true;
}

// Writes a copy elsewhere: Modified_ stays as it is and no save events are raised.
void TNwIniFile::SaveToStream(TStream& Stream) { WriteSettings(Stream); }

void TNwIniFile::WriteSettings(TStream& Stream) {
  TSaveBuffer out(Stream);
  if (BinaryMode_) {
    WriteBinaryKey(out, std::string(), Root_.get());
  } else {
    // The comment mark in front lets the reader skip this line when the file is loaded again.
    if (!WarningMessage_.empty()) WriteTextLine(out, Comment_ + WarningMessage_);
    WriteTextKey(out, std::string(), Root_.get());
  }
  // Without this the last piece, below the buffer's chunk size, would never reach Stream and a
  // short write would go unnoticed.
  out.Flush();
}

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
      try {
        writeTo(*file);
      } catch (...) {
        // The file is closed before it is deleted, and the old settings file has not been touched
        // at this point.
        file.reset();
        DeleteFileNamed(temp);
        throw;
      }
      // The new file must be closed before it can take the old one's place.
      file.reset();
      if (ReplaceFileWith(Path_, temp)) return;
      // The replacement was refused, so the temporary file is removed and the old file is
      // rewritten in place below.
      DeleteFileNamed(temp);
    }
  }
  TFileStream file(Path_, fmCreate);
  writeTo(file);
}

void TNwIniFile::WriteTextKey(TStream& File, const std::string& KeyPath, TNwIniEntry* Key) {
  ForEachKey(Key, KeyPath, Delimiter_,
             [&](const std::string& Path, TNwIniEntry* K) { WriteTextValues(File, Path, K); });
}

void TNwIniFile::WriteTextValues(TStream& File, const std::string& KeyPath, TNwIniEntry* Key) {
  // The root has an empty path and gets no header. It is visited first, so its values stand before
  // the first section, where the reader assigns them to the root.
  if (!KeyPath.empty()) {
    WriteTextLine(File, std::string());
    WriteTextLine(File, "[" + KeyPath + "]");
  }
  const int32_t count = Key->Children.Count();
  for (int32_t i = 0; i < count; ++i) {
    auto* c = static_cast<TNwIniEntry*>(Key->Children.List()[i]);
    // A pure key has the type ivtUnknown and appears through its own section; a key that also has
    // a value gets a line here as well.
    if (!c || c->ValueType == ivtUnknown) continue;
    if (c->ValueType == ivtMultiString) {
      if (!c->Lines) continue;
      // One line per item: with '=' as divider, Name[0]=first and Name[1]=second. An empty list
      // writes nothing and so is absent after the next load.
      for (int j = 0; j < c->Lines->Count(); ++j)
        WriteTextLine(File, c->Name + "[" + std::to_string(j) + "]" + DivChar_ + (*c->Lines)[j]);
      continue;
    }
    std::string line;
    // The reader names a line without divider "#" and its line number. Such a name is left out
    // here, so the line comes back as it was read.
    if (!c->Name.empty() && c->Name[0] != '#') line = c->Name + DivChar_;
    switch (c->ValueType) {
      case ivtBoolean:
        // The digits of simple mode come back from the text reader as ivtInteger, not as
        // ivtBoolean.
        line += Simple_ ? (c->BoolValue ? "1" : "0") : (c->BoolValue ? "true" : "false");
        break;
      case ivtInteger:
        line += std::to_string(c->IntValue);
        break;
      case ivtString:
        if (c->StrValue) line += c->StrValue;
        break;
      case ivtBinary:
        line += DataToHexText(c->BinData, c->BinSize);
        break;
      case ivtFloat:
        line += DoubleToText(c->FloatValue);
        break;
      default:
        // Continues the loop over the children, so no line is written for the entry.
        continue;
    }
    WriteTextLine(File, line);
  }
}

void TNwIniFile::SplitLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider) {
  Name.clear();
  Value.clear();
  HasDivider = false;
  bool inQuotes = false;
  for (size_t i = 0; i < Line.size(); ++i) {
    const char c = Line[i];
    // Between quotes neither the divider nor the comment mark has an effect, and a quote that is
    // never closed covers the rest of the line. The quotes themselves stay in the text.
    if (inQuotes) {
      if (c == '"') inQuotes = false;
    } else {
      if (c == '"') inQuotes = true;
      if (!Comment_.empty() && Line.compare(i, Comment_.size(), Comment_) == 0) break;
      // The first divider splits and later ones belong to the value: with '=' as divider, a=b=c
      // gives "a" and "b=c".
      if (c == DivChar_ && !HasDivider) {
        HasDivider = true;
        continue;
      }
    }
    (HasDivider ? Value : Name) += c;
  }
  if (TrimSpaces_) {
    Name = Trim(Name);
    Value = Trim(Value);
  }
}

void TNwIniFile::ReadTextLines(const TStringList& Lines) {
  const std::string root(1, Delimiter_);
  std::string sectionPath = root;
  TNwIniEntry* sectionParent = Root_.get();
  bool skip = false;
  int lineNumber = 0;
  std::string name, value;
  for (const std::string& raw : Lines) {
    // Counts skipped lines too, so a "#" name made below carries the true position in the file.
    ++lineNumber;
    const std::string line = TrimSpaces_ ? Trim(raw) : raw;
    if (line.empty()) continue;
    if (!Comment_.empty() && line.compare(0, Comment_.size(), Comment_) == 0) continue;

    if (line[0] == '[') {
      skip = false;
      std::string header = line;
      const size_t semicolon = header.find(';');
      // A note after the header is cut off at the semicolon, whatever Comment_ is: "[A] ;note"
      // becomes "[A]".
      if (semicolon != std::string::npos) header = TrimRight(header.substr(0, semicolon));
      const std::string keyPath = (header.size() >= 2 && header.back() == ']')
                                      ? root + header.substr(1, header.size() - 2)
                                      : root + header.substr(1);
      if (keyPath == CurrentKey_ || OpenKey(keyPath, true)) {
        sectionPath = keyPath;
        // Taken while the section is open, because the current key returns to the root below. New
        // values are then attached without another walk along the path.
        sectionParent = CurrentEntry_;
      } else {
        // A section whose path cannot be opened loses its lines up to the next header; otherwise
        // they would land in the section before it.
        skip = true;
      }
      OpenKey(root, false);
      continue;
    }
    if (skip) continue;

    bool hasDivider = false;
    SplitLine(line, name, value, hasDivider);
    if (!hasDivider) {
      // The whole line becomes the value under a made-up name, which WriteTextValues leaves out
      // again.
      value = name;
      name = "#" + std::to_string(lineNumber);
    }
    int32_t index = -1;
    if (!name.empty() && name.back() == ']') {
      // Example: "List[2]" has open = 4, from = 5 and close = 6, so the text is "2", index is 2
      // and the name becomes "List". In "a]b[c]" the first "]" lies before from, so index stays
      // -1.
      const size_t open = name.find('[');
      const size_t close = name.find(']');
      const size_t from = open == std::string::npos ? 0 : open + 1;
      int32_t parsed = 0;
      if (close >= from) {
        const std::string text = name.substr(from, close - from);
        size_t blanks = 0;
        while (blanks < text.size() && text[blanks] == ' ') ++blanks;
        // A non-numeric index leaves -1: "a[x]" is then a plain value called "a". Other numbers
        // only mark a list item; items are appended in file order, not placed by their index.
        if (DecimalTextToInt(text.substr(blanks), parsed)) index = parsed;
      }
      name = open == std::string::npos ? std::string() : name.substr(0, open);
    }

    TNwIniEntry* entry = GetValueEntry(sectionPath, name);
    if (entry) {
      // A repeated name replaces the earlier value in place. The exception is an indexed line for
      // an existing multi-string, which adds an item.
      if (index == -1 || entry->ValueType != ivtMultiString) entry->ClearValue();
      if (index != -1 && entry->ValueType != ivtMultiString) MakeMultiString(entry);
    } else if (name.empty()) {
      // An empty name means the section's own entry, which the root does not have, so the line is
      // dropped.
      continue;
    } else {
      entry = new TNwIniEntry;
      entry->SetName(name);
      entry->SetParent(sectionParent);
    }
    if (index != -1) {
      if (entry->ValueType != ivtMultiString || !entry->Lines) MakeMultiString(entry);
      entry->Lines->Add(value);
      continue;
    }

    int32_t number = 0;
    double real = 0;
    int32_t code = 0;
    // The type is guessed from the spelling in a fixed order: boolean in any case, integer, float,
    // hex data, string. The first match wins, so text that is none of the others is kept as a
    // string.
    std::string upper = value;
    for (char& ch : upper) ch = UpperAscii(ch);
    if (upper == "TRUE" || upper == "FALSE") {
      entry->ValueType = ivtBoolean;
      entry->BoolValue = upper == "TRUE" ? 1 : 0;
    } else if (IsWrittenIntegerText(value, number)) {
      entry->ValueType = ivtInteger;
      entry->IntValue = number;
    } else if ((TextToDouble(value, real, code), code == 0) && DoubleToText(real) == value) {
      // Reached only if DoubleToText gives back the very same text, so a number spelled in another
      // way stays a string and is not altered by the next save.
      entry->ValueType = ivtFloat;
      entry->FloatValue = real;
    } else if (value.compare(0, 4, "4B5A") == 0) {
      void* data = nullptr;
      int32_t size = -1;
      if (HexTextToData(value, data, size) && size >= 0) {
        // The entry takes over the block, which ClearValue later frees through the same memory
        // routines.
        entry->BinData = data;
        entry->BinSize = size;
        entry->ValueType = ivtBinary;
      } else {
        // Malformed hex text stays what it is: a string.
        if (data) NwMemoryRoutines.MemFree(data);
        SetStrValue(entry, value);
      }
    } else {
      SetStrValue(entry, value);
    }
  }
}

void TNwIniFile::WriteBinaryKey(TStream& Stream, const std::string& KeyPath, TNwIniEntry* Key) {
  ForEachKey(Key, KeyPath, Delimiter_,
             [&](const std::string& Path, TNwIniEntry* K) { WriteBinaryValues(Stream, Path, K); });
}

void TNwIniFile::WriteBinaryValues(TStream& Stream, const std::string& KeyPath, TNwIniEntry* Key) {
  // 1 opens a key record and 0 a value record. Values follow their key without repeating its path,
  // so the order of the records carries meaning.
  WriteByte(Stream, 1);
  WriteStringRecord(Stream, KeyPath);
  const int32_t count = Key->Children.Count();
  for (int32_t i = 0; i < count; ++i) {
    auto* c = static_cast<TNwIniEntry*>(Key->Children.List()[i]);
    // The upper bound matches the range check in ReadBinaryStream, which would step over any other
    // type.
    if (!c || c->ValueType == ivtUnknown || c->ValueType > ivtFloat) continue;
    WriteByte(Stream, 0);
    WriteStringRecord(Stream, c->Name);
    // The number of the enumerator is stored as it is, so renumbering TIniValueType would change
    // the meaning of existing files.
    WriteByte(Stream, c->ValueType);
    switch (c->ValueType) {
      case ivtBoolean:
        WriteInt32(Stream, 1);
        WriteByte(Stream, c->BoolValue);
        break;
      case ivtInteger:
        WriteInt32(Stream, 4);
        WriteInt32(Stream, c->IntValue);
        break;
      case ivtString: {
        const std::string text = c->StrValue ? c->StrValue : "";
        if (text.size() > INT32_MAX - 4) throw EWriteError();
        // The payload size includes the length field of the string inside it: "abc" is written as
        // size 7, then length 3, then three bytes.
        WriteInt32(Stream, static_cast<int32_t>(text.size() + 4));
        WriteStringRecord(Stream, text);
        break;
      }
      case ivtMultiString: {
        // The size stands before the items and has to be known first. "a" and "bcd" take 5 + 7 =
        // 12 bytes. The sum is made in 64 bits so that the limit can be tested.
        int64_t size = 0;
        if (c->Lines)
          for (const std::string& item : *c->Lines) size += static_cast<int64_t>(item.size()) + 4;
        if (size > INT32_MAX) throw EWriteError();
        WriteInt32(Stream, static_cast<int32_t>(size));
        if (c->Lines)
          for (const std::string& item : *c->Lines) WriteStringRecord(Stream, item);
        break;
      }
      case ivtBinary: {
        const int32_t n = c->BinData && c->BinSize > 0 ? c->BinSize : 0;
        if (n > INT32_MAX - 4) throw EWriteError();
        WriteInt32(Stream, n + 4);
        WriteInt32(Stream, n);
        Stream.WriteBuffer(c->BinData, n);
        break;
      }
      case ivtFloat: {
        uint64_t bits = 0;
        // The bits go through an integer and are stored low byte first, so the file does not
        // depend on the machine's byte order and the number returns exactly.
        std::memcpy(&bits, &c->FloatValue, 8);
        uint8_t b[8];
        for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(bits >> (8 * k));
        WriteInt32(Stream, 8);
        Stream.WriteBuffer(b, 8);
        break;
      }
      default:
        break;
    }
  }
}

void TNwIniFile::ReadBinaryStream(TStream& Stream) {
  TRecordReader in(Stream);
  const std::string root(1, Delimiter_);
  // The empty path stands for the current key, which is the root here, so values before any key
  // record belong to the root.
  std::string keyPath;
  TNwIniEntry* parent = Root_.get();
  bool skip = false;
  std::string name;
  while (!in.AtEnd()) {
    const uint8_t kind = in.Byte();
    name = in.Record();
    if (kind != 0) {
      // The writer's paths have no leading delimiter; adding it makes keyPath absolute. The root's
      // empty path stays empty, and OpenKey then remains at the root.
      if (!name.empty() && name[0] != Delimiter_) name.insert(name.begin(), Delimiter_);
      if (OpenKey(name, true)) {
        keyPath = name;
        parent = CurrentEntry_;
        skip = false;
      } else {
        // The values of a key that cannot be opened are still read past by their size, so the next
        // record starts at the right place.
        skip = true;
      }
      OpenKey(root, false);
      continue;
    }

    TNwIniEntry* entry = GetValueEntry(keyPath, name);
    const uint8_t type = in.Byte();
    const int32_t size = in.Int32();
    // Checked for skipped values too, since the size decides where the next record begins.
    if (size < 0 || size > in.Remaining()) throw EReadError();
    // Unknown types have no payload we could give meaning to: step over them by size.
    if (skip || type < ivtBoolean || type > ivtFloat) {
      in.Skip(size);
      continue;
    }
    // The payload is read in full before the tree is touched, so a damaged record
    // neither leaves a half-made entry nor clears an existing value.
    uint8_t flag = 0;
    int32_t number = 0;
    double real = 0;
    std::string text;
    TStringList items;
    void* data = nullptr;
    int32_t dataSize = 0;
    switch (type) {
      case ivtBoolean:
        flag = in.Byte();
        break;
      case ivtInteger:
        number = in.Int32();
        break;
      case ivtString:
        text = in.Record();
        break;
      case ivtMultiString:
        // left is what remains of the payload and also limits each record, so an item cannot run
        // into the next value. For a size of 12, "a" leaves 7 and "bcd" leaves 0.
        for (int64_t left = size; left > 0;) {
          items.Add(in.Record(left));
          left -= static_cast<int64_t>(items[items.Count() - 1].size()) + 4;
        }
        break;
      case ivtBinary: {
        dataSize = in.Int32();
        if (dataSize < 0 || dataSize > in.Remaining()) throw EReadError();
        if (dataSize > 0) {
          // Until an entry takes it over, the block belongs to this function, so a failed read has
          // to free it. A size of zero leaves data null.
          NwMemoryRoutines.MemAlloc(data, static_cast<size_t>(dataSize));
          try {
            in.Read(data, dataSize);
          } catch (...) {
            NwMemoryRoutines.MemFree(data);
            throw;
          }
        }
        break;
      }
      case ivtFloat: {
        uint8_t b[8];
        in.Read(b, 8);
        uint64_t bits = 0;
        // Undoes the writer's order: starting at the last byte, each step shifts the earlier
        // result up, and b[0] ends in the low bits.
        for (int k = 7; k >= 0; --k) bits = bits << 8 | b[k];
        std::memcpy(&real, &bits, 8);
        break;
      }
      default:
        break;
    }

    if (entry) {
      // Items of a multi-string are added to an existing one; anything else replaces.
      if (type != ivtMultiString || entry->ValueType != ivtMultiString || !entry->Lines) {
        entry->ClearValue();
        if (type == ivtMultiString) entry->Lines = new TStringList;
      }
    } else {
      entry = new TNwIniEntry;
      // The name is set before the parent, so the entry already has its hash when it enters the
      // index.
      entry->SetName(name);
      entry->SetParent(parent);
      if (type == ivtMultiString) entry->Lines = new TStringList;
    }
    switch (type) {
      case ivtBoolean: entry->BoolValue = flag; break;
      case ivtInteger: entry->IntValue = number; break;
      // The block ends at the first NUL in the record, and an empty record gives a null StrValue
      // that still counts as a string.
      case ivtString: entry->StrValue = NewStrBlock(text); break;
      case ivtMultiString:
        for (const std::string& item : items) entry->Lines->Add(item);
        break;
      case ivtBinary:
        entry->BinData = data;
        entry->BinSize = dataSize;
        break;
      case ivtFloat: entry->FloatValue = real; break;
      default: break;
    }
    // Set last, because ClearValue above has reset it; the range check before makes the cast a
    // known type.
    entry->ValueType = static_cast<TIniValueType>(type);
  }
}
