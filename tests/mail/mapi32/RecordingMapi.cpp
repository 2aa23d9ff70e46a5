// A Simple MAPI mailer for tests: writes down every call it receives and answers with the
// results the test put into the environment.
#include <windows.h>

#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "MailerProtocol.h"
#include "MapiWide.h"

namespace {

// Two sends at once on two threads append whole records.
std::mutex LogLock;

std::string Env(const char* Name) {
  char buf[1024];
  const DWORD n = GetEnvironmentVariableA(Name, buf, sizeof buf);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

ULONG EnvNumber(const char* Name, ULONG Default) {
  const std::string text = Env(Name);
  return text.empty() ? Default : static_cast<ULONG>(std::strtoul(text.c_str(), nullptr, 0));
}

class TRecord {
public:
  explicit TRecord(const char* Keyword) { Text_ += Keyword; }
  TRecord& Number(const char* Key, unsigned long long Value) {
    Text_ += ' ';
    Text_ += Key;
    Text_ += '=';
    Text_ += std::to_string(Value);
    return *this;
  }
  TRecord& Pointer(const char* Key, const void* Value) {
    Text_ += ' ';
    Text_ += Key;
    Text_ += Value ? "=set" : "=null";
    return *this;
  }
  TRecord& Text(const char* Key, const char* Value) {
    Text_ += ' ';
    Text_ += Key;
    Text_ += '=';
    if (!Value) {
      Text_ += "null";
      return *this;
    }
    Text_ += '"';
    for (const char* p = Value; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      if (c == '\\' || c == '"') {
        Text_ += '\\';
        Text_ += static_cast<char>(c);
      } else if (c < 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        Text_ += hex;
      } else {
        Text_ += static_cast<char>(c);
      }
    }
    Text_ += '"';
    return *this;
  }
  // A wide text as UTF-8, escaped as above.
  TRecord& Text(const char* Key, const wchar_t* Value) {
    if (!Value) return Text(Key, static_cast<const char*>(nullptr));
    const int n = WideCharToMultiByte(CP_UTF8, 0, Value, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(n > 0 ? static_cast<size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, Value, -1, &utf8[0], n, nullptr, nullptr);
    return Text(Key, utf8.c_str());
  }
  template <typename TRecip>
  TRecord& Recipient(const TRecip& R) {
    return Number("reserved", R.ulReserved)
        .Number("class", R.ulRecipClass)
        .Text("name", R.lpszName)
        .Text("address", R.lpszAddress)
        .Number("eidsize", R.ulEIDSize)
        .Pointer("entryid", R.lpEntryID);
  }
  const std::string& Line() const { return Text_; }

private:
  std::string Text_;
};

void Append(std::string Lines) {
  const std::string path = Env(MailerProtocol::LogFile);
  if (path.empty()) return;
  Lines += "end\n";
  std::lock_guard<std::mutex> guard(LogLock);
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fwrite(Lines.data(), 1, Lines.size(), f);
    std::fclose(f);
  }
}

template <typename TMessage>
std::string MessageLines(const TMessage* M) {
  if (!M) return "message null\n";
  std::string lines = TRecord("message")
                          .Number("reserved", M->ulReserved)
                          .Text("subject", M->lpszSubject)
                          .Text("note", M->lpszNoteText)
                          .Text("type", M->lpszMessageType)
                          .Text("date", M->lpszDateReceived)
                          .Text("conversation", M->lpszConversationID)
                          .Number("flags", M->flFlags)
                          .Number("recipcount", M->nRecipCount)
                          .Pointer("recips", M->lpRecips)
                          .Number("filecount", M->nFileCount)
                          .Pointer("files", M->lpFiles)
                          .Line() +
                      "\n";
  lines += M->lpOriginator ? TRecord("originator").Recipient(*M->lpOriginator).Line() : "originator null";
  lines += "\n";
  for (ULONG i = 0; M->lpRecips && i < M->nRecipCount; ++i)
    lines += TRecord("recipient").Recipient(M->lpRecips[i]).Line() + "\n";
  for (ULONG i = 0; M->lpFiles && i < M->nFileCount; ++i) {
    const auto& f = M->lpFiles[i];
    lines += TRecord("file")
                 .Number("reserved", f.ulReserved)
                 .Number("flags", f.flFlags)
                 .Number("position", f.nPosition)
                 .Text("path", f.lpszPathName)
                 .Text("name", f.lpszFileName)
                 .Pointer("type", f.lpFileType)
                 .Line() +
             "\n";
  }
  return lines;
}

// Holds a send open until the test lets it go, so that its watcher can be seen at work.
void BlockAsTheTestSays() {
  const std::string entered = Env(MailerProtocol::SendEntered);
  if (!entered.empty()) {
    if (HANDLE s = OpenSemaphoreA(SEMAPHORE_MODIFY_STATE, FALSE, entered.c_str())) {
      ReleaseSemaphore(s, 1, nullptr);
      CloseHandle(s);
    }
  }
  if (const ULONG delay = EnvNumber(MailerProtocol::SendDelayMs, 0)) Sleep(delay);
  const std::string release = Env(MailerProtocol::SendRelease);
  if (!release.empty()) {
    if (HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, release.c_str())) {
      WaitForSingleObject(e, MailerProtocol::ReleaseWaitMs);
      CloseHandle(e);
    }
  }
}

// Written before blocking, so that a test sees a send that is still running.
template <typename TMessage>
ULONG RecordSend(const char* Call, LHANDLE lhSession, ULONG_PTR ulUIParam, const TMessage* lpMessage, FLAGS flFlags,
                 ULONG ulReserved) {
  Append(TRecord(Call)
             .Number("session", lhSession)
             .Number("ui", ulUIParam)
             .Number("flags", flFlags)
             .Number("reserved", ulReserved)
             .Line() +
         "\n" + MessageLines(lpMessage));
  BlockAsTheTestSays();
  return EnvNumber(MailerProtocol::SendResult, SUCCESS_SUCCESS);
}

}  // namespace

extern "C" {

ULONG WINAPI MAPILogon(ULONG_PTR ulUIParam, LPSTR lpszProfileName, LPSTR lpszPassword, FLAGS flFlags,
                       ULONG ulReserved, LPLHANDLE lplhSession) {
  Append(TRecord("MAPILogon")
             .Number("ui", ulUIParam)
             .Text("profile", lpszProfileName)
             .Text("password", lpszPassword)
             .Number("flags", flFlags)
             .Number("reserved", ulReserved)
             .Line() +
         "\n");
  if (lplhSession) *lplhSession = EnvNumber(MailerProtocol::LogonSession, 0x5E55);
  return EnvNumber(MailerProtocol::LogonResult, SUCCESS_SUCCESS);
}

ULONG WINAPI MAPISendMail(LHANDLE lhSession, ULONG_PTR ulUIParam, lpMapiMessage lpMessage, FLAGS flFlags,
                          ULONG ulReserved) {
  return RecordSend("MAPISendMail", lhSession, ulUIParam, lpMessage, flFlags, ulReserved);
}

#ifndef VX_MAPI_ANSI_ONLY
// The same record under its own keyword, the texts as UTF-8.
ULONG WINAPI MAPISendMailW(LHANDLE lhSession, ULONG_PTR ulUIParam, SimpleMapi::MapiMessageW* lpMessage, FLAGS flFlags,
                           ULONG ulReserved) {
  return RecordSend("MAPISendMailW", lhSession, ulUIParam, lpMessage, flFlags, ulReserved);
}
#endif

ULONG WINAPI MAPILogoff(LHANDLE lhSession, ULONG_PTR ulUIParam, FLAGS flFlags, ULONG ulReserved) {
  Append(TRecord("MAPILogoff")
             .Number("session", lhSession)
             .Number("ui", ulUIParam)
             .Number("flags", flFlags)
             .Number("reserved", ulReserved)
             .Line() +
         "\n");
  return SUCCESS_SUCCESS;
}

}  // extern "C"
