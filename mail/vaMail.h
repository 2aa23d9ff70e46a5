// Mail delivery through the system's Simple MAPI mailer: the test for a mailer and the
// sending of files as the attachments of one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// True when a Simple MAPI mailer is registered as the system's mail handler and its
// library is on the search path. Reads the system afresh; never loads the library.
bool MailerAvailable();

// Hands one message to the mailer and returns the result of its last deciding call
// (0 for success; 1 also when the mailer library or an entry point is missing).
// Recipients: addresses separated by "," or ";", tokens without "@" dropped.
// FileList: paths separated by CR LF when it holds any CR LF, else by ";"; folders,
// missing files and paths that cannot be expanded are dropped. A profile or password
// logs on first and sends without dialogs; otherwise ShowDialog asks for the mailer's
// logon and compose dialogs. Raises only std::bad_alloc.
uint32_t SendFilesByMail(uintptr_t ParentWindow, const std::string& ProfileName, const std::string& Password,
                         const std::string& FromName, const std::string& FromAddress,
                         const std::string& Recipients, const std::string& Subject,
                         const std::string& NoteText, const std::string& FileList, bool ShowDialog);

// One file of a wide send: its exact name, and its form in the ANSI code page (the name
// itself or its short form) for a mailer without the wide call, "" when it has none.
struct TMailFile {
  std::wstring Path;
  std::string AnsiPath;
};

// Whether the mailer library exports MAPISendMailW; loads the library.
bool MailerTakesWideNames();

// SendFilesByMail with the files as a list of names. A mailer with MAPISendMailW gets the
// exact names, and the ANSI texts converted exactly (a byte that is no text of the code
// page as U+FFFD); profile and password still log on through the ANSI MAPILogon. A mailer
// without it gets the ANSI forms through MAPISendMail, each shown under its real file name
// when the code page holds that name. Raises only std::bad_alloc.
uint32_t SendFilesByMailW(uintptr_t ParentWindow, const std::string& ProfileName, const std::string& Password,
                          const std::string& FromName, const std::string& FromAddress,
                          const std::string& Recipients, const std::string& Subject,
                          const std::string& NoteText, const std::vector<TMailFile>& Files, bool ShowDialog);

// True while the note-window watcher of any send is still alive: the module must not be
// unloaded then.
bool MailWatchersRunning();

// Frees the mailer library if it is loaded and idle. For the module's unload through
// DllCanUnloadNow; never from DllMain.
void ReleaseMailLibrary();

// Index where the file name of a full path starts: after its last "\" that is a character
// of its own, not the second byte of a two-byte character. 0 when it holds no "\".
size_t AttachmentNameStart(const std::string& FullPath, bool (*IsLeadByte)(unsigned char));
