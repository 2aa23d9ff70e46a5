// Test side of the recording mailer: installs it as the system directory's MAPI32.DLL,
// sets what it answers and reads back what it received. The process (and the processes
// it starts) must run with WINEDLLOVERRIDES="mapi32=n,b" so that Wine loads that copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A text the mailer received; no value for a null pointer. The ANSI form: for a wide call
// the exact form in the code page, else the one shown with "?".
using TMailerText = std::optional<std::string>;
// The same text as UTF-16: for an ANSI call read in the code page.
using TMailerWideText = std::optional<std::wstring>;

struct TMailerRecipient {
  uint32_t Reserved = 0;
  uint32_t RecipClass = 0;
  TMailerText Name;
  TMailerText Address;
  TMailerWideText WideName, WideAddress;
  uint32_t EIDSize = 0;
  bool HasEntryID = false;
};

struct TMailerFile {
  uint32_t Reserved = 0;
  uint32_t Flags = 0;
  uint32_t Position = 0;
  TMailerText PathName;
  TMailerText FileName;
  TMailerWideText WidePathName, WideFileName;
  bool HasFileType = false;
};

struct TMailerMessage {
  uint32_t Reserved = 0;
  TMailerText Subject;
  TMailerText NoteText;
  TMailerWideText WideSubject, WideNoteText;
  TMailerText MessageType;
  TMailerText DateReceived;
  TMailerText ConversationID;
  uint32_t Flags = 0;
  bool HasOriginator = false;
  TMailerRecipient Originator;
  uint32_t RecipCount = 0;
  bool HasRecips = false;  // lpRecips was not null
  std::vector<TMailerRecipient> Recipients;
  uint32_t FileCount = 0;
  bool HasFiles = false;  // lpFiles was not null
  std::vector<TMailerFile> Files;
};

// One call into the mailer, in the order received.
struct TMailerCall {
  std::string Function;  // "MAPILogon", "MAPISendMail" or "MAPILogoff"
  bool Wide = false;     // MAPISendMail: came as MAPISendMailW
  uint32_t Session = 0;  // MAPISendMail, MAPILogoff
  uint32_t UIParam = 0;
  uint32_t Flags = 0;
  uint32_t Reserved = 0;
  TMailerText ProfileName;  // MAPILogon
  TMailerText Password;     // MAPILogon
  bool HasMessage = false;  // MAPISendMail
  TMailerMessage Message;
};

struct TMailerResults {
  uint32_t LogonResult = 0;
  uint32_t LogonSession = 0x5E55;  // handed out by MAPILogon, also when it fails
  uint32_t SendResult = 0;
  uint32_t SendDelayMs = 0;          // MAPISendMail sleeps this long
  std::string SendEnteredSemaphore;  // released once each time MAPISendMail is entered
  std::string SendReleaseEvent;      // MAPISendMail then waits for it, at most 30 s
};

// The mailer with MAPISendMailW, as the system's library has it, or with the ANSI calls only.
enum class TMailerBuild { Wide, AnsiOnly };

// While it lives, the mailer logs to a fresh file of its own and answers with the results
// set here (defaults: everything succeeds at once). Results and log travel through the
// environment, so a child process started afterwards records into the same log.
class TRecordingMailer {
public:
  // A loaded copy cannot be replaced: ReleaseLoaded frees it where the code under test holds
  // it, before the build is installed. Another build than the wide one is put back to the
  // wide one when the mailer goes (after ReleaseLoaded again), for the tests that follow.
  explicit TRecordingMailer(TMailerBuild Build = TMailerBuild::Wide, void (*ReleaseLoaded)() = nullptr);
  ~TRecordingMailer();
  TRecordingMailer(const TRecordingMailer&) = delete;
  TRecordingMailer& operator=(const TRecordingMailer&) = delete;

  // Whether the system directory now holds the recording mailer; Error() says why not.
  bool Installed() const { return Error_.empty(); }
  const std::string& Error() const { return Error_; }

  void SetResults(const TMailerResults& Results);
  std::vector<TMailerCall> Calls() const;
  // The calls of one function ("MAPISendMail", ...), in the order received.
  std::vector<TMailerCall> CallsOf(const std::string& Function) const;
  void ClearCalls();
  const std::string& LogPath() const { return LogPath_; }

  // GetSystemDirectory()\mapi32.dll: where the mailer is installed and loaded from.
  static std::string SystemLibraryPath();
  // Copies the built mailer there unless that copy is already in place; "" or the error.
  static std::string Install(TMailerBuild Build = TMailerBuild::Wide);

private:
  TMailerBuild Build_;
  void (*ReleaseLoaded_)();
  std::string Error_;
  std::string LogPath_;
};
