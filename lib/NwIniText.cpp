// The text settings file: the line reader, the writer, and the check that
// lets the writer write only what the reader gives back.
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
  std::string hex;
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') hex = t.substr(2);
  else if (t.size() > 1 && t[0] == '$') hex = t.substr(1);
  if (!hex.empty()) {
    if (hex.size() > 8 || (hex[0] == '0' && hex.size() > 1)) return false;
    uint32_t v = 0;
    for (char c : hex) {
      const int d = nwini::HexDigitValue(c, true);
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
  return DecimalTextToInt(t, Out);
}

// The value of a line, typed as the format guesses it.
void TypeTextValue(TNwIniEntry& Entry, const std::string& Value) {
  int32_t number = 0;
  double real = 0;
  int32_t code = 0;
  std::string upper = Value;
  for (char& ch : upper) ch = UpperAscii(ch);
  if (upper == "TRUE" || upper == "FALSE") {
    Entry.SetBool(upper == "TRUE");
  } else if (IsWrittenIntegerText(Value, number)) {
    Entry.SetInteger(number);
  } else if ((TextToDouble(Value, real, code), code == 0) && DoubleToText(real) == Value) {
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
  Name.clear();
  Value.clear();
  HasDivider = false;
  bool inQuotes = false;
  for (size_t i = 0; i < Line.size(); ++i) {
    const char c = Line[i];
    if (inQuotes) {
      if (c == '"') inQuotes = false;
    } else {
      if (c == '"') inQuotes = true;
      if (!Comment_.empty() && Line.compare(i, Comment_.size(), Comment_) == 0) break;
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

void TNwIniFile::ParseTextLine(const std::string& Raw, int LineNumber, TTextLine& Out) {
  Out = TTextLine();
  const std::string line = TrimSpaces_ ? Trim(Raw) : Raw;
  if (line.empty()) return;
  if (!Comment_.empty() && line.compare(0, Comment_.size(), Comment_) == 0) return;
  const std::string root(1, Delimiter_);
  if (line[0] == '[') {
    Out.Kind = TTextLine::tlHeader;
    std::string header = line;
    const size_t semicolon = header.find(';');
    if (semicolon != std::string::npos) header = TrimRight(header.substr(0, semicolon));
    Out.KeyPath = (header.size() >= 2 && header.back() == ']') ? root + header.substr(1, header.size() - 2)
                                                               : root + header.substr(1);
    return;
  }
  Out.Kind = TTextLine::tlValue;
  SplitLine(line, Out.Name, Out.Value, Out.HasDivider);
  if (!Out.HasDivider) {
    Out.Value = Out.Name;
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
    name = open == std::string::npos ? std::string() : name.substr(0, open);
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

// Works on the entry of the current section: one lookup among its children per line.
void TNwIniFile::ReadTextLines(const TStringList& Lines) {
  TNwIniEntry* const root = Root_.get();
  TNwIniEntry* section = root;
  bool skip = false;
  int lineNumber = 0;
  TTextLine line;
  for (const std::string& raw : Lines) {
    ParseTextLine(raw, ++lineNumber, line);
    if (line.Kind == TTextLine::tlSkip) continue;
    if (line.Kind == TTextLine::tlHeader) {
      TNwIniEntry* key = OpenSectionKey(line.KeyPath);
      skip = !key;  // a section whose key cannot be opened is skipped to the next header
      if (key) section = key;
      continue;
    }
    if (skip) continue;
    TNwIniEntry* entry = line.Name.empty() ? (section != root ? section : nullptr) : section->FindChild(line.Name);
    if (!entry) {
      if (line.Name.empty()) continue;
      entry = TNwIniEntry::NewChild(*section, line.Name, false);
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
      WriteTextLine(File, IsFreeLine(*c) ? ValueText(*c, simple) : c->Name + div + ValueText(*c, simple));
    }
  });
}

// Every line the writer would write is read back with the reader's own line parser; a
// name, value, item or key path that would come back otherwise (cut at a comment, split
// at a divider or line break, taken for a header or a list item, trimmed) is refused.
// Only the type the format guesses from a text, free-line numbers and letter case in
// lookups may change.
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
      ParseTextLine(c->Name + DivChar_ + text, 1, back);
      if (back.Kind != TTextLine::tlValue || back.Name != c->Name || back.Index != -1 || back.Value != text)
        Refuse(Path, c->Name, text, "(would read back as another name or value)");
    }
  });
}
