#include "vaMail.h"

#include <windows.h>

#include <mapi.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "MapiBinding.h"
#include "NwStrToken.h"
#include "NwTools.h"
#include "RtlCodePage.h"
#include "RtlRegistry.h"
#include "RtlStrings.h"
#include "WinHandles.h"

namespace {

const char MessagingKey[] = "\\SOFTWARE\\Microsoft\\Windows Messaging Subsystem";
const char MailerLibrary[] = "MAPI32.DLL";
const char NoteWindowClass[] = "ATH_Note";
constexpr DWORD MailerBufferSize = 261;
constexpr ULONG NoPosition = 0xFFFFFFFF;
constexpr FLAGS DialogSendFlags = MAPI_LOGON_UI | MAPI_NEW_SESSION | MAPI_DIALOG;
constexpr DWORD WatchPollMs = 100;
constexpr DWORD WatchPollAfterFoundMs = 1000;

bool IsAnsiLeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

// ---- Is a mailer registered --------------------------------------------------------

// Only the bytes the registry reported count: a value stored without a terminator reads
// as itself, not with whatever follows it in the buffer. A value longer than the mailer's
// buffer would not fit it, and counts as no "1".
bool MapiValueIsOne(const TRegistry& Key) {
  DWORD type = REG_NONE;
  std::string value;
  if (!Key.ReadValue("MAPI", type, value) || value.size() > MailerBufferSize) return false;
  const size_t end = value.find('\0');
  if (end != std::string::npos) value.resize(end);
  return value == "1";
}

bool MailerRegistered() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExA(&info)) return false;
  if (info.dwMajorVersion > 3 || (info.dwMajorVersion == 3 && info.dwMinorVersion > 51)) {
    TRegistry key(HKEY_LOCAL_MACHINE);
    if (!key.OpenKey(MessagingKey, false, true)) return false;
    return MapiValueIsOne(key);
  }
  return GetProfileIntA("Mail", "MAPI", 0) != 0;
}

// ---- Attachments ---------------------------------------------------------------------

// The buffer grows to what the call asks for: a long path is expanded whole or not at all.
bool FullPathOf(const std::wstring& Path, std::wstring& Full) {
  std::wstring buf(MAX_PATH, L'\0');
  // The current directory may change between the calls; a few rounds settle it.
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = GetFullPathNameW(Path.c_str(), static_cast<DWORD>(buf.size()), &buf[0], nullptr);
    if (n == 0) return false;
    if (n < buf.size()) {
      buf.resize(n);
      Full.swap(buf);
      return true;
    }
    buf.assign(n, L'\0');
  }
  return false;
}

// Paths of MAX_PATH and more reach the file system only with the "\\?\" prefix on
// systems that are not long-path aware.
std::wstring FileSystemPath(const std::wstring& Full) {
  if (Full.size() < MAX_PATH || Full.compare(0, 4, L"\\\\?\\") == 0 || Full.compare(0, 4, L"\\\\.\\") == 0)
    return Full;
  if (Full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

bool IsExistingFile(const std::wstring& Full) {
  const DWORD attributes = GetFileAttributesW(FileSystemPath(Full).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The ANSI full path of an existing file named by Piece; false drops the piece.
bool AttachmentPath(const std::string& Piece, std::string& Full) {
  // A zero byte would end the path early and name another file.
  if (Piece.find('\0') != std::string::npos) return false;
  std::wstring wide, fullWide;
  if (!AnsiToWide(Piece, wide) || !FullPathOf(wide, fullWide) || !IsExistingFile(fullWide)) return false;
  // Exact or not at all: a best-fit or default character would name another file.
  return WideToAnsi(fullWide, Full);
}

// A file list from the shell is split at CR LF only, since ";" is legal in file names;
// only a list without any CR LF is split at ";".
template <typename TVisit>
void ForEachListedPath(const std::string& FileList, TVisit Visit) {
  const std::string separator = FileList.find("\r\n") != std::string::npos ? "\r\n" : ";";
  for (size_t start = 0; start < FileList.size();) {
    size_t end = FileList.find(separator, start);
    if (end == std::string::npos) end = FileList.size();
    if (end > start) Visit(FileList.substr(start, end - start));
    start = end + separator.size();
  }
}

// The full paths one after another, each ending in a zero; the descriptors point into the
// buffers once they are complete. A display name is the path's last part unless the
// attachment has a name of its own.
template <typename TChar>
struct TAttachments {
  using TText = std::basic_string<TChar>;
  TText Paths;
  TText OwnNames;
  struct TEntry {
    size_t Path, Name;
    bool OwnName;
  };
  std::vector<TEntry> Entries;

  void Add(const TText& Full, size_t NameStart) {
    Entries.push_back({Paths.size(), Paths.size() + NameStart, false});
    Paths.append(Full).push_back(TChar());
  }
  void Add(const TText& Full, const TText& Name) {
    Entries.push_back({Paths.size(), OwnNames.size(), true});
    Paths.append(Full).push_back(TChar());
    OwnNames.append(Name).push_back(TChar());
  }
};

TAttachments<char> CollectAttachments(const std::string& FileList) {
  TAttachments<char> files;
  std::string full;
  ForEachListedPath(FileList, [&](const std::string& piece) {
    if (AttachmentPath(piece, full)) files.Add(full, AttachmentNameStart(full, IsAnsiLeadByte));
  });
  return files;
}

bool HasZero(const std::wstring& Text) { return Text.find(L'\0') != std::wstring::npos; }

// The exact names, for the wide call.
TAttachments<wchar_t> WideAttachments(const std::vector<TMailFile>& Files) {
  TAttachments<wchar_t> files;
  std::wstring full;
  for (const TMailFile& file : Files) {
    // A zero would end the path early and name another file.
    if (HasZero(file.Path) || !FullPathOf(file.Path, full) || !IsExistingFile(full)) continue;
    files.Add(full, full.rfind(L'\\') + 1);  // npos + 1 is 0: a bare name
  }
  return files;
}

// The ANSI forms, for a mailer without the wide call. The recipient sees the real file name
// whenever the code page holds it, even when the path passed is the short one.
TAttachments<char> AnsiAttachments(const std::vector<TMailFile>& Files) {
  TAttachments<char> files;
  std::string full, name;
  std::wstring wideFull;
  for (const TMailFile& file : Files) {
    if (file.AnsiPath.empty() || !AttachmentPath(file.AnsiPath, full)) continue;
    const size_t nameStart = AttachmentNameStart(full, IsAnsiLeadByte);
    if (!HasZero(file.Path) && FullPathOf(file.Path, wideFull) &&
        WideToAnsi(wideFull.substr(wideFull.rfind(L'\\') + 1), name) && name != full.substr(nameStart))
      files.Add(full, name);
    else
      files.Add(full, nameStart);
  }
  return files;
}

// ---- Note window watcher -------------------------------------------------------------

std::atomic<int> WatchersRunning{0};

// Some mailers leave their note window disabled behind the compose dialog.
BOOL CALLBACK EnableNoteWindow(HWND Window, LPARAM Found) {
  char name[1024];
  const int n = GetClassNameA(Window, name, sizeof name);
  if (n > 0 && SameTextAscii(std::string(name, static_cast<size_t>(n)), NoteWindowClass) && !IsWindowEnabled(Window)) {
    EnableWindow(Window, TRUE);
    *reinterpret_cast<bool*>(Found) = true;
    return FALSE;
  }
  return TRUE;
}

// Runs until its send's own stop event is set; the wait wakes at once on it.
DWORD WINAPI NoteWindowWatcher(void* StopEvent) {
  bool found = false;
  do {
    EnumWindows(EnableNoteWindow, reinterpret_cast<LPARAM>(&found));
  } while (WaitForSingleObject(static_cast<HANDLE>(StopEvent), found ? WatchPollAfterFoundMs : WatchPollMs) ==
           WAIT_TIMEOUT);
  return 0;
}

// The watcher may be inside EnableWindow, which sends WM_ENABLE to the window's thread;
// when that is this thread, a plain wait would never end.
void WaitAnsweringSentMessages(HANDLE Thread) {
  for (;;) {
    const DWORD r = MsgWaitForMultipleObjects(1, &Thread, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0 + 1) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
      continue;
    }
    if (r != WAIT_OBJECT_0) WaitForSingleObject(Thread, INFINITE);
    return;
  }
}

// One watcher per send with a stop event of its own, so that two sends at once neither
// stop nor keep alive each other's watcher; it has ended when the send returns, so it
// never runs in an unloaded module.
class TNoteWindowWatch {
public:
  TNoteWindowWatch() : Stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    if (!Stop_) return;
    ++WatchersRunning;
    Thread_.reset(CreateThread(nullptr, 0, NoteWindowWatcher, Stop_.get(), 0, nullptr));
    if (!Thread_) --WatchersRunning;
  }
  ~TNoteWindowWatch() {
    if (!Thread_) return;
    SetEvent(Stop_.get());
    WaitAnsweringSentMessages(Thread_.get());
    Thread_.reset();
    --WatchersRunning;
  }
  TNoteWindowWatch(const TNoteWindowWatch&) = delete;
  TNoteWindowWatch& operator=(const TNoteWindowWatch&) = delete;

private:
  TKernelHandle Stop_;
  TKernelHandle Thread_;
};

}  // namespace

bool MailerAvailable() {
  if (!MailerRegistered()) return false;
  char found[MailerBufferSize];
  return SearchPathA(nullptr, MailerLibrary, nullptr, sizeof found, found, nullptr) > 0;
}

size_t AttachmentNameStart(const std::string& FullPath, bool (*IsLeadByte)(unsigned char)) {
  std::string head = FullPath;
  while (!head.empty()) {
    // A lead byte is never "\", so a "\" found here is a character of its own.
    const size_t last = LastCharStart(head, IsLeadByte);
    if (head[last] == '\\') return last + 1;
    head.resize(last);
  }
  return 0;
}

namespace {

// The records and the send call of each form; the texts of the store are ANSI and reach the
// wide call converted exactly.
template <typename TChar>
struct TMapiForm;

template <>
struct TMapiForm<char> {
  using TMessage = MapiMessage;
  using TRecip = MapiRecipDesc;
  using TFile = MapiFileDesc;
  static std::string Text(const std::string& Ansi) { return Ansi; }
  static ULONG Send(LHANDLE Session, ULONG_PTR Parent, TMessage* Message, FLAGS Flags) {
    return SimpleMapi::MAPISendMail(Session, Parent, Message, Flags, 0);
  }
};

template <>
struct TMapiForm<wchar_t> {
  using TMessage = SimpleMapi::MapiMessageW;
  using TRecip = SimpleMapi::MapiRecipDescW;
  using TFile = SimpleMapi::MapiFileDescW;
  // A byte that is no text of the code page becomes U+FFFD, as the system's own
  // conversion for an ANSI mailer would make it.
  static std::wstring Text(const std::string& Ansi) {
    std::wstring wide;
    return AnsiToWide(Ansi, wide) ? wide : AnsiToWideShown(Ansi);
  }
  static ULONG Send(LHANDLE Session, ULONG_PTR Parent, TMessage* Message, FLAGS Flags) {
    return SimpleMapi::MAPISendMailW(Session, Parent, Message, Flags, 0);
  }
};

// One message with the attachments in their form; recipients, logon, dialogs, watcher and
// result are the same for both forms.
template <typename TChar>
uint32_t SendMessageOf(uintptr_t ParentWindow, const std::string& ProfileName, const std::string& Password,
                       const std::string& FromName, const std::string& FromAddress, const std::string& Recipients,
                       const std::string& Subject, const std::string& NoteText, TAttachments<TChar>& Files,
                       bool ShowDialog) {
  using TForm = TMapiForm<TChar>;
  const bool logon = !ProfileName.empty() || !Password.empty();
  // The mailer gets writable strings of its own; empty texts stay empty strings, not null.
  std::string profile = ProfileName, password = Password;
  std::basic_string<TChar> fromName = TForm::Text(FromName), fromAddress = TForm::Text(FromAddress);
  std::basic_string<TChar> subject = TForm::Text(Subject), noteText = TForm::Text(NoteText);

  typename TForm::TRecip originator{};
  originator.ulRecipClass = MAPI_ORIG;
  originator.lpszName = &fromName[0];
  originator.lpszAddress = &fromAddress[0];

  TNwStringTokenizer tokenizer(Recipients, ",;");
  TStringList tokens;
  tokenizer.SplitInto(tokens);
  // One zeroed descriptor per token; those with "@" fill it from the front.
  std::vector<typename TForm::TRecip> recipients(static_cast<size_t>(tokens.Count()));
  std::vector<std::basic_string<TChar>> addresses(recipients.size());
  ULONG recipientCount = 0;
  for (int i = 0; i < tokens.Count(); ++i) {
    if (tokens[i].find('@') == std::string::npos) continue;
    std::basic_string<TChar>& address = addresses[recipientCount];
    address = TForm::Text(tokens[i]);
    typename TForm::TRecip& recipient = recipients[recipientCount++];
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszAddress = &address[0];
  }

  std::vector<typename TForm::TFile> attachments(Files.Entries.size());
  for (size_t i = 0; i < attachments.size(); ++i) {
    const auto& entry = Files.Entries[i];
    attachments[i].nPosition = NoPosition;
    attachments[i].lpszPathName = &Files.Paths[entry.Path];
    attachments[i].lpszFileName = entry.OwnName ? &Files.OwnNames[entry.Name] : &Files.Paths[entry.Name];
  }

  typename TForm::TMessage message{};
  message.lpszSubject = &subject[0];
  message.lpszNoteText = &noteText[0];
  message.lpOriginator = &originator;
  message.nRecipCount = recipientCount;
  message.lpRecips = recipients.empty() ? nullptr : recipients.data();
  message.nFileCount = static_cast<ULONG>(attachments.size());
  message.lpFiles = attachments.empty() ? nullptr : attachments.data();

  TNoteWindowWatch watch;
  if (ShowDialog && !logon) return TForm::Send(0, ParentWindow, &message, DialogSendFlags);
  ULONG result = 0;
  LHANDLE session = 0;
  if (logon) result = SimpleMapi::MAPILogon(ParentWindow, &profile[0], &password[0], 0, 0, &session);
  if (result == 0) result = TForm::Send(session, ParentWindow, &message, 0);
  // A mailer may hand out a session even with a failed logon; it is closed all the same.
  if (logon && session != 0) SimpleMapi::MAPILogoff(session, 0, 0, 0);
  return result;
}

}  // namespace

uint32_t SendFilesByMail(uintptr_t ParentWindow, const std::string& ProfileName, const std::string& Password,
                         const std::string& FromName, const std::string& FromAddress,
                         const std::string& Recipients, const std::string& Subject,
                         const std::string& NoteText, const std::string& FileList, bool ShowDialog) {
  TAttachments<char> files = CollectAttachments(FileList);
  return SendMessageOf(ParentWindow, ProfileName, Password, FromName, FromAddress, Recipients, Subject, NoteText,
                       files, ShowDialog);
}

bool MailerTakesWideNames() { return SimpleMapi::HasMAPISendMailW(); }

uint32_t SendFilesByMailW(uintptr_t ParentWindow, const std::string& ProfileName, const std::string& Password,
                          const std::string& FromName, const std::string& FromAddress,
                          const std::string& Recipients, const std::string& Subject,
                          const std::string& NoteText, const std::vector<TMailFile>& Files, bool ShowDialog) {
  if (SimpleMapi::HasMAPISendMailW()) {
    TAttachments<wchar_t> files = WideAttachments(Files);
    return SendMessageOf(ParentWindow, ProfileName, Password, FromName, FromAddress, Recipients, Subject, NoteText,
                         files, ShowDialog);
  }
  TAttachments<char> files = AnsiAttachments(Files);
  return SendMessageOf(ParentWindow, ProfileName, Password, FromName, FromAddress, Recipients, Subject, NoteText,
                       files, ShowDialog);
}

bool MailWatchersRunning() { return WatchersRunning.load() > 0; }

void ReleaseMailLibrary() { SimpleMapi::ReleaseMapiLibrary(); }
