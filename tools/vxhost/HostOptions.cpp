/*
 * Parses the command line into TOptions and converts menu flags between text and bits.
 * ParseOptions walks argv once; its lambdas consume the value after an option, and one shared
 * check behind the if chain reports a missing or bad value with the usage text. ParseFlags and
 * FlagsText read the same table, one to parse names and the other to print them. Fields may
 * already have changed when a usage error is returned, so the options are meant for use only after
 * a result of 0.
 */
#include "HostOptions.h"

#include <cstdlib>

#include "HostConsole.h"
#include "RtlCodePage.h"

const char HostUsage[] =
    "usage: vxhost [options] [FILE...]\n"
    "Creates the context-menu handler through COM, hands it FILE... (items of one folder) as\n"
    "Explorer does, prints the menu it builds with identifiers, states, verbs and help texts,\n"
    "and optionally invokes an item. Without files Initialize is not called.\n"
    "  --clsid {GUID}      handler class (default " VX_HANDLER_CLSID_TEXT ")\n"
    "  --first N           idCmdFirst (default 1)\n"
    "  --last N            idCmdLast (default 0x7FFF)\n"
    "  --flags F           uFlags: a number or names joined by '|' (normal, defaultonly,\n"
    "                      verbsonly, explore, noverbs, canrename, nodefault, extendedverbs)\n"
    "  --index N           indexMenu (default 0)\n"
    "  --cch N             buffer size for GetCommandString (default 260)\n"
    "  --invoke ITEM       InvokeCommand for an item offset (a number) or a caption, with or\n"
    "                      without its '&', in any case (expects S_OK for an offset of the\n"
    "                      menu, E_FAIL else)\n"
    "  --verb TEXT         InvokeCommand with a verb string (expects E_FAIL)\n"
    "  --close-messages    print and close the message boxes the handler shows\n"
    "  --brief             the menu without verbs and help texts (GetCommandString not called)\n"
    "  --picture FILE      show the menu on the screen (TrackPopupMenu in a shown window) and\n"
    "                      open its submenus with the keyboard as a user would; print the\n"
    "                      rectangle of the open menus as \"picture: WxH+X+Y\" and keep them\n"
    "                      open until FILE exists (at most 60 s), then close them\n"
    "Windows 11 menu:\n"
    "  --modern            take the command class straight from the DLL's DllGetClassObject,\n"
    "                      as a package's COM catalog does, hand it FILE... as a shell item\n"
    "                      array (any folders; none: a null array) and print its command tree\n"
    "                      with titles, tooltips, icons, flags and states; --invoke TITLE\n"
    "                      invokes the shown, enabled command of that title ('&' and case\n"
    "                      ignored); --brief leaves out tooltips, icons and canonical names\n"
    "                      (icons and canonical names are shown where a command has one)\n"
    "  --dll PATH          the DLL (default: the InprocServer32 path of the handler class)\n"
    "  --command-clsid {GUID}  the command class (default " VX_COMMAND_CLSID_TEXT ")\n";

namespace {

// GetCommandString's buffers are Cch + 1 characters: far more than any verb or help text, and
// small enough that the sum neither wraps nor fails to allocate in a 32-bit host.
constexpr UINT MaxCch = 0x10000;

// Names must stay lower-case letters a to z, because FlagsText upper-cases them by plain
// arithmetic. The order of the rows is the order of printing.
constexpr TFlagName MenuFlagNames[] = {
    {CMF_NORMAL, "normal"},       {CMF_DEFAULTONLY, "defaultonly"}, {CMF_VERBSONLY, "verbsonly"},
    {CMF_EXPLORE, "explore"},     {CMF_NOVERBS, "noverbs"},         {CMF_CANRENAME, "canrename"},
    {CMF_NODEFAULT, "nodefault"}, {CMF_EXTENDEDVERBS, "extendedverbs"},
};

// Tries the whole text as a number first, then as names joined by '|'. Flags is written only on
// success; one unknown or empty name refuses the whole text.
bool ParseFlags(const std::wstring& Text, UINT& Flags) {
  unsigned long Number = 0;
  if (ParseNumber(Text, Number)) {
    Flags = static_cast<UINT>(Number);
    return true;
  }
  UINT Result = 0;
  size_t Start = 0;
  // The test is <= so that the empty piece after a trailing '|' is still seen and refused: for
  // "normal|" Start becomes 7, equal to the size. After a last good piece Start is size + 1 and
  // the loop ends.
  while (Start <= Text.size()) {
    size_t End = Text.find(L'|', Start);
    if (End == std::wstring::npos) End = Text.size();
    const std::string Name = Utf8(Text.substr(Start, End - Start));
    bool Known = false;
    for (const TFlagName& Row : MenuFlagNames)
      if (::lstrcmpiA(Name.c_str(), Row.Name) == 0) {
        Result |= Row.Flag;
        Known = true;
      }
    if (!Known) return false;
    Start = End + 1;
  }
  Flags = Result;
  return true;
}

}  // namespace

std::string FlagsText(UINT Flags) {
  if (Flags == CMF_NORMAL) return "CMF_NORMAL";
  std::string Text;
  UINT Left = Flags;
  for (const TFlagName& Row : MenuFlagNames) {
    // CMF_NORMAL is zero and would match every value, so its row is skipped here.
    if (Row.Flag && (Flags & Row.Flag) == Row.Flag) {
      std::string Name = Row.Name;
      for (char& c : Name) c = static_cast<char>(c - 'a' + 'A');
      Text += (Text.empty() ? "CMF_" : "|CMF_") + Name;
      Left &= ~Row.Flag;
    }
  }
  // Bits that no row names are kept as one number: 0x1004 prints as "CMF_EXPLORE|0x1000".
  if (Left) Text += (Text.empty() ? "" : "|") + Hex(Left, 1);
  return Text;
}

bool ParseNumber(const std::wstring& Text, unsigned long& Value) {
  if (Text.empty()) return false;
  wchar_t* End = nullptr;
  // Parsing stops at the first character that does not fit, and the check below then refuses the
  // text. So "12x" fails, and so does "08", where the leading 0 means octal. Value is overwritten
  // even when the result is false.
  Value = std::wcstoul(Text.c_str(), &End, 0);
  return End && *End == L'\0';
}

int ParseOptions(int argc, wchar_t** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring a = argv[i];
    // Moves i past the value, so that the main loop does not read it as an option or a file.
    // Whatever comes next is taken, even text that starts with '-'.
    auto Value = [&](std::wstring& v) {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    // Leaves n as it was when the value is missing or not a number.
    auto Number = [&](UINT& n) {
      std::wstring v;
      unsigned long x = 0;
      if (!Value(v) || !ParseNumber(v, x)) return false;
      n = static_cast<UINT>(x);
      return true;
    };
    std::wstring v;
    bool Ok = true;
    if (a == L"--help" || a == L"-h") {
      Out(HostUsage);
      return 1;
    } else if (a == L"--clsid") {
      Ok = Value(o.ClsidText) && SUCCEEDED(::CLSIDFromString(&o.ClsidText[0], &o.Clsid));
    } else if (a == L"--first") {
      Ok = Number(o.First);
    } else if (a == L"--last") {
      Ok = Number(o.Last);
    } else if (a == L"--index") {
      Ok = Number(o.Index);
    } else if (a == L"--cch") {
      Ok = Number(o.Cch) && o.Cch <= MaxCch;
    } else if (a == L"--flags") {
      Ok = Value(v) && ParseFlags(v, o.Flags);
    } else if (a == L"--invoke") {
      Ok = Value(o.Invoke);
      // A separate flag is needed because an empty value is accepted, so an empty o.Invoke does
      // not mean that the option was absent.
      o.HasInvoke = true;
    } else if (a == L"--verb") {
      // Converting here turns a verb that WideToAnsi refuses into a usage error, before a menu is
      // built.
      Ok = Value(o.Verb) && WideToAnsi(o.Verb, o.VerbAnsi);
      o.HasVerb = true;
    } else if (a == L"--close-messages") {
      o.CloseMessages = true;
    } else if (a == L"--brief") {
      o.Brief = true;
    } else if (a == L"--picture") {
      Ok = Value(o.PictureDone);
      o.HasPicture = true;
    } else if (a == L"--modern") {
      o.Modern = true;
    } else if (a == L"--dll") {
      // With empty paths refused, an empty o.Dll after parsing means that no --dll was given.
      Ok = Value(o.Dll) && !o.Dll.empty();
    } else if (a == L"--command-clsid") {
      Ok = Value(o.CommandClsidText) && SUCCEEDED(::CLSIDFromString(&o.CommandClsidText[0], &o.CommandClsid));
    } else if (a == L"--") {
      // Everything after "--" is a file, even a name starting with '-'. This loop uses up argv, so
      // the outer one ends too.
      for (++i; i < argc; ++i) o.Files.push_back(argv[i]);
    } else if (a.size() > 1 && a[0] == L'-') {
      // A lone "-" does not get here: it has only one character and is taken as a file.
      Err("vxhost: unknown option " + Utf8(a) + "\n" + HostUsage);
      return 2;
    } else {
      o.Files.push_back(a);
    }
    // The name in a is a copy made before i moved, so the message names the option and not its
    // value.
    if (!Ok) {
      Err("vxhost: " + Utf8(a) + " needs a valid value\n" + HostUsage);
      return 2;
    }
  }
  return 0;
}
