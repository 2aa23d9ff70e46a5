#include "RecordingMailer.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "MailerProtocol.h"
#include "RtlCodePage.h"
#include "TestKit.h"

namespace {

// The build passes the mailer's path as the build machine writes it.
std::string BuiltMailerPath(TMailerBuild Build) {
  return WinPath(Build == TMailerBuild::Wide ? VX_RECORDING_MAILER_DLL : VX_RECORDING_MAILER_ANSI_DLL);
}

std::string ReadWholeFile(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void SetEnv(const char* Name, const std::string& Value) {
  SetEnvironmentVariableA(Name, Value.empty() ? nullptr : Value.c_str());
}

// One log line: its keyword and its key=value pairs, texts unescaped.
struct TLine {
  std::string Keyword;
  std::map<std::string, TMailerText> Values;  // no value: "null"

  uint32_t Number(const char* Key) const {
    auto it = Values.find(Key);
    return it != Values.end() && it->second ? static_cast<uint32_t>(std::strtoul(it->second->c_str(), nullptr, 10)) : 0;
  }
  bool Set(const char* Key) const {
    auto it = Values.find(Key);
    return it != Values.end() && it->second && *it->second == "set";
  }
  TMailerText Text(const char* Key) const {
    auto it = Values.find(Key);
    return it != Values.end() ? it->second : TMailerText();
  }
};

TLine ParseLine(const std::string& Line) {
  TLine parsed;
  size_t i = Line.find(' ');
  parsed.Keyword = Line.substr(0, i);
  while (i != std::string::npos && i < Line.size()) {
    ++i;
    const size_t eq = Line.find('=', i);
    if (eq == std::string::npos) break;
    const std::string key = Line.substr(i, eq - i);
    i = eq + 1;
    if (i < Line.size() && Line[i] == '"') {
      std::string text;
      for (++i; i < Line.size() && Line[i] != '"'; ++i) {
        if (Line[i] != '\\' || i + 1 >= Line.size()) {
          text += Line[i];
        } else if (Line[i + 1] == 'x' && i + 3 < Line.size()) {
          text += static_cast<char>(std::strtoul(Line.substr(i + 2, 2).c_str(), nullptr, 16));
          i += 3;
        } else {
          text += Line[++i];
        }
      }
      parsed.Values[key] = text;
      i = i + 1 < Line.size() ? i + 1 : std::string::npos;
    } else {
      const size_t end = Line.find(' ', i);
      const std::string word = Line.substr(i, end == std::string::npos ? std::string::npos : end - i);
      parsed.Values[key] = word == "null" ? TMailerText() : TMailerText(word);
      i = end;
    }
  }
  return parsed;
}

// A text in both forms; a wide call logs its texts as UTF-8.
void TextsOf(const TLine& L, const char* Key, bool Wide, TMailerText& Ansi, TMailerWideText& Utf16) {
  const TMailerText logged = L.Text(Key);
  Ansi.reset();
  Utf16.reset();
  if (!logged) return;
  if (!Wide) {
    Ansi = logged;
    Utf16 = AnsiToWideShown(*logged);
    return;
  }
  Utf16 = FromUtf8(*logged);
  std::string exact;
  Ansi = WideToAnsi(*Utf16, exact) ? exact : WideToAnsiShown(*Utf16);
}

TMailerRecipient RecipientOf(const TLine& L, bool Wide) {
  TMailerRecipient r;
  r.Reserved = L.Number("reserved");
  r.RecipClass = L.Number("class");
  TextsOf(L, "name", Wide, r.Name, r.WideName);
  TextsOf(L, "address", Wide, r.Address, r.WideAddress);
  r.EIDSize = L.Number("eidsize");
  r.HasEntryID = L.Set("entryid");
  return r;
}

std::atomic<int> LogCounter{0};

}  // namespace

std::string TRecordingMailer::SystemLibraryPath() {
  char dir[MAX_PATH + 1] = {};
  const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
  return std::string(dir, n < MAX_PATH ? n : 0) + "\\mapi32.dll";
}

std::string TRecordingMailer::Install(TMailerBuild Build) {
  const std::string source = BuiltMailerPath(Build), target = SystemLibraryPath();
  const std::string built = ReadWholeFile(source);
  if (built.empty()) return "cannot read the built mailer " + source;
  // A copy that is in place may be loaded already and then cannot be overwritten.
  if (ReadWholeFile(target) == built) return "";
  if (!CopyFileA(source.c_str(), target.c_str(), FALSE))
    return "cannot copy " + source + " to " + target + ", error " + std::to_string(GetLastError());
  return "";
}

TRecordingMailer::TRecordingMailer(TMailerBuild Build, void (*ReleaseLoaded)())
    : Build_(Build), ReleaseLoaded_(ReleaseLoaded) {
  if (ReleaseLoaded_) ReleaseLoaded_();
  Error_ = Install(Build_);
  LogPath_ = TempFolder() + "vxmapi-" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(++LogCounter) + ".log";
  DeleteFileA(LogPath_.c_str());
  SetEnv(MailerProtocol::LogFile, LogPath_);
  SetResults(TMailerResults());
}

TRecordingMailer::~TRecordingMailer() {
  SetResults(TMailerResults());
  SetEnv(MailerProtocol::LogFile, "");
  DeleteFileA(LogPath_.c_str());
  if (Build_ == TMailerBuild::Wide) return;
  if (ReleaseLoaded_) ReleaseLoaded_();
  Install(TMailerBuild::Wide);
}

void TRecordingMailer::SetResults(const TMailerResults& Results) {
  SetEnv(MailerProtocol::LogonResult, std::to_string(Results.LogonResult));
  SetEnv(MailerProtocol::LogonSession, std::to_string(Results.LogonSession));
  SetEnv(MailerProtocol::SendResult, std::to_string(Results.SendResult));
  SetEnv(MailerProtocol::SendDelayMs, Results.SendDelayMs ? std::to_string(Results.SendDelayMs) : "");
  SetEnv(MailerProtocol::SendEntered, Results.SendEnteredSemaphore);
  SetEnv(MailerProtocol::SendRelease, Results.SendReleaseEvent);
}

void TRecordingMailer::ClearCalls() { DeleteFileA(LogPath_.c_str()); }

std::vector<TMailerCall> TRecordingMailer::CallsOf(const std::string& Function) const {
  std::vector<TMailerCall> Found;
  for (TMailerCall& c : Calls())
    if (c.Function == Function) Found.push_back(std::move(c));
  return Found;
}

std::vector<TMailerCall> TRecordingMailer::Calls() const {
  std::vector<TMailerCall> calls;
  std::istringstream log(ReadWholeFile(LogPath_));
  std::string text;
  TMailerCall* call = nullptr;
  while (std::getline(log, text)) {
    const TLine line = ParseLine(text);
    if (line.Keyword == "MAPILogon" || line.Keyword == "MAPISendMail" || line.Keyword == "MAPISendMailW" ||
        line.Keyword == "MAPILogoff") {
      calls.emplace_back();
      call = &calls.back();
      call->Wide = line.Keyword == "MAPISendMailW";
      call->Function = call->Wide ? "MAPISendMail" : line.Keyword;
      call->Session = line.Number("session");
      call->UIParam = line.Number("ui");
      call->Flags = line.Number("flags");
      call->Reserved = line.Number("reserved");
      call->ProfileName = line.Text("profile");
      call->Password = line.Text("password");
    } else if (!call || line.Keyword == "end") {
      call = nullptr;
    } else if (line.Keyword == "message") {
      TMailerMessage& m = call->Message;
      call->HasMessage = !line.Values.empty();
      m.Reserved = line.Number("reserved");
      TextsOf(line, "subject", call->Wide, m.Subject, m.WideSubject);
      TextsOf(line, "note", call->Wide, m.NoteText, m.WideNoteText);
      m.MessageType = line.Text("type");
      m.DateReceived = line.Text("date");
      m.ConversationID = line.Text("conversation");
      m.Flags = line.Number("flags");
      m.RecipCount = line.Number("recipcount");
      m.HasRecips = line.Set("recips");
      m.FileCount = line.Number("filecount");
      m.HasFiles = line.Set("files");
    } else if (line.Keyword == "originator") {
      call->Message.HasOriginator = !line.Values.empty();
      call->Message.Originator = RecipientOf(line, call->Wide);
    } else if (line.Keyword == "recipient") {
      call->Message.Recipients.push_back(RecipientOf(line, call->Wide));
    } else if (line.Keyword == "file") {
      TMailerFile f;
      f.Reserved = line.Number("reserved");
      f.Flags = line.Number("flags");
      f.Position = line.Number("position");
      TextsOf(line, "path", call->Wide, f.PathName, f.WidePathName);
      TextsOf(line, "name", call->Wide, f.FileName, f.WideFileName);
      f.HasFileType = line.Set("type");
      call->Message.Files.push_back(f);
    }
  }
  return calls;
}
