// What the recording mailer and its test helper agree on: the environment variables that
// set its results and name its log. Read on every call, so a test may change them between
// sends, and a child process started afterwards inherits them.
#pragma once

namespace MailerProtocol {
constexpr char LogFile[] = "VX_MAPI_LOG";                  // every call is appended here
constexpr char LogonResult[] = "VX_MAPI_LOGON_RESULT";     // decimal, default 0
constexpr char LogonSession[] = "VX_MAPI_LOGON_SESSION";   // handed out by MAPILogon, even when it fails
constexpr char SendResult[] = "VX_MAPI_SEND_RESULT";       // decimal, default 0
constexpr char SendDelayMs[] = "VX_MAPI_SEND_DELAY_MS";    // MAPISendMail sleeps this long
constexpr char SendEntered[] = "VX_MAPI_SEND_ENTERED";     // semaphore released on entering MAPISendMail
constexpr char SendRelease[] = "VX_MAPI_SEND_RELEASE";     // event MAPISendMail waits for (at most 30 s)
constexpr unsigned long ReleaseWaitMs = 30000;
}  // namespace MailerProtocol

// Log lines: a keyword, then key=value pairs. Numbers are decimal, absent pointers "null",
// present non-text pointers "set", texts quoted with \\, \" and \xHH escapes.
//   MAPILogon ui= profile= password= flags= reserved=
//   MAPISendMail session= ui= flags= reserved=
//   MAPISendMailW ...   (as MAPISendMail, its texts as UTF-8; not in the ANSI-only build)
//   message reserved= subject= note= type= date= conversation= flags= recipcount= recips= filecount= files=
//   originator reserved= class= name= address= eidsize= entryid=
//   recipient ...       (as originator, one line per descriptor)
//   file reserved= flags= position= path= name= type=
//   MAPILogoff session= ui= flags= reserved=
//   end
