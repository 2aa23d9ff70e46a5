/*
 * Takes apart the command line and the list file that name a command's paths, and turns the
 * outcome into a log record or a screen summary. Both parsers are strict: the first departure from
 * the expected form ends them with a reason, and the caller's results stay untouched until the
 * whole input has passed. A command line in the "*" form yields only the list file's name, so the
 * caller has to read that file and hand its bytes to ParseListText. The formatters then take the
 * filled structures, and both get the verb from the same table lookup.
 */
#include "VxFilesCommand.h"

#include "MenuCmds.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal without sign or leading zeros, as the handler writes it; Pos moves past it.
bool ReadCode(const std::string& Line, size_t& Pos, int32_t& Code) {
  // Kept for the checks after the loop: "0" is accepted, while "01" and an empty run of digits are
  // refused.
  const size_t Start = Pos;
  int64_t Value = 0;
  while (Pos < Line.size() && IsDigit(Line[Pos])) {
    Value = Value * 10 + (Line[Pos] - '0');
    // Tested at each digit, so Value never grows far enough to overflow 64 bits: 99999999999 is
    // refused at its tenth digit.
    if (Value > INT32_MAX) return false;
    ++Pos;
  }
  const size_t Length = Pos - Start;
  if (Length == 0 || (Length > 1 && Line[Start] == '0')) return false;
  Code = static_cast<int32_t>(Value);
  return true;
}

}  // namespace

bool ParseCommandLine(const std::string& Line, TVxCommand& Command, std::string& Error) {
  TVxCommand Result;
  size_t Pos = 0;
  if (!Line.empty() && Line[0] == '"') {
    const size_t Close = Line.find('"', 1);
    if (Close == std::string::npos) {
      Error = "the program path has no closing quote";
      return false;
    }
    Result.Program = Line.substr(1, Close - 1);
    Pos = Close + 1;
  } else {
    // An unquoted program path ends at the first space, so a path that holds spaces has to come
    // quoted.
    Pos = Line.find(' ');
    if (Pos == std::string::npos) Pos = Line.size();
    Result.Program = Line.substr(0, Pos);
  }
  if (Result.Program.empty()) {
    Error = "no program path";
    return false;
  }
  // Pos may equal the length here, which compare accepts; it then sees an empty rest and reports
  // the missing switch.
  if (Line.compare(Pos, 3, " -i") != 0) {
    Error = "the program path is not followed by one space and \"-i\"";
    return false;
  }
  Pos += 3;
  if (!ReadCode(Line, Pos, Result.Code)) {
    Error = "\"-i\" is not followed by a decimal command code (no sign, no leading zeros)";
    return false;
  }
  if (Line.compare(Pos, 2, " *") == 0) {
    // Unquoted and last: everything after the star is the path, spaces included.
    Result.UsesListFile = true;
    Result.ListFile = Line.substr(Pos + 2);
    if (Result.ListFile.empty()) {
      Error = "\"*\" is not followed by a list file path";
      return false;
    }
    Command = std::move(Result);
    return true;
  }
  // Not entered when nothing follows the code, so a command without paths is valid.
  while (Pos < Line.size()) {
    if (Line.compare(Pos, 2, " \"") != 0) {
      Error = "argument at column " + std::to_string(Pos + 1) + " is not one space and a quoted path";
      return false;
    }
    Pos += 2;
    // A backslash does not escape the quote: "C:\x y\" is a whole argument and keeps its final
    // backslash.
    const size_t Close = Line.find('"', Pos);
    if (Close == std::string::npos) {
      // Pos is zero-based and already past the opening quote, so as a one-based column it points
      // at that quote.
      Error = "the path at column " + std::to_string(Pos) + " has no closing quote";
      return false;
    }
    if (Close == Pos) {
      Error = "empty quoted path at column " + std::to_string(Pos - 1);
      return false;
    }
    Result.Paths.push_back(Line.substr(Pos, Close - Pos));
    Pos = Close + 1;
  }
  Command = std::move(Result);
  return true;
}

bool ParseListText(const std::string& Bytes, std::vector<std::string>& Paths, std::string& Error) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  while (Start < Bytes.size()) {
    const size_t End = Bytes.find_first_of("\r\n", Start);
    const size_t LineNumber = Lines.size() + 1;
    if (End == std::string::npos) {
      Error = "list file line " + std::to_string(LineNumber) + " does not end in CR LF";
      return false;
    }
    // The bounds test comes before the look at the next byte, as a CR may be the last byte of the
    // file.
    if (Bytes[End] != '\r' || End + 1 >= Bytes.size() || Bytes[End + 1] != '\n') {
      Error = "list file line " + std::to_string(LineNumber) + " ends in a lone CR or LF";
      return false;
    }
    if (End == Start) {
      Error = "list file line " + std::to_string(LineNumber) + " is empty";
      return false;
    }
    Lines.push_back(Bytes.substr(Start, End - Start));
    Start = End + 2;
  }
  Paths.insert(Paths.end(), Lines.begin(), Lines.end());
  return true;
}

const char* VerbOfCode(int32_t Code) {
  for (const TVerbRecord& Row : VerbTable)
    if (Row.Code == Code) return Row.Verb;
  return "?";
}

std::string LowerHex(const std::string& Bytes) {
  static const char Digits[] = "0123456789abcdef";
  std::string Text;
  Text.reserve(Bytes.size() * 2);
  // Unsigned, so that bytes above 0x7F index the digits correctly: 0xE9 gives "e9".
  for (unsigned char b : Bytes) {
    Text += Digits[b >> 4];
    Text += Digits[b & 0x0F];
  }
  return Text;
}

std::string FormatRecord(const TVxRecord& Record) {
  std::string Text = "[record]\ncmdline=" + Record.CommandLine + "\ncwd=" + Record.CurrentDirectory + "\n";
  if (!Record.Error.empty()) {
    Text += "error=" + Record.Error + "\n";
  } else {
    const TVxCommand& c = Record.Command;
    Text += "code=" + std::to_string(c.Code) + "\n";
    Text += std::string("verb=") + VerbOfCode(c.Code) + "\n";
    Text += "list=" + c.ListFile + "\n";
    Text += "listhex=" + LowerHex(Record.ListBytes) + "\n";
    for (const std::string& Path : c.Paths) Text += "path=" + Path + "\n";
  }
  Text += "[end]\n";
  return Text;
}

std::string FormatSummary(const TVxCommand& Command, bool ListDeleted) {
  std::string Text = std::string("VxFiles.exe: ") + VerbOfCode(Command.Code) + " (code " +
                     std::to_string(Command.Code) + "), " + std::to_string(Command.Paths.size()) + " path(s)";
  if (Command.UsesListFile)
    Text += " from the list file " + Command.ListFile + (ListDeleted ? " (deleted)" : " (kept)");
  Text += "\n";
  // A long selection would fill the screen: its head and tail, the log has every path.
  const size_t Count = Command.Paths.size();
  for (size_t i = 0; i < Count; ++i) {
    // With 9 paths, 0 to 2 are printed, then "5 more"; i becomes 7, the loop's increment makes it
    // 8, and the last path follows.
    if (Count > 8 && i == 3) {
      Text += "  ... " + std::to_string(Count - 4) + " more ...\n";
      i = Count - 2;
      continue;
    }
    Text += "  " + Command.Paths[i] + "\n";
  }
  return Text;
}
