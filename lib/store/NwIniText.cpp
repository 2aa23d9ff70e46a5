// The text settings file: the line reader, the writer, and the check that
// lets the writer write only what the reader gives back.
#include "NwIniText.h"

#include <cstring>
#include <functional>

#include "NwIni.h"
#include "NwIniArena.h"
#include "NwIniInternal.h"
#include "NwIniSaveBuffer.h"
#include "NwIniSource.h"
#include "NwIntText.h"
#include "NwStrUtils.h"
#include "NwTools.h"

using nwini::Trim;
using nwini::TrimRight;

namespace {

// The bytes SplitRange stops at: a quote, the first byte of Comment and DivChar.
struct TStopBytes {
  static constexpr unsigned char Quote = '"';
  bool Stop[256] = {};
  char First = '"', Div = '"';
  void Prepare(const std::string& Comment, char DivChar) {
    const char first = Comment.empty() ? '"' : Comment[0];
    if (Stop[Quote] && first == First && DivChar == Div) return;
    Stop[static_cast<unsigned char>(First)] = Stop[static_cast<unsigned char>(Div)] = false;
    First = first;
    Div = DivChar;
    Stop[Quote] = Stop[static_cast<unsigned char>(First)] = Stop[static_cast<unsigned char>(Div)] = true;
  }
};

}  // namespace

// Name and Value are ranges of the parsed line where they stand in it, else of the
// copies below (the name "#n" of a line without divider, what a derived SplitLine gave).
struct TNwIniTextFormat::TTextLine {
  enum TKind { tlSkip, tlHeader, tlValue } Kind = tlSkip;
  std::string KeyPath;  // tlHeader: the key path, from the root
  const char* Name = "";  // tlValue: "#n" for a line without divider
  size_t NameSize = 0;
  const char* Value = "";
  size_t ValueSize = 0;
  int32_t Index = -1;  // tlValue: the item number of "Name[n]", else -1
  bool HasDivider = false;
  bool Copied = false;  // Name and Value came from a derived SplitLine
  std::string NameStore, ValueStore, Source;
  TStopBytes Stops;
  bool NameIs(const char* p, size_t n) const { return NameSize == n && (n == 0 || std::memcmp(Name, p, n) == 0); }
  bool ValueIs(const std::string& t) const {
    return ValueSize == t.size() && (t.empty() || std::memcmp(Value, t.data(), t.size()) == 0);
  }
};

namespace {

constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
// Nonzero when a byte of Word equals the byte repeated in Pattern (the lowest flagged byte
// is a true match; bytes above it may be flagged wrongly).
inline uint64_t Holds(uint64_t Word, uint64_t Pattern) {
  const uint64_t v = Word ^ Pattern;
  return (v - kOnes) & ~v & kHighs;
}

// The first LF or CR at or after p, else End: eight bytes at a time up to the word that
// holds one, then byte by byte.
const char* LineEnd(const char* p, const char* End) {
  for (uint64_t w; End - p >= 8; p += 8) {
    std::memcpy(&w, p, 8);
    if (Holds(w, kOnes * '\n') | Holds(w, kOnes * '\r')) break;
  }
  while (p < End && *p != '\n' && *p != '\r') ++p;
  return p;
}

// The text reader types a value as an integer only when the text is exactly how the
// writer would spell it: decimal without leading zeros, or "0x"/"$" with upper-case hex.
bool IsWrittenIntegerText(const char* t, size_t Size, int32_t& Out) {
  return ParseIntText<NwIntWritten>(t, Size, Out);
}

bool EqualsUpper(const char* t, size_t Size, const char* Upper, size_t n) {
  if (Size != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpperAscii(t[i]) != Upper[i]) return false;
  return true;
}

// Only such texts can be a float that DoubleToText spells the same way; the test spares
// the two conversions for every other value.
bool MayBeFloatText(const char* t, size_t Size) {
  if (Size == 0 || Size > 32) return false;
  bool digit = false;
  for (size_t i = 0; i < Size; ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '-' && c != '.' && c != 'E') return false;
  }
  return digit;
}

// Entries without a name, or named "#...", are free lines: their text alone.
bool IsFreeLine(const TNwIniEntry& c) { return c.NameSize() == 0 || c.NameData()[0] == '#'; }

// The reader names a free line "#" and its line number, and names match trimmed: another
// entry whose trimmed name has that form would take a free line's place when read back.
bool TakesAFreeLineName(const std::string& Name) {
  const std::string t = Trim(Name);
  if (t.size() < 2 || t[0] != '#') return false;
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// SplitLine on ranges: the name lies in [0, NameEnd) of the line and the value in
// [ValueBegin, ValueEnd); only the divider between them is dropped.
// Quotes only protect: the scan stops at the bytes that matter, and a quoted part is
// stepped over whole.
void SplitRange(const char* p, size_t n, const std::string& Comment, char DivChar, bool Trim, const TStopBytes& Stops,
                size_t& NameBegin, size_t& NameEnd, size_t& ValueBegin, size_t& ValueEnd, bool& HasDivider) {
  HasDivider = false;
  size_t divider = 0, end = n;
  const bool comment = !Comment.empty();
  const char first = comment ? Comment[0] : '"';
  const bool* const stop = Stops.Stop;
  const uint64_t quote = kOnes * '"', opener = kOnes * static_cast<unsigned char>(Stops.First);
  uint64_t div = kOnes * static_cast<unsigned char>(Stops.Div);
  for (size_t i = 0; i < n;) {
    // Eight bytes at a time up to the first word that holds a byte to stop at.
    for (uint64_t w; n - i >= 8; i += 8) {
      std::memcpy(&w, p + i, 8);
      if (Holds(w, quote) | Holds(w, opener) | Holds(w, div)) break;
    }
    while (i < n && !stop[static_cast<unsigned char>(p[i])]) ++i;
    if (i == n) break;
    const char c = p[i];
    if (comment && c == first && n - i >= Comment.size() && std::memcmp(p + i, Comment.data(), Comment.size()) == 0) {
      end = i;
      break;
    }
    if (c == DivChar && !HasDivider) {
      HasDivider = true;
      divider = i;
      div = quote;  // later dividers belong to the value
    }
    if (c == '"') {
      const void* close = std::memchr(p + i + 1, '"', n - i - 1);
      if (!close) break;  // the quotes run to the end of the line
      i = static_cast<size_t>(static_cast<const char*>(close) - p) + 1;
      continue;
    }
    ++i;
  }
  NameBegin = 0;
  if (HasDivider) {
    NameEnd = divider;
    ValueBegin = divider + 1;
    ValueEnd = end;
  } else {
    NameEnd = end;
    ValueBegin = ValueEnd = end;
  }
  if (Trim) {
    while (NameBegin < NameEnd && nwini::IsBlank(p[NameBegin])) ++NameBegin;
    while (NameEnd > NameBegin && nwini::IsBlank(p[NameEnd - 1])) --NameEnd;
    while (ValueBegin < ValueEnd && nwini::IsBlank(p[ValueBegin])) ++ValueBegin;
    while (ValueEnd > ValueBegin && nwini::IsBlank(p[ValueEnd - 1])) --ValueEnd;
  }
}

bool IsWrittenType(TIniValueType t) { return t >= ivtBoolean && t <= ivtFloat; }

// Every value of a save passes here: one pass, not find_first_of's search per byte.
bool HoldsLineBreak(const std::string& s) {
  for (const char c : s)
    if (c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

// A text for a message: control bytes as \xNN.
std::string EscapeControlBytes(const std::string& s) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

[[noreturn]] void ThrowNotWritable(const std::string& KeyPath, const std::string& Name, const std::string& Text,
                                   const std::string& Why) {
  throw ENwIniError("Cannot write the text settings file: key \"\\" + EscapeControlBytes(KeyPath) + "\" value \"" +
                    EscapeControlBytes(Name) + "\" = \"" + EscapeControlBytes(Text) + "\" " + Why);
}

}  // namespace

// The value of a line, typed as the format guesses it; false for a string, which the
// caller gives the entry. The bytes of a binary value are decoded into the arena.
bool TNwIniTextFormat::TypeValue(TNwIniEntry& Entry, const char* Value, size_t Size, TNwIniArena& Arena) {
  int32_t number = 0;
  if (EqualsUpper(Value, Size, "TRUE", 4)) {
    Entry.SetBool(true);
  } else if (EqualsUpper(Value, Size, "FALSE", 5)) {
    Entry.SetBool(false);
  } else if (IsWrittenIntegerText(Value, Size, number)) {
    Entry.SetInteger(number);
  } else if (MayBeFloatText(Value, Size)) {
    const std::string text(Value, Size);
    double real = 0;
    int32_t code = 0;
    if (!(TextToDouble(text, real, code), code == 0) || DoubleToText(real) != text) return false;
    Entry.SetFloat(real);
  } else if (Size >= 4 && std::memcmp(Value, "4B5A", 4) == 0) {
    void* data = nullptr;
    int32_t size = -1;
    auto room = [&Arena](size_t Count) { return static_cast<void*>(Arena.Room(Count)); };
    // Malformed hex text stays what it is: a string.
    if (!HexTextToData(Value, Size, room, data, size) || size < 0) return false;
    Entry.BorrowBinary(static_cast<const uint8_t*>(data), size);
  } else {
    return false;
  }
  return true;
}

TNwIniTextFormat::TNwIniTextFormat(TOptions Options, TSplitLine SplitLine)
    : O_(std::move(Options)), SplitLine_(std::move(SplitLine)) {}

void TNwIniTextFormat::SplitLine(const TOptions& O, const std::string& Line, std::string& Name, std::string& Value,
                                 bool& HasDivider) {
  size_t nb = 0, ne = 0, vb = 0, ve = 0;
  TStopBytes stops;
  stops.Prepare(O.Comment, O.DivChar);
  SplitRange(Line.data(), Line.size(), O.Comment, O.DivChar, O.TrimSpaces, stops, nb, ne, vb, ve, HasDivider);
  Name.assign(Line, nb, ne - nb);
  Value.assign(Line, vb, ve - vb);
}

void TNwIniTextFormat::SplitLineRange(const char* Line, size_t Size, TTextLine& Out) {
  // Only a SplitLine of a derived class needs the line as a string.
  if (!SplitLine_) {
    size_t nb = 0, ne = 0, vb = 0, ve = 0;
    Out.Stops.Prepare(O_.Comment, O_.DivChar);
    SplitRange(Line, Size, O_.Comment, O_.DivChar, O_.TrimSpaces, Out.Stops, nb, ne, vb, ve, Out.HasDivider);
    Out.Name = Line + nb;
    Out.NameSize = ne - nb;
    Out.Value = Line + vb;
    Out.ValueSize = ve - vb;
    Out.Copied = false;
    return;
  }
  LineText_.assign(Line, Size);
  bool divider = false;
  SplitLine_(LineText_, Out.NameStore, Out.ValueStore, divider);
  Out.HasDivider = divider;
  Out.Name = Out.NameStore.data();
  Out.NameSize = Out.NameStore.size();
  Out.Value = Out.ValueStore.data();
  Out.ValueSize = Out.ValueStore.size();
  Out.Copied = true;
}

void TNwIniTextFormat::ParseLine(const std::string& Raw, int LineNumber, TTextLine& Out) {
  Out.Source = Raw;  // the ranges point into it
  ParseLine(Out.Source.data(), Out.Source.size(), LineNumber, Out);
}

void TNwIniTextFormat::ParseLine(const char* Raw, size_t Size, int LineNumber, TTextLine& Out) {
  Out.Kind = TTextLine::tlSkip;
  Out.Index = -1;
  Out.HasDivider = false;
  size_t b = 0, e = Size;
  if (O_.TrimSpaces) {
    while (b < e && nwini::IsBlank(Raw[b])) ++b;
    while (e > b && nwini::IsBlank(Raw[e - 1])) --e;
  }
  const char* const line = Raw + b;
  const size_t n = e - b;
  if (n == 0) return;
  const std::string& comment = O_.Comment;
  if (!comment.empty() && n >= comment.size() && line[0] == comment[0] &&
      std::memcmp(line, comment.data(), comment.size()) == 0)
    return;
  if (line[0] == '[') {
    Out.Kind = TTextLine::tlHeader;
    size_t end = n;
    const void* semicolon = std::memchr(line, ';', n);
    if (semicolon) {
      end = static_cast<size_t>(static_cast<const char*>(semicolon) - line);
      while (end > 0 && nwini::IsBlank(line[end - 1])) --end;
    }
    Out.KeyPath.assign(1, O_.Delimiter);
    if (end >= 2 && line[end - 1] == ']') Out.KeyPath.append(line + 1, end - 2);
    else if (end >= 1) Out.KeyPath.append(line + 1, end - 1);
    return;
  }
  Out.Kind = TTextLine::tlValue;
  SplitLineRange(line, n, Out);
  if (!Out.HasDivider) {
    // The whole text is the value; the name is the line's number.
    if (Out.Copied) {
      Out.ValueStore.swap(Out.NameStore);
      Out.Value = Out.ValueStore.data();
    } else {
      Out.Value = Out.Name;
    }
    Out.ValueSize = Out.NameSize;
    Out.NameStore = "#" + std::to_string(LineNumber);
    Out.Name = Out.NameStore.data();
    Out.NameSize = Out.NameStore.size();
  }
  const char* const name = Out.Name;
  const size_t size = Out.NameSize;
  if (size > 0 && name[size - 1] == ']') {
    const void* o = std::memchr(name, '[', size);
    const size_t open = o ? static_cast<size_t>(static_cast<const char*>(o) - name) : std::string::npos;
    const size_t close = static_cast<size_t>(static_cast<const char*>(std::memchr(name, ']', size)) - name);
    const size_t from = o ? open + 1 : 0;
    if (close >= from) {
      ParseIntText<NwIntSpacedDecimal>(name + from, close - from, Out.Index);
    }
    Out.NameSize = o ? open : 0;
  }
}

// Works on the entry of the current section: one lookup among its children per line. The
// lines are cut out of the text as it comes: at CR LF, a lone CR or a lone LF. The names
// of new entries and the strings are copied into the arena, so nothing of a line is kept
// where it was read.
void TNwIniTextFormat::Read(TStream& Stream, TNwIniEntry& Root, TNwIniArena& Arena, const TOpenSection& OpenSection) {
  TNwIniEntry* const root = &Root;
  TNwIniEntry* section = root;
  bool skip = false;
  int lineNumber = 0;
  TTextLine line;
  TNwIniLoadIndex index(Arena);
  TNwIniSource text(Stream, true);
  for (size_t have; (have = text.Have(1)) > 0;) {
    // The line ends at the first LF or CR; a CR needs the byte after it to tell CR LF.
    size_t size = static_cast<size_t>(LineEnd(text.Data(), text.Data() + have) - text.Data());
    while (size == have) {
      const size_t more = text.Have(have + 1);
      if (more == have) break;  // the last line, without a line break
      size += static_cast<size_t>(LineEnd(text.Data() + have, text.Data() + more) - (text.Data() + have));
      have = more;
    }
    size_t next = size;
    if (size < have) {
      next = size + 1;
      if (text.Data()[size] == '\r' && text.Have(size + 2) > size + 1 && text.Data()[size + 1] == '\n') ++next;
    }
    ParseLine(text.Data(), size, ++lineNumber, line);
    TakeLine(line, root, section, skip, index, Arena, OpenSection);
    text.Skip(next);
  }
  text.Drain();
}

void TNwIniTextFormat::TakeLine(const TTextLine& Line, TNwIniEntry* Root, TNwIniEntry*& Section, bool& Skip,
                                TNwIniLoadIndex& Index, TNwIniArena& Arena, const TOpenSection& OpenSection) {
  if (Line.Kind == TTextLine::tlSkip) return;
  if (Line.Kind == TTextLine::tlHeader) {
    TNwIniEntry* key = OpenSection(Line.KeyPath);
    Skip = !key;  // a section whose key cannot be opened is skipped to the next header
    if (key) Section = key;
    return;
  }
  if (Skip) return;
  TNwIniEntry* entry = nullptr;
  if (Line.NameSize == 0) {
    if (Section == Root) return;
    entry = Section;
  } else {
    const uint32_t hash = TNwIniLoadIndex::HashOf(Line.Name, Line.NameSize);
    entry = Index.Find(*Section, Line.Name, Line.NameSize, hash);
    if (!entry) entry = Index.Add(*Section, Line.Name, Line.NameSize, hash);
  }
  if (Line.Index != -1) {
    if (!entry->EditLines()) entry->SetEmptyValue(ivtMultiString);
    entry->EditLines()->Add(std::string(Line.Value, Line.ValueSize));
    return;
  }
  if (!TypeValue(*entry, Line.Value, Line.ValueSize, Arena))
    entry->BorrowString(Arena.Copy(Line.Value, Line.ValueSize), Line.ValueSize);
}

namespace {
// WriteTextLine leaves out a line longer than one write takes, and the save would go on
// without it; such a line alone passes the size limit.
void PutLine(TStream& Out, const std::string& Line) {
  if (static_cast<int64_t>(Line.size()) > kMaxSettingsBytes - 2) nwini::ThrowTooLarge();
  WriteTextLine(Out, Line);
}
}  // namespace

void TNwIniTextFormat::Write(TStream& Out, TNwIniEntry& Root) {
  if (!O_.WarningMessage.empty()) PutLine(Out, O_.Comment + O_.WarningMessage);
  WriteKey(Out, std::string(), &Root);
}

void TNwIniTextFormat::WriteKey(TStream& File, const std::string& KeyPath, TNwIniEntry* Key) {
  const char div = O_.DivChar;
  const bool simple = O_.Simple;
  std::string line;  // one buffer for every line
  nwini::ForEachKey(Key, KeyPath, O_.Delimiter, [&](const std::string& Path, TNwIniEntry* K) {
    if (!Path.empty()) {
      PutLine(File, std::string());
      PutLine(File, "[" + Path + "]");
    }
    for (int32_t i = 0; i < K->ChildCount(); ++i) {
      TNwIniEntry* c = K->Child(i);
      if (!IsWrittenType(c->ValueType())) continue;
      if (const TStringList* items = c->Lines()) {
        for (int j = 0; j < items->Count(); ++j) {
          line.assign(c->NameData(), c->NameSize());
          line += "[" + std::to_string(j) + "]";
          line += div;
          line += (*items)[j];
          PutLine(File, line);
        }
        continue;
      }
      line.clear();
      if (!IsFreeLine(*c)) {
        line.append(c->NameData(), c->NameSize());
        line += div;
      }
      if (c->ValueType() == ivtString) line.append(c->StrData(), c->StrSize());
      else line += c->ValueText('.', simple);
      PutLine(File, line);
    }
  });
}

// Every line the writer would write is read back with the reader's own line parser; a
// name, value, item or key path that would come back otherwise (cut at a comment, split
// at a divider or line break, taken for a header or a list item, trimmed) is refused.
// Only the type the format guesses from a text, free-line numbers and letter case in
// lookups may change.
// A "name=value" line whose parts hold none of the characters the reader treats
// specially reads back as exactly those parts; every other line is parsed back in full.
bool TNwIniTextFormat::ReadsBackPlainly(const std::string& Name, const std::string& Text) const {
  const char comment = O_.Comment.empty() ? '"' : O_.Comment[0];
  auto plain = [&](const std::string& t, bool IsName) {
    for (char ch : t)
      if (ch == '"' || ch == comment || ch == '\r' || ch == '\n' || ch == '\0' || (IsName && ch == O_.DivChar))
        return false;
    return t.empty() || !O_.TrimSpaces || (!nwini::IsBlank(t.front()) && !nwini::IsBlank(t.back()));
  };
  return !Name.empty() && Name[0] != '[' && Name[0] != '#' && !nwini::IsBlank(Name[0]) && Name.back() != ']' &&
         plain(Name, true) && plain(Text, false);
}

void TNwIniTextFormat::CheckWritable(TNwIniEntry& Root) {
  const char delimiter = O_.Delimiter;
  const char divChar = O_.DivChar;
  const std::string root(1, delimiter);
  TTextLine back;
  if (!O_.WarningMessage.empty()) {
    const std::string warning = O_.Comment + O_.WarningMessage;
    if (!HoldsLineBreak(warning)) ParseLine(warning, 1, back);
    if (HoldsLineBreak(warning) || back.Kind == TTextLine::tlHeader || back.HasDivider)
      throw ENwIniError("Cannot write the text settings file: the warning line \"" + EscapeControlBytes(warning) +
                        "\" would be read as settings");
  }
  const bool simple = O_.Simple;
  nwini::ForEachKey(&Root, std::string(), delimiter, [&](const std::string& Path, TNwIniEntry* K) {
    if (!Path.empty()) {
      const std::string keyName = K->Name();
      bool ok = !keyName.empty() && !HoldsLineBreak(keyName) && (simple || keyName.find(delimiter) == std::string::npos);
      if (ok) {
        ParseLine("[" + Path + "]", 1, back);
        ok = back.Kind == TTextLine::tlHeader && back.KeyPath == root + Path;
      }
      if (!ok) ThrowNotWritable(Path, std::string(), std::string(), "(the key's name would not read back as that key)");
    }
    for (int32_t i = 0; i < K->ChildCount(); ++i) {
      TNwIniEntry* c = K->Child(i);
      if (!IsWrittenType(c->ValueType())) continue;
      const std::string name = c->Name();
      if (HoldsLineBreak(name)) ThrowNotWritable(Path, name, std::string(), "(a line break or NUL in the name)");
      if (!IsFreeLine(*c) && TakesAFreeLineName(name))
        ThrowNotWritable(Path, name, std::string(), "(a name a free line takes when read back)");
      if (c->ValueType() == ivtMultiString) {
        const TStringList* items = c->Lines();
        if (!items) continue;
        for (int j = 0; j < items->Count(); ++j) {
          const std::string& item = (*items)[j];
          if (HoldsLineBreak(item)) ThrowNotWritable(Path, name, item, "(a line break or NUL in an item)");
          ParseLine(name + "[" + std::to_string(j) + "]" + divChar + item, 1, back);
          if (back.Kind != TTextLine::tlValue || !back.NameIs(name.data(), name.size()) || back.Index != j ||
              !back.ValueIs(item))
            ThrowNotWritable(Path, name, item, "(an item that would read back otherwise)");
        }
        continue;
      }
      const std::string text = c->ValueText('.', simple);
      if (HoldsLineBreak(text)) ThrowNotWritable(Path, name, text, "(a line break or NUL in the value)");
      if (IsFreeLine(*c)) {
        // A free line: its text must read back as a free line again, whatever its number.
        if (text.empty()) continue;
        ParseLine(text, 1, back);
        if (back.Kind != TTextLine::tlValue || back.HasDivider || back.Index != -1 || !back.ValueIs(text))
          ThrowNotWritable(Path, name, text, "(a free line that would read back otherwise)");
        continue;
      }
      if (ReadsBackPlainly(name, text)) continue;
      ParseLine(name + divChar + text, 1, back);
      if (back.Kind != TTextLine::tlValue || !back.NameIs(name.data(), name.size()) || back.Index != -1 ||
          !back.ValueIs(text))
        ThrowNotWritable(Path, name, text, "(would read back as another name or value)");
    }
  });
}
