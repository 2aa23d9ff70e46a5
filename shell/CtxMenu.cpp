#include "CtxMenu.h"

#include <shellapi.h>

#include <new>

#include "DIRIvaveStrings.h"
#include "DropFiles.h"
#include "MenuCmds.h"
#include "MenuLayout.h"
#include "NwTools.h"
#include "Registration.h"
#include "RtlCodePage.h"
#include "RtlExcept.h"
#include "VxModule.h"
#include "WinHandles.h"
#include "vaMail.h"

namespace {

constexpr const char ProductKey[] = "\\SOFTWARE\\Norwend\\VxFiles";
constexpr const char OptionsKey[] = "\\Options";
constexpr const char RecentCmd1[] = "RecentCmd1";
constexpr const char RecentCmd2[] = "RecentCmd2";
constexpr int32_t NoRecentCmd = -1;

// A list text longer than this goes into a list file instead of onto the command line.
constexpr size_t MaxCommandLineList = 12000;

// ---- the classic menu -------------------------------------------------------------------

// The identifiers in use, and what a submenu row needs.
struct TMenuContext {
  UINT IdCmdFirst;
  int32_t Recent[2];
};

bool FillMenu(HMENU Menu, TMenuLayout Layout, const TMenuContext& Context);

bool InsertSubmenu(HMENU Menu, UINT Position, const char* Caption, TMenuLayout Layout, const TMenuContext& Context) {
  TMenuHandle Sub(CreatePopupMenu());
  if (!Sub || !FillMenu(Sub.get(), Layout, Context)) return false;
  if (!InsertMenuA(Menu, Position, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Sub.get()), Caption))
    return false;
  Sub.release();  // the parent menu owns it now
  return true;
}

bool FillMenu(HMENU Menu, TMenuLayout Layout, const TMenuContext& Context) {
  for (size_t i = 0; i < Layout.Count; ++i) {
    const UINT Position = static_cast<UINT>(i);
    const TMenuRow& Row = Layout.Rows[i];
    BOOL Ok = TRUE;
    switch (Row.Kind) {
      case mikCommand:
        Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_STRING, Context.IdCmdFirst + Row.Offset,
                         ItemCaption(Row.Offset));
        break;
      case mikRecent1:
      case mikRecent2: {
        const int Which = Row.Kind == mikRecent1 ? 0 : 1;
        const int32_t Offset = Context.Recent[Which];
        if (Offset == NoRecentCmd)
          Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_STRING | MF_GRAYED | MF_DISABLED,
                           Context.IdCmdFirst + PlaceholderOffset, RecentPlaceholder[Which]);
        else
          Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_STRING, Context.IdCmdFirst + Offset,
                           ItemCaption(Offset));
        break;
      }
      case mikSeparator: Ok = InsertMenuA(Menu, Position, MF_BYPOSITION | MF_SEPARATOR, 0, "-"); break;
      case mikMailMenu:
        Ok = InsertSubmenu(Menu, Position, MailMenuCaption, LayoutOf(MailLayout), Context);
        break;
      case mikCompressMenu:
        Ok = InsertSubmenu(Menu, Position, CompressMenuCaption, LayoutOf(CompressLayout), Context);
        break;
    }
    if (!Ok) return false;
  }
  return true;
}

// ---- texts for GetCommandString --------------------------------------------------------

void CopyAnsi(const char* Text, char* Buffer, UINT CchMax) {
  if (CchMax == 0) return;
  lstrcpynA(Buffer, Text, static_cast<int>(CchMax));
}

// The texts are ANSI; their wide form is cut the same way, at CchMax - 1 characters.
void CopyWide(const char* Text, wchar_t* Buffer, UINT CchMax) {
  if (CchMax == 0) return;
  lstrcpynW(Buffer, AnsiToWideShown(Text).c_str(), static_cast<int>(CchMax));
}

// ---- the selection ----------------------------------------------------------------------

struct TStgMediumOwner {
  STGMEDIUM Medium{};
  ~TStgMediumOwner() { ReleaseStgMedium(&Medium); }
};

// The system's temporary folder, exactly and never cut; empty when it cannot be told.
std::wstring TempFolder() {
  std::vector<wchar_t> Buffer(MAX_PATH + 1);
  for (int Attempt = 0; Attempt < 4; ++Attempt) {
    const DWORD Length = GetTempPathW(static_cast<DWORD>(Buffer.size()), Buffer.data());
    if (Length == 0) return std::wstring();
    if (Length < Buffer.size()) return std::wstring(Buffer.data(), Length);
    Buffer.resize(Length + 1);
  }
  return std::wstring();
}

// A new list file: its name as the main application reads it from its command line, in
// the temporary folder's ANSI form (AnsiPathOf); the same name as UTF-16 for the handler's
// own calls; the name and folder as the message shows them.
struct TListFile {
  std::string Ansi;
  std::wstring Wide, Shown, ShownFolder;
};

// False when the temporary folder cannot be told or has no ANSI form.
bool NewListFile(TListFile& List) {
  const std::wstring Folder = TempFolder();
  std::string AnsiFolder;
  if (Folder.empty() || !AnsiPathOf(Folder, AnsiFolder)) {
    // The message names the folder as it is, with the name the file would have had.
    List.ShownFolder = Folder;
    if (!Folder.empty()) List.Shown = Folder + AnsiToWideShown(MakeTempFileName("\\").substr(1));
    return false;
  }
  List.Ansi = MakeTempFileName(IncludeTrailingDelimiter(AnsiFolder));
  List.Shown = AnsiToWideShown(List.Ansi);
  List.ShownFolder = AnsiToWideShown(FolderPart(List.Ansi));
  // An exact ANSI form reads back to the same folder, and so the same file.
  return AnsiToWide(List.Ansi, List.Wide);
}

// Every path followed by CR LF: the list file's content, and the mail command's file list.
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

}  // namespace

// ---- COM identity -----------------------------------------------------------------------

namespace {
const TInterfaceEntry<TCtxMenu> CtxMenuInterfaces[] = {
    {&IID_IUnknown, [](TCtxMenu* o) -> IUnknown* { return static_cast<IShellExtInit*>(o); }},
    {&IID_ISupportErrorInfo, [](TCtxMenu* o) -> IUnknown* { return static_cast<ISupportErrorInfo*>(o); }},
    {&IID_IShellExtInit, [](TCtxMenu* o) -> IUnknown* { return static_cast<IShellExtInit*>(o); }},
    {&IID_IContextMenu, [](TCtxMenu* o) -> IUnknown* { return static_cast<IContextMenu*>(o); }},
};
}  // namespace

IUnknown* TCtxMenu::Create() { return static_cast<IShellExtInit*>(new TCtxMenu); }

TComObjectFactory& TCtxMenu::Factory() {
  static TComObjectFactory Instance(CLSID_VxShellCtxMenu, &TCtxMenu::Create);
  return Instance;
}

TCtxMenu::~TCtxMenu() {
  Selection_.reset();
  Settings.reset();
}

STDMETHODIMP TCtxMenu::QueryInterface(REFIID Iid, void** Result) {
  return QueryInterfaceFromTable(this, CtxMenuInterfaces, Iid, Result);
}

STDMETHODIMP TCtxMenu::InterfaceSupportsErrorInfo(REFIID Iid) {
  return InterfaceInTable(CtxMenuInterfaces, Iid) ? S_OK : S_FALSE;
}

// ---- settings ---------------------------------------------------------------------------

void TCtxMenu::OpenSettings() {
  if (Settings) return;
  std::unique_ptr<TNwIniFile> Store(new TNwIniFile(nullptr));
  Store->SetUseRegistry(true);
  Store->SetRegRoot(rrtHKEY_CURRENT_USER);
  Store->SetLazyWrite(true);
  Store->SetPath(ProductKey);
  Settings = std::move(Store);
}

bool TCtxMenu::SettingsUsable() const { return Settings && Settings->Path() == ProductKey; }

int32_t TCtxMenu::ReadRecentCmd(const char* Name) {
  int32_t Value = NoRecentCmd;
  if (SettingsUsable()) Settings->ReadInteger("\\", Name, NoRecentCmd, Value);
  return Value;
}

void TCtxMenu::RecentCommands(int32_t (&Recent)[2]) {
  Recent[0] = ReadRecentCmd(RecentCmd1);
  Recent[1] = ReadRecentCmd(RecentCmd2);
  for (int32_t& Offset : Recent)
    if (!IsValidItem(Offset)) Offset = NoRecentCmd;
}

void TCtxMenu::ReadRecentCommands(int32_t (&Recent)[2]) {
  TCtxMenu Reader;
  Reader.OpenSettings();
  Reader.RecentCommands(Recent);
}

void TCtxMenu::UpdateRecentCommands(int32_t Offset) {
  if (!SettingsUsable()) return;
  const int32_t Old1 = ReadRecentCmd(RecentCmd1);
  if (Old1 == Offset) return;
  Settings->WriteInteger("\\", RecentCmd1, Offset);
  if (Old1 != NoRecentCmd) Settings->WriteInteger("\\", RecentCmd2, Old1);
}

// ---- IShellExtInit ----------------------------------------------------------------------

STDMETHODIMP TCtxMenu::Initialize(PCIDLIST_ABSOLUTE, IDataObject* Data, HKEY) {
  return ComGuard([&]() -> HRESULT {
    OpenSettings();
    if (!Data) return E_FAIL;
    Data->AddRef();
    TComPtr<IDataObject> Hold(Data);

    FORMATETC Format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    TStgMediumOwner Medium;
    const HRESULT hr = Data->GetData(&Format, &Medium.Medium);
    if (FAILED(hr)) return hr;
    if (Medium.Medium.tymed != TYMED_HGLOBAL || !Medium.Medium.hGlobal) return E_INVALIDARG;

    // The names are kept as the block holds them: a right-click does no conversion and no
    // file-system work per name, which for thousands of names takes seconds.
    std::unique_ptr<TDropNames> Names(new TDropNames);
    {
      TGlobalLock Lock(Medium.Medium.hGlobal);
      if (!Lock.get()) return E_INVALIDARG;
      if (!ReadDropFiles(Lock.get(), GlobalSize(Medium.Medium.hGlobal), *Names)) return E_INVALIDARG;
    }
    // The old selection stays until the new one is complete.
    TakeSelection(std::move(Names));
    return S_OK;
  });
}

void TCtxMenu::TakeSelection(std::unique_ptr<TDropNames> Names) noexcept { Selection_.swap(Names); }

HRESULT TCtxMenu::RunOnSelection(const std::vector<std::wstring>& Names, int32_t Offset) {
  std::unique_ptr<TDropNames> Selection(new TDropNames);
  Selection->Wide = true;
  Selection->Utf16.reserve(Names.size());
  for (const std::wstring& Name : Names) Selection->Utf16.emplace_back(Name.begin(), Name.end());
  TCtxMenu* Handler = new TCtxMenu;
  Handler->AddRef();
  TComPtr<IContextMenu> Hold(Handler);
  Handler->OpenSettings();
  Handler->TakeSelection(std::move(Selection));
  return Handler->RunItem(Offset);
}

// ---- IContextMenu: the menu ---------------------------------------------------------------

STDMETHODIMP TCtxMenu::QueryContextMenu(HMENU Menu, UINT IndexMenu, UINT IdCmdFirst, UINT IdCmdLast, UINT) {
  return ComGuard([&]() -> HRESULT {
    FirstCmdId = IdCmdFirst;
    // Claiming identifiers beyond the granted block would lend ours to other handlers.
    if (IdCmdLast < IdCmdFirst || uint64_t(IdCmdLast) - IdCmdFirst + 1 < uint64_t(ItemCount))
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    OpenSettings();
    TMenuContext Context{IdCmdFirst, {NoRecentCmd, NoRecentCmd}};
    RecentCommands(Context.Recent);

    TMenuHandle Product(CreatePopupMenu());
    if (!Product || !FillMenu(Product.get(), LayoutOf(ProductLayout), Context))
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    if (!InsertMenuA(Menu, IndexMenu, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Product.get()),
                     ProductMenuCaption))
      return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);
    Product.release();  // Explorer's menu owns it now
    // The product icon beside the entry; a menu without it is still whole.
    MENUITEMINFOA Icon{};
    Icon.cbSize = sizeof Icon;
    Icon.fMask = MIIM_BITMAP;
    Icon.hbmpItem = VxMenuBitmap();
    if (Icon.hbmpItem) SetMenuItemInfoA(Menu, IndexMenu, TRUE, &Icon);
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, ItemCount);
  });
}

STDMETHODIMP TCtxMenu::GetCommandString(UINT_PTR IdCmd, UINT Type, UINT*, CHAR* Name, UINT CchMax) {
  return ComGuard([&]() -> HRESULT {
    const int32_t Offset = IdCmd <= UINT_PTR(INT32_MAX) ? static_cast<int32_t>(IdCmd) : -1;
    const bool Valid = IsValidItem(Offset);
    const char* Text = "";
    switch (Type) {
      case GCS_VALIDATEA:
      case GCS_VALIDATEW: return Valid ? S_OK : S_FALSE;
      case GCS_VERBA:
      case GCS_VERBW:
        if (Valid) Text = ItemVerb(Offset);
        break;
      case GCS_HELPTEXTA:
      case GCS_HELPTEXTW:
        if (Valid) {
          const char* Help = CmdHelpText(CmdOfItem(Offset));
          if (Help) Text = Help;
        }
        break;
      default: return E_INVALIDARG;
    }
    if (CchMax > 0 && !Name) return E_POINTER;
    if (Type & GCS_UNICODE)
      CopyWide(Text, reinterpret_cast<wchar_t*>(Name), CchMax);
    else
      CopyAnsi(Text, Name, CchMax);
    return S_OK;
  });
}

// ---- IContextMenu: the command --------------------------------------------------------------

bool TCtxMenu::ReportNamesLeftOut(const std::vector<std::wstring>& LeftOut) {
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

STDMETHODIMP TCtxMenu::InvokeCommand(CMINVOKECOMMANDINFO* Info) {
  return ComGuard([&]() -> HRESULT {
    OpenSettings();
    if (!Info) return E_INVALIDARG;
    // A verb string rather than an item offset: a pointer with bits above the low word.
    if ((reinterpret_cast<UINT_PTR>(Info->lpVerb) >> 16) != 0) return E_FAIL;
    return RunItem(LOWORD(reinterpret_cast<UINT_PTR>(Info->lpVerb)));
  });
}

HRESULT TCtxMenu::RunItem(int32_t Offset) {
  if (Offset != SendItemOffset && !IsValidItem(Offset)) return E_FAIL;
  std::vector<std::string> Files;
  std::vector<std::wstring> LeftOut;
  if (Selection_) NamesForMainApplication(*Selection_, Files, LeftOut);
  if (Offset == SendItemOffset) {
    UpdateRecentCommands(Offset);
    SendSelectionByMail(Files, LeftOut);
    return S_OK;
  }
  RunMainApplication(Offset, Files, LeftOut);
  return S_OK;
}

void TCtxMenu::RunMainApplication(int32_t Offset, const std::vector<std::string>& Files,
                                  const std::vector<std::wstring>& LeftOut) {
  const bool SomeLeftOut = ReportNamesLeftOut(LeftOut);
  if (Files.empty()) {
    if (!SomeLeftOut) ShowMessage(LoadMessage(sNoFilesSelected));
    return;
  }
  UpdateRecentCommands(Offset);

  const std::wstring Program = VxProgramPath();

  const std::string ListText = ListTextOf(Files);

  std::string Params = "-i" + std::to_string(CmdOfItem(Offset));
  TListFile ListFile;
  if (ListText.size() <= MaxCommandLineList) {
    for (const std::string& Path : Files) Params += " \"" + Path + "\"";
  } else {
    if (!NewListFile(ListFile) || !WriteListFile(ListFile.Wide, ListText)) {
      ShowMessageW(MessageTextW(sSaveListFailed, {ListFile.Shown, ListFile.ShownFolder}));
      return;
    }
    Params += " *" + ListFile.Ansi;
  }

  std::string Directory = FolderPart(Files.front());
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

// ---- the plain send command ---------------------------------------------------------------

uint32_t TCtxMenu::SendSelectionByMail(const std::vector<std::string>& Files,
                                       const std::vector<std::wstring>& LeftOut) {
  OpenSettings();
  std::string Subject, FromName, FromAddr, Signature;
  if (SettingsUsable()) {
    Settings->ReadString(OptionsKey, "EMailSubject", "", Subject);
    Settings->ReadString(OptionsKey, "EMailFromName", "", FromName);
    Settings->ReadString(OptionsKey, "EMailFromAddr", "", FromAddr);
    Settings->ReadString(OptionsKey, "EMailSignature", "", Signature);
  }
  const bool SomeLeftOut = ReportNamesLeftOut(LeftOut);
  if (!Selection_) {
    ShowMessage(LoadMessage(sNoFilesSelected));
    return 0;
  }
  // A mail without the files the user chose is no send of them.
  if (SomeLeftOut && Files.empty()) return 0;
  // Every path ends with CR LF, the last one too: a list with CR LF is split at CR LF only,
  // so a ";" in a name never cuts it, even for a single path.
  const std::string FileText = ListTextOf(Files);

  if (!MailerAvailable()) {
    ShowMessage(LoadMessage(sMailerNotFound));
    return 2;
  }
  const std::string NoteText = Signature + "\r\n\r\n" + LoadMessage(sMailSignature);
  const uint32_t Result = SendFilesByMail(0, "", "", FromName, FromAddr, "", Subject, NoteText, FileText, true);
  if (Result != 0) ShowMessage(LoadMessage(sMailFailed));
  return Result;
}
