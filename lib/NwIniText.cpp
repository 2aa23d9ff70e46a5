// The text settings file: the line reader, the writer, and the check that
// lets the writer write only what the reader gives back.
#include <cstring>

#include "NwIni.h"
#include "NwIniInternal.h"
#include "NwStrUtils.h"
#include "NwTools.h"

using nwini::Trim;
using nwini::TrimRight;

struct TNwIniFile::TTextLine {
  enum TKind { tlSkip, tlHeader, tlValue } Kind = tlSkip;
  std::string KeyPath;  // tlHeader: the key path, from the root
  std::string Name;     // tlValue: "#n" for a line without divider
  std::string Value;
  int32_t Index = -1;   // tlValue: the item number of "Name[n]", else -1
  bool HasDivider = false;
};

namespace {

// The text reader types a value as an integer only when the text is exactly how the
// writer would spell it: decimal without leading zeros, or "0x"/"$" with upper-case hex.
bool IsWrittenIntegerText(const std::string& t, int32_t& Out) {
  size_t from = 0;
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') from = 2;
  else if (t.size() > 1 && t[0] == '$') from = 1;
  if (from > 0) {
    const size_t n = t.size() - from;
    if (n > 8 || (t[from] == '0' && n > 1)) return false;
    uint32_t v = 0;
    for (size_t i = from; i < t.size(); ++i) {
      const int d = nwini::HexDigitValue(t[i], true);
      if (d < 0) return false;
      v = v * 16 + static_cast<uint32_t>(d);
    }
    Out = static_cast<int32_t>(v);
    return true;
  }
  size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
  if (i == t.size() || t[i] < '0' || t[i] > '9') return false;
  if (t[i] == '0' && (t.size() > i + 1 || i == 1)) return false;
  if (t.size() - i > 10) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  return DecimalTextToInt(t, Out);
}

bool EqualsUpper(const std::string& t, const char* Upper, size_t n) {
  if (t.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpperAscii(t[i]) != Upper[i]) return false;
  return true;
}

// Only such texts can be a float that DoubleToText spells the same way; the test spares
// the two conversions for every other value.
bool MayBeFloatText(const std::string& t) {
  if (t.empty() || t.size() > 32) return false;
  bool digit = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '-' && c != '.' && c != 'E') return false;
  }
  return digit;
}

// The value of a line, typed as the format guesses it.
void TypeTextValue(TNwIniEntry& Entry, const std::string& Value) {
  int32_t number = 0;
  double real = 0;
  int32_t code = 0;
  if (EqualsUpper(Value, "TRUE", 4)) {
    Entry.SetBool(true);
  } else if (EqualsUpper(Value, "FALSE", 5)) {
    Entry.SetBool(false);
  } else if (IsWrittenIntegerText(Value, number)) {
    Entry.SetInteger(number);
  } else if (MayBeFloatText(Value) && (TextToDouble(Value, real, code), code == 0) && DoubleToText(real) == Value) {
    Entry.SetFloat(real);
  } else if (Value.compare(0, 4, "4B5A") == 0) {
    void* data = nullptr;
    int32_t size = -1;
    const bool ok = HexTextToData(Value, data, size);
    TNwDataBlock block(static_cast<uint8_t*>(data));  // owned from here on, also on false
    if (ok && size >= 0) Entry.TakeBinary(std::move(block), size);
    else Entry.SetString(Value);  // malformed hex text stays what it is: a string
  } else {
    Entry.SetString(Value);
  }
}

// The text the writer gives a value that is not a multi-string.
std::string ValueText(const TNwIniEntry& c, bool Simple) {
  switch (c.ValueType) {
    case ivtBoolean: return Simple ? (c.BoolValue ? "1" : "0") : (c.BoolValue ? "true" : "false");
    case ivtInteger: return std::to_string(c.IntValue);
    case ivtString: return c.StrText();
    case ivtBinary: return DataToHexText(c.BinData.get(), c.BinSize);
    case ivtFloat: return DoubleToText(c.FloatValue);
    default: return std::string();
  }
}

// Entries without a name, or named "#...", are free lines: their text alone.
bool IsFreeLine(const TNwIniEntry& c) { return c.Name.empty() || c.Name[0] == '#'; }

bool IsWrittenType(TIniValueType t) { return t >= ivtBoolean && t <= ivtFloat; }

bool HoldsLineBreak(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// A text for a message: control bytes as \xNN.
std::string Shown(const std::string& s) {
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

[[noreturn]] void Refuse(const std::string& KeyPath, const std::string& Name, const std::string& Text,
                         const std::string& Why) {
  throw ENwIniError("Cannot write the text settings file: key \"\\" + Shown(KeyPath) + "\" value \"" + Shown(Name) +
                    "\" = \"" + Shown(Text) + "\" " + Why);
}

}  // namespace

void TNwIniFile::SplitLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider) {
  HasDivider = false;
  bool inQuotes = false;
  // The characters go to the name up to the divider and to the value behind it; only the
  // divider itself is dropped, so the two are ranges of the line.
  size_t divider = std::string::npos, end = Line.size();
  const char* const p = Line.data();
  const size_t n = Line.size();
  const bool comment = !Comment_.empty();
  const char first = comment ? Comment_[0] : '\0';
  for (size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (inQuotes) {
      if (c == '"') inQuotes = false;
      continue;
    }
    if (c == '"') inQuotes = true;
    if (comment && c == first && Line.compare(i, Comment_.size(), Comment_) == 0) {
      end = i;
      break;
    }
    if (c == DivChar_ && !HasDivider) {
      HasDivider = true;
      divider = i;
    }
  }
  if (HasDivider) {
    Name.assign(p, divider);
    Value.assign(p + divider + 1, end - divider - 1);
  } else {
    Name.assign(p, end);
    Value.clear();
  }
  if (TrimSpaces_) {
    Name = Trim(Name);
    Value = Trim(Value);
  }
}

void TNwIniFile::ParseTextLine(const std::string& Raw, int LineNumber, TTextLine& Out) {
  ParseTextLine(Raw.data(), Raw.size(), LineNumber, Out);
}

void TNwIniFile::ParseTextLine(const char* Raw, size_t Size, int LineNumber, TTextLine& Out) {
  Out.Kind = TTextLine::tlSkip;
  Out.Index = -1;
  Out.HasDivider = false;
  size_t b = 0, e = Size;
  if (TrimSpaces_) {
    while (b < e && nwini::IsBlank(Raw[b])) ++b;
    while (e > b && nwini::IsBlank(Raw[e - 1])) --e;
  }
  const char* const line = Raw + b;
  const size_t n = e - b;
  if (n == 0) return;
  if (!Comment_.empty() && n >= Comment_.size() && std::memcmp(line, Comment_.data(), Comment_.size()) == 0) return;
  if (line[0] == '[') {
    Out.Kind = TTextLine::tlHeader;
    size_t end = n;
    const void* semicolon = std::memchr(line, ';', n);
    if (semicolon) {
      end = static_cast<size_t>(static_cast<const char*>(semicolon) - line);
      while (end > 0 && nwini::IsBlank(line[end - 1])) --end;
    }
    Out.KeyPath.assign(1, Delimiter_);
    if (end >= 2 && line[end - 1] == ']') Out.KeyPath.append(line + 1, end - 2);
    else if (end >= 1) Out.KeyPath.append(line + 1, end - 1);
    return;
  }
  Out.Kind = TTextLine::tlValue;
  LineText_.assign(line, n);
  SplitLine(LineText_, Out.Name, Out.Value, Out.HasDivider);
  if (!Out.HasDivider) {
    Out.Value.swap(Out.Name);
    Out.Name = "#" + std::to_string(LineNumber);
  }
  std::string& name = Out.Name;
  if (!name.empty() && name.back() == ']') {
    const size_t open = name.find('[');
    const size_t close = name.find(']');
    const size_t from = open == std::string::npos ? 0 : open + 1;
    int32_t parsed = 0;
    if (close >= from) {
      const std::string text = name.substr(from, close - from);
      size_t blanks = 0;
      while (blanks < text.size() && text[blanks] == ' ') ++blanks;
      if (DecimalTextToInt(text.substr(blanks), parsed)) Out.Index = parsed;
    }
    if (open == std::string::npos) name.clear();
    else name.resize(open);
  }
}

TNwIniEntry* TNwIniFile::OpenSectionKey(const std::string& KeyPath) {
  const std::string root(1, Delimiter_);
  TNwIniEntry* entry = nullptr;
  try {
    if (OpenKey(KeyPath, true)) entry = CurrentEntry_;
  } catch (...) {
    OpenKey(root, false);
    throw;
  }
  OpenKey(root, false);
  return entry;
}

// Works on the entry of the current section: one lookup among its children per line. The
// lines are cut out of the text where they stand: at CR LF, a lone CR or a lone LF.
void TNwIniFile::ReadTextLines(const std::string& Text) {
  TNwIniEntry* const root = Root_.get();
  TNwIniEntry* section = root;
  bool skip = false;
  int lineNumber = 0;
  TTextLine line;
  const char* p = Text.data();
  const void* nul = std::memchr(p, '\0', Text.size());
  const char* const end = nul ? static_cast<const char*>(nul) : p + Text.size();
  while (p < end) {
    const char* eol = p;
    while (eol < end && *eol != '\r' && *eol != '\n') ++eol;
    const char* next = eol;
    if (eol < end) {
      next = eol + 1;
      if (*eol == '\r' && next < end && *next == '\n') ++next;
    }
    ParseTextLine(p, static_cast<size_t>(eol - p), ++lineNumber, line);
    p = next;
    if (line.Kind == TTextLine::tlSkip) continue;
    if (line.Kind == TTextLine::tlHeader) {
      TNwIniEntry* key = OpenSectionKey(line.KeyPath);
      skip = !key;  // a section whose key cannot be opened is skipped to the next header
      if (key) section = key;
      continue;
    }
    if (skip) continue;
    TNwIniEntry* entry = nullptr;
    if (line.Name.empty()) {
      if (section == root) continue;
      entry = section;
    } else {
      const std::string& name = line.Name;
      const uint32_t hash = TNwIniEntry::NormalisedNameHash(name.data(), name.size());
      entry = section->FindChildHashed(name.data(), name.size(), hash);
      if (!entry) entry = TNwIniEntry::NewChildHashed(*section, name.data(), name.size(), hash, false);
    }
    if (line.Index != -1) {
      if (entry->ValueType != ivtMultiString || !entry->Lines) entry->SetEmptyValue(ivtMultiString);
      entry->Lines->Add(line.Value);
      continue;
    }
    TypeTextValue(*entry, line.Value);
  }
}

void TNwIniFile::WriteTextKey(TStream& File, const std::string& KeyPath, TNwIniEntry* Key) {
  const char div = DivChar_;
  const bool simple = Simple_;
  std::string line;  // one buffer for every line
  nwini::ForEachKey(Key, KeyPath, Delimiter_, [&](const std::string& Path, TNwIniEntry* K) {
    if (!Path.empty()) {
      WriteTextLine(File, std::string());
      WriteTextLine(File, "[" + Path + "]");
    }
    for (int32_t i = 0; i < K->Children.Count(); ++i) {
      TNwIniEntry* c = nwini::ChildAt(K, i);
      if (!c || !IsWrittenType(c->ValueType)) continue;
      if (c->ValueType == ivtMultiString) {
        if (!c->Lines) continue;
        for (int j = 0; j < c->Lines->Count(); ++j)
          WriteTextLine(File, c->Name + "[" + std::to_string(j) + "]" + div + (*c->Lines)[j]);
        continue;
      }
      line.clear();
      if (!IsFreeLine(*c)) {
        line += c->Name;
        line += div;
      }
      if (c->ValueType == ivtString) line += c->StrValue ? c->StrValue.get() : "";
      else line += ValueText(*c, simple);
      WriteTextLine(File, line);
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
bool TNwIniFile::ReadsBackPlainly(const std::string& Name, const std::string& Text) const {
  const char comment = Comment_.empty() ? '"' : Comment_[0];
  auto plain = [&](const std::string& t, bool IsName) {
    for (char ch : t)
      if (ch == '"' || ch == comment || ch == '\r' || ch == '\n' || ch == '\0' || (IsName && ch == DivChar_))
        return false;
    return t.empty() || !TrimSpaces_ || (!nwini::IsBlank(t.front()) && !nwini::IsBlank(t.back()));
  };
  return !Name.empty() && Name[0] != '[' && Name[0] != '#' && !nwini::IsBlank(Name[0]) && Name.back() != ']' &&
         plain(Name, true) && plain(Text, false);
}

void TNwIniFile::CheckTextWritable() {
  const std::string root(1, Delimiter_);
  TTextLine back;
  if (!WarningMessage_.empty()) {
    const std::string warning = Comment_ + WarningMessage_;
    if (!HoldsLineBreak(warning)) ParseTextLine(warning, 1, back);
    if (HoldsLineBreak(warning) || back.Kind == TTextLine::tlHeader || back.HasDivider)
      throw ENwIniError("Cannot write the text settings file: the warning line \"" + Shown(warning) +
                        "\" would be read as settings");
  }
  const bool simple = Simple_;
  nwini::ForEachKey(Root_.get(), std::string(), Delimiter_, [&](const std::string& Path, TNwIniEntry* K) {
    if (!Path.empty()) {
      bool ok = !K->Name.empty() && !HoldsLineBreak(K->Name) && (simple || K->Name.find(Delimiter_) == std::string::npos);
      if (ok) {
        ParseTextLine("[" + Path + "]", 1, back);
        ok = back.Kind == TTextLine::tlHeader && back.KeyPath == root + Path;
      }
      if (!ok) Refuse(Path, std::string(), std::string(), "(the key's name would not read back as that key)");
    }
    for (int32_t i = 0; i < K->Children.Count(); ++i) {
      TNwIniEntry* c = nwini::ChildAt(K, i);
      if (!c || !IsWrittenType(c->ValueType)) continue;
      if (HoldsLineBreak(c->Name)) Refuse(Path, c->Name, std::string(), "(a line break or NUL in the name)");
      if (c->ValueType == ivtMultiString) {
        if (!c->Lines) continue;
        for (int j = 0; j < c->Lines->Count(); ++j) {
          const std::string& item = (*c->Lines)[j];
          if (HoldsLineBreak(item)) Refuse(Path, c->Name, item, "(a line break or NUL in an item)");
          ParseTextLine(c->Name + "[" + std::to_string(j) + "]" + DivChar_ + item, 1, back);
          if (back.Kind != TTextLine::tlValue || back.Name != c->Name || back.Index != j || back.Value != item)
            Refuse(Path, c->Name, item, "(an item that would read back otherwise)");
        }
        continue;
      }
      const std::string text = ValueText(*c, simple);
      if (HoldsLineBreak(text)) Refuse(Path, c->Name, text, "(a line break or NUL in the value)");
      if (IsFreeLine(*c)) {
        // A free line: its text must read back as a free line again, whatever its number.
        if (text.empty()) continue;
        ParseTextLine(text, 1, back);
        if (back.Kind != TTextLine::tlValue || back.HasDivider || back.Index != -1 || back.Value != text)
          Refuse(Path, c->Name, text, "(a free line that would read back otherwise)");
        continue;
      }
      if (ReadsBackPlainly(c->Name, text)) continue;
      ParseTextLine(c->Name + DivChar_ + text, 1, back);
      if (back.Kind != TTextLine::tlValue || back.Name != c->Name || back.Index != -1 || back.Value != text)
        Refuse(Path, c->Name, text, "(would read back as another name or value)");
    }
  });
}
