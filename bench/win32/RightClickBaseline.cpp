#include "RightClickBaseline.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <iterator>

#include "MenuCmds.h"

namespace {

constexpr const char ProductKey[] = "SOFTWARE\\Norwend\\VxFiles";
constexpr size_t MaxCommandLineList = 12000;

// The handler's layout: item offsets, with these markers for the other rows.
constexpr int Separator = -1, Recent1 = -2, Recent2 = -3, MailMenu = -4, CompressMenu = -5;
constexpr int ProductRows[] = {Recent1, Recent2, Separator, 1, 0, 2, Separator, 4, 3, Separator,
                               MailMenu, CompressMenu, 20, Separator, 23, 24};
constexpr int MailRows[] = {5, Separator, 7, 6, 8, Separator, 9};
constexpr int CompressRows[] = {10, 18, Separator, 11, 12, 13, 19, Separator, 14, 15, 16, 17};

HRESULT GetDrop(IDataObject* Data, TStgMedium& Medium) {
  FORMATETC Format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  const HRESULT hr = Data->GetData(&Format, Medium.put());
  if (FAILED(hr)) return hr;
  return Medium.get().tymed == TYMED_HGLOBAL && Medium.get().hGlobal ? S_OK : E_INVALIDARG;
}

void FillRows(HMENU Menu, const int* Rows, size_t Count, UINT First, DWORD R1, DWORD R2) {
  for (size_t i = 0; i < Count; ++i) {
    const UINT Pos = static_cast<UINT>(i);
    const int Row = Rows[i];
    if (Row >= 0) {
      InsertMenuA(Menu, Pos, MF_BYPOSITION | MF_STRING, First + Row, ItemCaption(Row));
    } else if (Row == Separator) {
      InsertMenuA(Menu, Pos, MF_BYPOSITION | MF_SEPARATOR, 0, "-");
    } else if (Row == Recent1 || Row == Recent2) {
      const DWORD R = Row == Recent1 ? R1 : R2;
      if (R < static_cast<DWORD>(ItemCount))
        InsertMenuA(Menu, Pos, MF_BYPOSITION | MF_STRING, First + R, ItemCaption(static_cast<int>(R)));
      else
        InsertMenuA(Menu, Pos, MF_BYPOSITION | MF_STRING | MF_GRAYED | MF_DISABLED, First + 1,
                    Row == Recent1 ? "(Recent command 1)" : "(Recent command 2)");
    } else {
      HMENU Sub = CreatePopupMenu();
      if (Row == MailMenu)
        FillRows(Sub, MailRows, std::size(MailRows), First, R1, R2);
      else
        FillRows(Sub, CompressRows, std::size(CompressRows), First, R1, R2);
      InsertMenuA(Menu, Pos, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Sub),
                  Row == MailMenu ? "&Mail" : "&Compress");
    }
  }
}

std::string FolderPart(const std::string& Path) {
  const size_t At = Path.find_last_of("\\:");
  return At == std::string::npos ? std::string() : Path.substr(0, At + 1);
}

template <typename Char>
bool Passable(const Char* Name, size_t Length) {
  for (size_t i = 0; i < Length; ++i)
    if (static_cast<unsigned>(Name[i]) < 0x20 || Name[i] == '"') return false;
  return true;
}

// The exact ANSI form (no best fit, nothing replaced), else that of the short path.
bool AnsiForm(const wchar_t* Name, int Length, std::string& Ansi) {
  BOOL Lossy = FALSE;
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Name, Length, nullptr, 0, nullptr, &Lossy);
  if (n > 0 && !Lossy) {
    Ansi.assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Name, Length, &Ansi[0], n, nullptr, &Lossy);
    if (!Lossy) return true;
  }
  wchar_t Short[MAX_PATH];
  const std::wstring Path(Name, static_cast<size_t>(Length));
  const DWORD s = GetShortPathNameW(Path.c_str(), Short, MAX_PATH);
  if (s == 0 || s >= MAX_PATH) return false;
  Lossy = FALSE;
  const int m = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Short, static_cast<int>(s), nullptr, 0, nullptr, &Lossy);
  if (m <= 0 || Lossy) return false;
  Ansi.assign(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Short, static_cast<int>(s), &Ansi[0], m, nullptr, &Lossy);
  return !Lossy;
}

}  // namespace

bool TRightClickBaseline::OpenKey() {
  if (Key_) return true;
  return RegCreateKeyExA(HKEY_CURRENT_USER, ProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, Key_.put(),
                         nullptr) == ERROR_SUCCESS;
}

DWORD TRightClickBaseline::ReadRecent(const char* Name) const {
  DWORD Type = 0, Value = 0, Size = sizeof Value;
  if (RegQueryValueExA(Key_.get(), Name, nullptr, &Type, reinterpret_cast<BYTE*>(&Value), &Size) != ERROR_SUCCESS ||
      Type != REG_DWORD || Size != sizeof Value)
    return static_cast<DWORD>(-1);
  return Value;
}

HRESULT TRightClickBaseline::Initialize(IDataObject* Data) {
  OpenKey();
  TStgMedium Medium;
  const HRESULT hr = GetDrop(Data, Medium);
  if (FAILED(hr)) return hr;
  const SIZE_T Size = GlobalSize(Medium.get().hGlobal);
  const unsigned char* Block = static_cast<const unsigned char*>(GlobalLock(Medium.get().hGlobal));
  if (!Block) return E_INVALIDARG;
  std::vector<std::wstring> WideNames;
  std::vector<std::string> AnsiNames;
  DROPFILES Header;
  bool Whole = Size >= sizeof Header;
  if (Whole) std::memcpy(&Header, Block, sizeof Header);
  Whole = Whole && Header.pFiles >= sizeof Header && Header.pFiles <= Size;
  if (Whole && Header.fWide) {
    const wchar_t* p = reinterpret_cast<const wchar_t*>(Block + Header.pFiles);
    const wchar_t* End = p + (Size - Header.pFiles) / sizeof(wchar_t);
    while (p < End && *p) {
      const wchar_t* Name = p;
      while (p < End && *p) ++p;
      if (p == End) break;
      WideNames.emplace_back(Name, p);
      ++p;
    }
  } else if (Whole) {
    const char* p = reinterpret_cast<const char*>(Block + Header.pFiles);
    const char* End = reinterpret_cast<const char*>(Block) + Size;
    while (p < End && *p) {
      const char* Name = p;
      while (p < End && *p) ++p;
      if (p == End) break;
      AnsiNames.emplace_back(Name, p);
      ++p;
    }
  }
  GlobalUnlock(Medium.get().hGlobal);
  if (!Whole) return E_INVALIDARG;
  Wide_ = Header.fWide != FALSE;
  WideNames_.swap(WideNames);
  AnsiNames_.swap(AnsiNames);
  return S_OK;
}

HRESULT TRightClickBaseline::InitializeByDragQueryFile(IDataObject* Data) {
  OpenKey();
  TStgMedium Medium;
  const HRESULT hr = GetDrop(Data, Medium);
  if (FAILED(hr)) return hr;
  HDROP Drop = static_cast<HDROP>(Medium.get().hGlobal);
  const UINT Count = DragQueryFileA(Drop, 0xFFFFFFFF, nullptr, 0);
  std::vector<std::string> Names;
  for (UINT i = 0; i < Count; ++i) {
    const UINT Length = DragQueryFileA(Drop, i, nullptr, 0);
    std::string Name(Length + 1, '\0');
    DragQueryFileA(Drop, i, &Name[0], Length + 1);
    Name.resize(std::strlen(Name.c_str()));
    Names.push_back(std::move(Name));
  }
  Wide_ = false;
  WideNames_.clear();
  AnsiNames_.swap(Names);
  return S_OK;
}

HRESULT TRightClickBaseline::QueryContextMenu(HMENU Menu, UINT Index, UINT IdCmdFirst) {
  OpenKey();
  const DWORD R1 = ReadRecent("RecentCmd1"), R2 = ReadRecent("RecentCmd2");
  HMENU Product = CreatePopupMenu();
  FillRows(Product, ProductRows, std::size(ProductRows), IdCmdFirst, R1, R2);
  InsertMenuA(Menu, Index, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(Product),
              "Process with Vaultrix Files");
  return MAKE_HRESULT(SEVERITY_SUCCESS, 0, ItemCount);
}

HRESULT TRightClickBaseline::GetCommandString(UINT Offset, UINT Type, char* Buffer, UINT CchMax) const {
  const char* Help = IsValidItem(static_cast<int32_t>(Offset)) ? CmdHelpText(CmdOfItem(static_cast<int32_t>(Offset)))
                                                              : nullptr;
  if (!Help) Help = "";
  if (CchMax == 0) return S_OK;
  if (Type == GCS_HELPTEXTW) {
    wchar_t* Wide = reinterpret_cast<wchar_t*>(Buffer);
    if (MultiByteToWideChar(CP_ACP, 0, Help, -1, Wide, static_cast<int>(CchMax)) == 0) Wide[CchMax - 1] = 0;
  } else {
    lstrcpynA(Buffer, Help, static_cast<int>(CchMax));
  }
  return S_OK;
}

bool TRightClickBaseline::InvokeCommand(int Offset) {
  std::vector<std::string> Files;
  Files.reserve(FileCount());
  for (const std::wstring& Name : WideNames_) {
    std::string Ansi;
    if (Passable(Name.c_str(), Name.size()) && AnsiForm(Name.c_str(), static_cast<int>(Name.size()), Ansi))
      Files.push_back(std::move(Ansi));
  }
  for (const std::string& Name : AnsiNames_)
    if (Passable(Name.c_str(), Name.size())) Files.push_back(Name);
  if (Files.empty() || !OpenKey()) return false;
  const DWORD Old1 = ReadRecent("RecentCmd1");
  if (Old1 != static_cast<DWORD>(Offset)) {
    const DWORD New1 = static_cast<DWORD>(Offset);
    RegSetValueExA(Key_.get(), "RecentCmd1", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&New1), sizeof New1);
    if (Old1 != static_cast<DWORD>(-1))
      RegSetValueExA(Key_.get(), "RecentCmd2", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Old1), sizeof Old1);
  }

  size_t ListSize = 0;
  for (const std::string& Path : Files) ListSize += Path.size() + 2;
  std::string Line = (Program_.find(' ') != std::string::npos ? "\"" + Program_ + "\"" : Program_) + " -i" +
                     std::to_string(CmdOfItem(Offset));
  if (ListSize <= MaxCommandLineList) {
    Line.reserve(Line.size() + ListSize + 2 * Files.size());
    for (const std::string& Path : Files) {
      Line += " \"";
      Line += Path;
      Line += '"';
    }
  } else {
    std::string List;
    List.reserve(ListSize);
    for (const std::string& Path : Files) {
      List += Path;
      List += "\r\n";
    }
    wchar_t TempW[MAX_PATH + 1] = {};
    const DWORD t = GetTempPathW(MAX_PATH + 1, TempW);
    std::string Temp;
    if (t == 0 || t > MAX_PATH || !AnsiForm(TempW, static_cast<int>(t), Temp)) return false;
    GUID Guid{};
    CoCreateGuid(&Guid);
    wchar_t Wide[39] = {};
    StringFromGUID2(Guid, Wide, 39);
    char Ansi[39] = {};
    WideCharToMultiByte(CP_ACP, 0, Wide + 1, 36, Ansi, 36, nullptr, nullptr);
    CharLowerA(Ansi);
    const std::string ListFile = Temp + Ansi;
    wchar_t ListFileW[MAX_PATH + 40] = {};
    if (!MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ListFile.c_str(), -1, ListFileW, MAX_PATH + 40))
      return false;
    TKernelHandle File(CreateFileW(ListFileW, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
    DWORD Done = 0;
    if (!File || !WriteFile(File.get(), List.data(), static_cast<DWORD>(List.size()), &Done, nullptr)) return false;
    File.reset();
    Line += " *" + ListFile;
  }
  const std::string Directory = FolderPart(Files.front());
  STARTUPINFOA Startup{};
  Startup.cb = sizeof Startup;
  Startup.dwFlags = STARTF_USESHOWWINDOW;
  Startup.wShowWindow = SW_SHOW;
  PROCESS_INFORMATION Process{};
  if (!CreateProcessA(nullptr, &Line[0], nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS,
                      nullptr, Directory.empty() ? nullptr : Directory.c_str(), &Startup, &Process))
    return false;
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  return true;
}
