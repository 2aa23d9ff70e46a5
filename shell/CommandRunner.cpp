#include "CommandRunner.h"

#include "DIRIvaveStrings.h"
#include "MenuCmds.h"
#include "NwTools.h"
#include "RtlCodePage.h"
#include "RtlFiles.h"
#include "VxModule.h"
#include "WinHandles.h"
#include "vaMail.h"

namespace {

constexpr const char OptionsKey[] = "\\Options";

// A list text longer than this goes into a list file instead of onto the command line.
constexpr size_t MaxCommandLineList = 12000;

// A new list file: its name as the main application reads it from its command line, in
// the temporary folder's ANSI form (AnsiPathOf); the same name as UTF-16 for the handler's
// own calls; the name and folder as the message shows them.
struct TListFile {
  std::string Ansi;
  std::wstring Wide, Shown, ShownFolder;
};

// Chooses the list file's names; the file is made by WriteListFile. False when the
// temporary folder cannot be told or has no ANSI form.
bool NameListFile(TListFile& List) {
  const std::wstring Folder = SystemTempFolder();
  std::string AnsiFolder;
  if (Folder.empty() || !AnsiPathOf(Folder, AnsiFolder)) {
    // The message names the folder as it is, with the name the file would have had.
    List.ShownFolder = Folder;
    if (!Folder.empty()) List.Shown = Folder + AnsiToWideShown(MakeTempFileName("\\").substr(1));
    return false;
  }
  List.Ansi = MakeTempFileName(IncludeTrailingDelimiter(AnsiFolder));
  List.Shown = AnsiToWideShown(List.Ansi);
  List.ShownFolder = AnsiToWideShown(ExtractFileFolder(List.Ansi));
  // An exact ANSI form reads back to the same folder, and so the same file.
  return AnsiToWide(List.Ansi, List.Wide);
}

// Every path followed by CR LF: the list file's content.
std::string ListTextOf(const std::vector<std::string>& Paths) {
  size_t Size = 0;
  for (const std::string& Path : Paths) Size += Path.size() + 2;
  std::string Text;
  Text.reserve(Size);
  for (const std::string& Path : Paths) Text.append(Path).append("\r\n");
  return Text;
}

// Writes the list file; on failure nothing of it is left behind.
bool WriteListFile(const std::wstring& FileName, const std::string& Text) {
  bool Written = false;
  {
    TKernelHandle File(CreateFileW(FileName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!File) return false;
    DWORD Done = 0;
    Written = WriteFile(File.get(), Text.data(), static_cast<DWORD>(Text.size()), &Done, nullptr) &&
              Done == Text.size();
  }
  // The user's paths must not stay behind in the temporary folder.
  if (!Written) DeleteFileW(FileName.c_str());
  return Written;
}

// Tells the user which selected names could not be handed on; true when there were any.
bool ReportNamesLeftOut(const std::vector<std::wstring>& LeftOut) {
  if (LeftOut.empty()) return false;
  std::wstring List;
  for (const std::wstring& Name : LeftOut) {
    List += L"\r\n";
    // One name a line: a CR or LF inside a name must not look like another name.
    for (wchar_t c : Name) List += c < 0x20 ? L'\xFFFD' : c;
  }
  ShowMessageW(MessageTextW(sNamesLeftOut, {List}));
  return true;
}

// Whether a name names something on the disk; long paths only with the prefix.
bool NamesSomething(const std::wstring& Path) {
  const bool Long = Path.size() >= MAX_PATH && Path.size() > 2 && Path[1] == L':';
  return GetFileAttributesW((Long ? L"\\\\?\\" + Path : Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// What the mailer receives of a selection, in order: the names that have an ANSI form, and
// for a mailer with the wide call also those that name something on the disk; a name that
// is gone is told as left out either way, as the main application's names are.
void MailNamesOf(const TDropNames& Names, bool WideMailer, std::vector<TMailFile>& Files,
                 std::vector<std::wstring>& LeftOut) {
  for (TNameForms& Form : NameFormsOf(Names)) {
    if (Form.HasAnsi || (Form.Passable && WideMailer && NamesSomething(Form.Wide)))
      Files.push_back({std::move(Form.Wide), std::move(Form.Ansi)});
    else
      LeftOut.push_back(std::move(Form.Wide));
  }
}

}  // namespace

void TCommandRunner::TakeSelection(std::unique_ptr<TDropNames> Names) noexcept {
  Selection_.swap(Names);
  NotFiles_.clear();
}

void TCommandRunner::TakePaths(const std::vector<std::wstring>& Paths) {
  std::unique_ptr<TDropNames> Names(new TDropNames);
  std::vector<std::wstring> NotFiles;
  Names->Wide = true;
  Names->Utf16.reserve(Paths.size());
  for (const std::wstring& Path : Paths) {
    if (Path.compare(0, 2, L"::") == 0)
      NotFiles.push_back(Path);
    else
      Names->Utf16.emplace_back(Path.begin(), Path.end());
  }
  TakeSelection(std::move(Names));
  NotFiles_.swap(NotFiles);
}

HRESULT TCommandRunner::Run(int32_t Offset) {
  Settings_.Open();
  if (Offset != SendItemOffset && !IsValidItem(Offset)) return E_FAIL;
  if (Offset == SendItemOffset) {
    Recent_.Record(Offset);
    SendSelectionByMail();
    return S_OK;
  }
  std::vector<std::string> Files;
  std::vector<std::wstring> LeftOut;
  if (Selection_) NamesForMainApplication(*Selection_, Files, LeftOut);
  LeftOut.insert(LeftOut.end(), NotFiles_.begin(), NotFiles_.end());
  RunMainApplication(Offset, Files, LeftOut);
  return S_OK;
}

void TCommandRunner::RunMainApplication(int32_t Offset, const std::vector<std::string>& Files,
                                        const std::vector<std::wstring>& LeftOut) {
  const bool SomeLeftOut = ReportNamesLeftOut(LeftOut);
  if (Files.empty()) {
    if (!SomeLeftOut) ShowMessage(LoadMessage(sNoFilesSelected));
    return;
  }
  Recent_.Record(Offset);

  const std::wstring Program = VxProgramPath();

  const std::string ListText = ListTextOf(Files);

  std::string Params = "-i" + std::to_string(CmdOfItem(Offset));
  TListFile ListFile;
  if (ListText.size() <= MaxCommandLineList) {
    for (const std::string& Path : Files) Params += " \"" + Path + "\"";
  } else {
    if (!NameListFile(ListFile) || !WriteListFile(ListFile.Wide, ListText)) {
      ShowMessageW(MessageTextW(sSaveListFailed, {ListFile.Shown, ListFile.ShownFolder}));
      return;
    }
    Params += " *" + ListFile.Ansi;
  }

  std::string Directory = ExtractFileFolder(Files.front());
  // No current directory can be that long; Wine's CreateProcess even corrupts its heap on
  // one of 1,000 characters. Such a command starts in the caller's folder.
  if (Directory.size() >= MAX_PATH) Directory.clear();
  TNwProcessHandle Process = LaunchProgram(Program, Params, Directory);
  uint32_t Error = Process == InvalidProcessHandle ? LastSystemError() : 0;
  // A folder CreateProcess refuses as working directory (a share root, an over-long one)
  // must not stop the command: the program then starts in the caller's folder.
  if (Process == InvalidProcessHandle && Error == ERROR_DIRECTORY && !Directory.empty()) {
    Process = LaunchProgram(Program, Params, std::string());
    Error = Process == InvalidProcessHandle ? LastSystemError() : 0;
  }
  if (Process == InvalidProcessHandle) {
    if (!ListFile.Wide.empty()) DeleteFileW(ListFile.Wide.c_str());
    ShowMessageW(MessageTextW(sRunFailed, {Program, std::to_wstring(static_cast<int>(Error))}));
    return;
  }
  CloseProcessHandle(Process);
}

// The plain send command: mails the files through the system's mailer.
uint32_t TCommandRunner::SendSelectionByMail() {
  std::string Subject, FromName, FromAddr, Signature;
  if (TNwIniFile* Settings = Settings_.Store()) {
    Settings->ReadString(OptionsKey, "EMailSubject", "", Subject);
    Settings->ReadString(OptionsKey, "EMailFromName", "", FromName);
    Settings->ReadString(OptionsKey, "EMailFromAddr", "", FromAddr);
    Settings->ReadString(OptionsKey, "EMailSignature", "", Signature);
  }
  if (!Selection_) {
    ShowMessage(LoadMessage(sNoFilesSelected));
    return 0;
  }
  // What can go depends on the mailer: one with the wide call takes every name as it is.
  const bool Available = MailerAvailable();
  const bool Wide = Available && MailerTakesWideNames();
  std::vector<TMailFile> Files;
  std::vector<std::wstring> LeftOut;
  MailNamesOf(*Selection_, Wide, Files, LeftOut);
  LeftOut.insert(LeftOut.end(), NotFiles_.begin(), NotFiles_.end());
  const bool SomeLeftOut = ReportNamesLeftOut(LeftOut);
  // A mail without the files the user chose is no send of them.
  if (SomeLeftOut && Files.empty()) return 0;

  if (!Available) {
    ShowMessage(LoadMessage(sMailerNotFound));
    return 2;
  }
  const std::string NoteText = Signature + "\r\n\r\n" + LoadMessage(sMailSignature);
  const uint32_t Result = SendFilesByMailW(0, "", "", FromName, FromAddr, "", Subject, NoteText, Files, true);
  if (Result != 0) ShowMessage(LoadMessage(sMailFailed));
  return Result;
}
