#include "VxIniCommand.h"

#include <cstdio>
#include <cstring>

#include "NwStrUtils.h"
#include "RtlStrings.h"

const char* const VxIniUsage =
    "Usage: vxini [OPTIONS] FILE COMMAND [ARGS]\n"
    "       vxini --registry ROOT\\PATH COMMAND [ARGS]   (Windows build only)\n"
    "\n"
    "Inspects and edits settings files of the settings store, text or binary.\n"
    "\n"
    "Commands:\n"
    "  tree                       print every key and value, indented by depth\n"
    "  get KEY NAME               print one value (multi-strings one item a line)\n"
    "  set-int KEY NAME VALUE     set an integer; VALUE is a 32-bit decimal number\n"
    "  set-str KEY NAME VALUE     set a string\n"
    "  delete KEY [NAME]          delete a value, or without NAME the key itself\n"
    "  convert OUT [--to text|binary] [--to-simple|--to-nested]\n"
    "                             write the settings to OUT (default: same format)\n"
    "\n"
    "KEY is a key path such as \\Options\\Mail or Options\\Mail; \\ or \"\" is the root.\n"
    "An empty NAME is the key's own value.\n"
    "\n"
    "Options:\n"
    "  --binary      FILE is a binary settings file\n"
    "  --text        FILE is a text settings file\n"
    "                (default: binary when FILE starts with 01 00 00 00 00, else text)\n"
    "  --simple      FILE has flat keys: section names are taken whole, \\ included\n"
    "  --registry ROOT\\PATH\n"
    "                work on the registry store below ROOT (HKCU, HKLM, HKCR, HKU, HKCC\n"
    "                or their HKEY_ names) and PATH, e.g. HKCU\\SOFTWARE\\Norwend\\VxFiles\n"
    "  --            end of options (for a VALUE that starts with --)\n"
    "  -h, --help    this text\n"
    "\n"
    "Tree lines: '[Key]' for a key, 'name (type) = value' for a value; types are\n"
    "boolean, integer, string, multi-string, binary, float. Strings are quoted, with\n"
    "\\\\, \\\", \\r, \\n, \\t and \\xNN for control bytes.\n"
    "\n"
    "set-int, set-str and delete rewrite FILE in its own format: comments, blank lines\n"
    "and the order of values and subkeys are not kept. A string that a text file cannot\n"
    "hold unchanged (a line break, a comment character, text that reads back as another\n"
    "type) is refused. Nothing is written when FILE could not be read completely.\n"
    "\n"
    "Exit status: 0 success, 1 failure (file, registry, missing value), 2 bad usage.\n";

namespace {

struct TVerbRow {
  const char* Name;
  size_t MinArgs;
  size_t MaxArgs;
  bool FileOnly;
};

constexpr TVerbRow VerbTable[] = {
    {"tree", 0, 0, false},    {"get", 2, 2, false},    {"set-int", 3, 3, false},
    {"set-str", 3, 3, false}, {"delete", 1, 2, false}, {"convert", 1, 1, true},
};

struct TRootRow {
  const char* Short;
  const char* Long;
  TRegRootType Root;
};

constexpr TRootRow RootTable[] = {
    {"HKCR", "HKEY_CLASSES_ROOT", rrtHKEY_CLASSES_ROOT},
    {"HKCU", "HKEY_CURRENT_USER", rrtHKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", rrtHKEY_LOCAL_MACHINE},
    {"HKU", "HKEY_USERS", rrtHKEY_USERS},
    {"HKCC", "HKEY_CURRENT_CONFIG", rrtHKEY_CURRENT_CONFIG},
};

const TVerbRow* FindVerb(const std::string& Name) {
  for (const TVerbRow& Row : VerbTable)
    if (Name == Row.Name) return &Row;
  return nullptr;
}

bool ParseFormat(const std::string& Text, TVxFormat& Format) {
  if (Text == "text") {
    Format = TVxFormat::Text;
    return true;
  }
  if (Text == "binary") {
    Format = TVxFormat::Binary;
    return true;
  }
  return false;
}

}  // namespace

bool ParseRegistryLocation(const std::string& Text, TRegRootType& Root, std::string& Path) {
  size_t Cut = Text.find('\\');
  std::string RootName = Text.substr(0, Cut);
  const TRootRow* Found = nullptr;
  for (const TRootRow& Row : RootTable)
    if (SameTextAscii(RootName, Row.Short) || SameTextAscii(RootName, Row.Long)) Found = &Row;
  if (!Found) return false;
  std::string Rest = Cut == std::string::npos ? std::string() : Text.substr(Cut);
  while (!Rest.empty() && Rest.back() == '\\') Rest.pop_back();
  // The whole root is never a store: deleting "\" there would empty the hive.
  if (Rest.find_first_not_of('\\') == std::string::npos) return false;
  if (Rest.find("\\\\") != std::string::npos) return false;
  Root = Found->Root;
  Path = Rest;
  return true;
}

bool ParseVxIniCommand(const std::vector<std::string>& Argv, TVxIniCommand& Command, std::string& Error) {
  Command = TVxIniCommand();
  std::vector<std::string> Positional;
  bool Options = true;
  bool TextGiven = false, BinaryGiven = false, ToGiven = false;
  for (size_t i = 0; i < Argv.size(); ++i) {
    const std::string& A = Argv[i];
    if (!Options || A.size() < 2 || A[0] != '-' || (A[1] != '-' && A != "-h")) {
      Positional.push_back(A);
      continue;
    }
    if (A == "--") {
      Options = false;
    } else if (A == "-h" || A == "--help") {
      Command.Help = true;
      return true;
    } else if (A == "--binary") {
      BinaryGiven = true;
      Command.Format = TVxFormat::Binary;
    } else if (A == "--text") {
      TextGiven = true;
      Command.Format = TVxFormat::Text;
    } else if (A == "--simple") {
      Command.Simple = true;
    } else if (A == "--registry") {
      if (++i == Argv.size()) {
        Error = "--registry needs ROOT\\PATH";
        return false;
      }
      if (!ParseRegistryLocation(Argv[i], Command.RegRoot, Command.RegPath)) {
        Error = "--registry '" + Argv[i] + "': expected ROOT\\PATH with ROOT one of HKCU, HKLM, HKCR, HKU, HKCC and a non-empty PATH";
        return false;
      }
      Command.Registry = true;
    } else if (A == "--to") {
      if (++i == Argv.size() || !ParseFormat(Argv[i], Command.ToFormat)) {
        Error = "--to needs 'text' or 'binary'";
        return false;
      }
      ToGiven = true;
    } else if (A == "--to-simple" || A == "--to-nested") {
      TVxLayout L = A == "--to-simple" ? TVxLayout::Simple : TVxLayout::Nested;
      if (Command.ToLayout != TVxLayout::Keep && Command.ToLayout != L) {
        Error = "--to-simple and --to-nested exclude each other";
        return false;
      }
      Command.ToLayout = L;
    } else {
      Error = "unknown option '" + A + "'";
      return false;
    }
  }
  if (TextGiven && BinaryGiven) {
    Error = "--text and --binary exclude each other";
    return false;
  }
  if (Command.Registry && (TextGiven || BinaryGiven || Command.Simple)) {
    Error = "--text, --binary and --simple are for files, not with --registry";
    return false;
  }

  size_t Next = 0;
  if (!Command.Registry) {
    if (Positional.empty()) {
      Error = "no FILE given (see vxini --help)";
      return false;
    }
    Command.File = Positional[Next++];
    if (Command.File.empty()) {
      Error = "FILE is empty";
      return false;
    }
  }
  if (Next == Positional.size()) {
    Error = "no COMMAND given (see vxini --help)";
    return false;
  }
  Command.Verb = Positional[Next++];
  Command.Args.assign(Positional.begin() + static_cast<std::ptrdiff_t>(Next), Positional.end());

  const TVerbRow* Verb = FindVerb(Command.Verb);
  if (!Verb) {
    Error = "unknown command '" + Command.Verb + "' (see vxini --help)";
    return false;
  }
  if (Command.Args.size() < Verb->MinArgs || Command.Args.size() > Verb->MaxArgs) {
    Error = "wrong number of arguments for '" + Command.Verb + "' (see vxini --help)";
    return false;
  }
  if (Verb->FileOnly && Command.Registry) {
    Error = "'" + Command.Verb + "' works on files only";
    return false;
  }
  if (Command.Verb != "convert" && (ToGiven || Command.ToLayout != TVxLayout::Keep)) {
    Error = "--to, --to-simple and --to-nested belong to 'convert'";
    return false;
  }
  if (Command.Verb == "convert" && Command.Args[0].empty()) {
    Error = "OUT is empty";
    return false;
  }
  if (Command.Verb == "set-int" && !DecimalTextToInt(Command.Args[2], Command.IntValue)) {
    Error = "VALUE '" + Command.Args[2] + "' is not a 32-bit decimal number (-2147483648 to 2147483647)";
    return false;
  }
  return true;
}

bool LooksLikeBinarySettings(const std::string& Head) {
  static const char Root[5] = {1, 0, 0, 0, 0};
  return Head.size() >= 5 && std::memcmp(Head.data(), Root, 5) == 0;
}

const char* ValueTypeName(TIniValueType Type) {
  switch (Type) {
    case ivtBoolean: return "boolean";
    case ivtInteger: return "integer";
    case ivtString: return "string";
    case ivtMultiString: return "multi-string";
    case ivtBinary: return "binary";
    case ivtFloat: return "float";
    default: return "unknown";
  }
}

namespace {

void AppendHexByte(std::string& Out, unsigned char C) {
  char Buf[8];
  std::snprintf(Buf, sizeof Buf, "\\x%02X", C);
  Out += Buf;
}

}  // namespace

std::string QuoteText(const std::string& Text) {
  std::string Out = "\"";
  for (char Ch : Text) {
    unsigned char C = static_cast<unsigned char>(Ch);
    switch (C) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\r': Out += "\\r"; break;
      case '\n': Out += "\\n"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (C < 32 || C == 127)
          AppendHexByte(Out, C);
        else
          Out += Ch;
    }
  }
  Out += '"';
  return Out;
}

std::string ShowName(const std::string& Text) {
  std::string Out;
  for (char Ch : Text) {
    unsigned char C = static_cast<unsigned char>(Ch);
    if (C < 32 || C == 127)
      AppendHexByte(Out, C);
    else
      Out += Ch;
  }
  return Out;
}

std::vector<std::string> SplitCrLfLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Text.size()) {
    size_t End = Text.find("\r\n", Start);
    if (End == std::string::npos) {
      Lines.push_back(Text.substr(Start));
      break;
    }
    Lines.push_back(Text.substr(Start, End - Start));
    Start = End + 2;
  }
  return Lines;
}

std::string RenderValue(const TVxShownValue& Value) {
  switch (Value.Type) {
    case ivtString:
      return QuoteText(Value.Text);
    case ivtMultiString: {
      std::string Out = "[";
      for (size_t i = 0; i < Value.Items.size(); ++i) {
        if (i) Out += ", ";
        Out += QuoteText(Value.Items[i]);
      }
      return Out + "]";
    }
    case ivtBinary: {
      // The store's hex text is "4B5A <count> <bytes> "; show only the bytes.
      std::string Bytes;
      size_t Marker = Value.Text.find(' ');
      size_t Count = Marker == std::string::npos ? Marker : Value.Text.find(' ', Marker + 1);
      if (Count != std::string::npos) Bytes = Value.Text.substr(Count + 1);
      while (!Bytes.empty() && Bytes.back() == ' ') Bytes.pop_back();
      return Bytes.empty() ? "(empty)" : Bytes;
    }
    default:
      return ShowName(Value.Text);
  }
}
