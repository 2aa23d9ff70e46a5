// vx_wine_bench: what one right-click and one command cost through the registered handler,
// against the hand-written baseline in the same run, for selections of 10, 1,000 and 10,000
// files in the wide and the ANSI form of the DROPFILES block, and of 3,000 and 10,000 files
// whose names lie outside the ANSI code page (wide block); and the DLL's size and its load
// plus DllGetClassObject time. Run by scripts/bench-wine.sh (DLL registered there).
//   vx_wine_bench --dll PATH [--reps N] [--invoke-reps N] [--sizes 10,1000,10000]
//                 [--foreign-sizes 3000,10000] [--no-reference]
//                 [--phases]   (--phases: where each right-click spends its time)
// Repetitions are paired (handler, then baseline, the order swapped every time) and the
// medians compared, so that drift of a shared machine hits both sides alike. The figures go
// to stderr: the started VxFiles.exe shares the console and prints to stdout.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "DropData.h"
#include "MenuCmds.h"
#include "Registration.h"
#include "RightClickBaseline.h"
#include "TestKit.h"
#include "WinHandles.h"

namespace {

constexpr CLSID HandlerClsid = CLSID_VxShellCtxMenu;
constexpr double Goal = 1.30;
constexpr UINT IdCmdFirst = 1;
constexpr UINT HelpCch = 260;

double Now() {
  static const double Frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / Frequency;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Ms(double Seconds) {
  char t[32];
  const double ms = Seconds * 1000;
  std::snprintf(t, sizeof t, ms < 1 ? "%.3f ms" : ms < 100 ? "%.2f ms" : "%.0f ms", ms);
  return t;
}

std::string Times(double Ratio) {
  char t[32];
  std::snprintf(t, sizeof t, Ratio < 10 ? "%.2fx" : "%.0fx", Ratio);
  return t;
}

std::string Thousands(unsigned long long n) {
  std::string s = std::to_string(n);
  for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<size_t>(i), ",");
  return s;
}

// Plain names are ASCII; accented ones hold letters of the code page beyond ASCII, which
// take the conversion calls that plain ones may skip; Cyrillic ones lie outside code page
// 1252 and are not on the disk, so that a command leaves them out after asking for their
// short forms.
enum TNameKind { nkPlain, nkAccented, nkCyrillic };
const char* const NameKindText[] = {"plain", "accented", "Cyrillic"};

std::vector<std::wstring> SelectionNames(const std::wstring& Folder, int Count, TNameKind Kind) {
  static const wchar_t* const Patterns[] = {L"Document %05d overview.txt", (L"R\x00e9sum\x00e9 %05d \x00dc" L"bersicht.txt"),
                                            L"\x041e\x0442\x0447\x0451\x0442 %05d \x043e\x0431\x0437\x043e\x0440.txt"};
  std::vector<std::wstring> Names;
  Names.reserve(static_cast<size_t>(Count));
  wchar_t Name[48];
  for (int i = 0; i < Count; ++i) {
    std::swprintf(Name, 48, Patterns[Kind], i);
    Names.push_back(Folder + Name);
  }
  return Names;
}

struct TOptions {
  std::string Dll;
  int Reps = 15;
  int InvokeReps = 7;
  std::vector<int> Sizes = {10, 1000, 10000};
  std::vector<int> ForeignSizes = {3000, 10000};
  bool Reference = true;
  bool Phases = false;
};

// ---- one right-click, both ways ---------------------------------------------------------

// Where one right-click spends its time, summed over the calls while a table is asked for.
struct TPhases {
  double Create = 0, Initialize = 0, Menu = 0, Help = 0, Release = 0;
  int Calls = 0;
};
TPhases* PhaseSink = nullptr;

class TPhaseClock {
public:
  void Stop(double TPhases::*Phase) {
    const double t = Now();
    if (PhaseSink) PhaseSink->*Phase += t - Last_;
    Last_ = t;
  }

private:
  double Last_ = Now();
};

// Explorer's side: a fresh handler from the factory, the selection, the menu, and the help
// text of every item in both forms, as the status bar asks while the menu is open.
bool HandlerRightClick(IClassFactory* Factory, IDataObject* Data) {
  TPhaseClock Clock;
  TComPtr<IShellExtInit> Init;
  if (FAILED(Factory->CreateInstance(nullptr, IID_IShellExtInit, Init.put_void()))) return false;
  TComPtr<IContextMenu> Menu;
  bool Ok = SUCCEEDED(Init->QueryInterface(IID_IContextMenu, Menu.put_void()));
  Clock.Stop(&TPhases::Create);
  Ok = Ok && Init->Initialize(nullptr, Data, nullptr) == S_OK;
  Clock.Stop(&TPhases::Initialize);
  TMenuHandle Host(CreatePopupMenu());
  Ok = Ok && HRESULT_CODE(Menu->QueryContextMenu(Host.get(), 0, IdCmdFirst, 0x7FFF, CMF_NORMAL)) == ItemCount;
  Clock.Stop(&TPhases::Menu);
  wchar_t Buffer[HelpCch];
  for (UINT Offset = 0; Ok && Offset < static_cast<UINT>(ItemCount); ++Offset) {
    Ok = Menu->GetCommandString(Offset, GCS_HELPTEXTA, nullptr, reinterpret_cast<char*>(Buffer), HelpCch) == S_OK &&
         Menu->GetCommandString(Offset, GCS_HELPTEXTW, nullptr, reinterpret_cast<char*>(Buffer), HelpCch) == S_OK;
  }
  Clock.Stop(&TPhases::Help);
  Menu.reset();
  Init.reset();
  Host.reset();
  Clock.Stop(&TPhases::Release);
  if (PhaseSink) ++PhaseSink->Calls;
  return Ok;
}

bool BaselineRightClick(const std::string& Program, IDataObject* Data, bool ByDragQueryFile) {
  TPhaseClock Clock;
  bool Ok = false;
  {
    TRightClickBaseline Handler(Program);
    Clock.Stop(&TPhases::Create);
    const HRESULT hr = ByDragQueryFile ? Handler.InitializeByDragQueryFile(Data) : Handler.Initialize(Data);
    Clock.Stop(&TPhases::Initialize);
    TMenuHandle Host(CreatePopupMenu());
    Ok = hr == S_OK && HRESULT_CODE(Handler.QueryContextMenu(Host.get(), 0, IdCmdFirst)) == ItemCount;
    Clock.Stop(&TPhases::Menu);
    wchar_t Buffer[HelpCch];
    for (UINT Offset = 0; Ok && Offset < static_cast<UINT>(ItemCount); ++Offset) {
      Handler.GetCommandString(Offset, GCS_HELPTEXTA, reinterpret_cast<char*>(Buffer), HelpCch);
      Handler.GetCommandString(Offset, GCS_HELPTEXTW, reinterpret_cast<char*>(Buffer), HelpCch);
    }
    Clock.Stop(&TPhases::Help);
  }
  Clock.Stop(&TPhases::Release);
  if (PhaseSink) ++PhaseSink->Calls;
  return Ok;
}

std::string PhaseText(const TPhases& p) {
  const double n = p.Calls ? p.Calls : 1;
  return "create " + Ms(p.Create / n) + ", Initialize " + Ms(p.Initialize / n) + ", menu " + Ms(p.Menu / n) +
         ", help " + Ms(p.Help / n) + ", release " + Ms(p.Release / n);
}

// Seconds per call of Work over Inner calls; a failed call stops the run.
double TimeCalls(const std::function<bool()>& Work, int Inner, bool& Ok) {
  const double Start = Now();
  for (int i = 0; i < Inner && Ok; ++i) Ok = Work();
  return (Now() - Start) / Inner;
}

struct TPair {
  double Handler = 0, Baseline = 0;
  double Ratio() const { return Baseline > 0 ? Handler / Baseline : 0; }
};

// Paired medians; each repetition runs enough calls to last about 20 ms.
TPair Compare(const std::function<bool()>& Handler, const std::function<bool()>& Baseline, int Reps, bool& Ok) {
  int Inner = 1;
  Ok = Handler() && Baseline();  // warm-up, and a check that both work
  const double One = TimeCalls(Baseline, 1, Ok);
  // (std::max) and (std::min) throughout: windows.h without NOMINMAX makes them macros.
  if (One > 0) Inner = (std::max)(1, (std::min)(2000, static_cast<int>(0.02 / One)));
  std::vector<double> h, b;
  for (int r = 0; r < Reps && Ok; ++r) {
    if (r % 2) {
      b.push_back(TimeCalls(Baseline, Inner, Ok));
      h.push_back(TimeCalls(Handler, Inner, Ok));
    } else {
      h.push_back(TimeCalls(Handler, Inner, Ok));
      b.push_back(TimeCalls(Baseline, Inner, Ok));
    }
  }
  return {Median(h), Median(b)};
}

// ---- the command, both ways -------------------------------------------------------------

std::string ReadWhole(const std::string& Path) {
  TKernelHandle File(CreateFileA(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr));
  if (!File) return std::string();
  std::string Text(GetFileSize(File.get(), nullptr), '\0');
  DWORD Done = 0;
  if (!Text.empty()) ReadFile(File.get(), &Text[0], static_cast<DWORD>(Text.size()), &Done, nullptr);
  Text.resize(Done);
  return Text;
}

// The started VxFiles.exe has written its record: one program at a time, outside the clock.
bool WaitForRecord(const std::string& Log, size_t Paths) {
  size_t Count = 0;
  const bool Ended = WaitUntil(
      [&] {
        const std::string Text = ReadWhole(Log);
        if (Text.size() < 6 || Text.compare(Text.size() - 6, 6, "[end]\n") != 0) return false;
        for (size_t At = 0; (At = Text.find("\npath=", At)) != std::string::npos; ++At) ++Count;
        return true;
      },
      30000, 25);
  return Ended && Count == Paths;
}

TPair CompareInvoke(IClassFactory* Factory, IDataObject* Data, const std::string& Program, const std::string& Log,
                    size_t Files, int Reps, bool& Ok) {
  TComPtr<IShellExtInit> Init;
  TComPtr<IContextMenu> Menu;
  Ok = SUCCEEDED(Factory->CreateInstance(nullptr, IID_IShellExtInit, Init.put_void())) &&
       SUCCEEDED(Init->QueryInterface(IID_IContextMenu, Menu.put_void())) &&
       Init->Initialize(nullptr, Data, nullptr) == S_OK;
  TRightClickBaseline Baseline(Program);
  Ok = Ok && Baseline.Initialize(Data) == S_OK && Baseline.FileCount() == Files;

  int Offset = 0;
  // "&Encrypt" and "&Sign" in turn: every command moves both recent values.
  auto Handler = [&]() {
    CMINVOKECOMMANDINFO Info{};
    Info.cbSize = sizeof Info;
    Info.lpVerb = MAKEINTRESOURCEA(Offset);
    Info.nShow = SW_SHOWNORMAL;
    return Menu->InvokeCommand(&Info) == S_OK;
  };
  auto Base = [&]() { return Baseline.InvokeCommand(Offset); };
  auto Timed = [&](const std::function<bool()>& Work, std::vector<double>& Into) {
    DeleteFileA(Log.c_str());
    Offset = 1 - Offset;
    const double Start = Now();
    Ok = Ok && Work();
    Into.push_back(Now() - Start);
    Ok = Ok && WaitForRecord(Log, Files);
  };
  std::vector<double> h, b, Warm;
  Timed(Handler, Warm);
  Timed(Base, Warm);
  for (int r = 0; r < Reps && Ok; ++r) {
    if (r % 2) {
      Timed(Base, b);
      Timed(Handler, h);
    } else {
      Timed(Handler, h);
      Timed(Base, b);
    }
  }
  return {Median(h), Median(b)};
}

// ---- the DLL ------------------------------------------------------------------------------

struct TLoadFigures {
  unsigned long long Size = 0;
  double First = 0, Median = 0;
  int Runs = 0;
  bool Ok = false;
};

// LoadLibrary, DllGetClassObject for the factory, its Release and FreeLibrary, again and
// again: before COM has loaded the DLL, so that each round really loads it.
TLoadFigures MeasureLoad(const std::string& Dll, int Runs) {
  TLoadFigures f;
  WIN32_FILE_ATTRIBUTE_DATA Attributes{};
  if (GetFileAttributesExA(Dll.c_str(), GetFileExInfoStandard, &Attributes))
    f.Size = (static_cast<unsigned long long>(Attributes.nFileSizeHigh) << 32) | Attributes.nFileSizeLow;
  using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  std::vector<double> Times;
  for (int r = 0; r < Runs; ++r) {
    const double Start = Now();
    HMODULE Module = LoadLibraryA(Dll.c_str());
    if (!Module) return f;
    auto Get = reinterpret_cast<TGetClassObject>(reinterpret_cast<void*>(GetProcAddress(Module, "DllGetClassObject")));
    TComPtr<IClassFactory> Factory;
    const bool Got = Get && SUCCEEDED(Get(HandlerClsid, IID_IClassFactory, Factory.put_void()));
    Factory.reset();
    FreeLibrary(Module);
    Times.push_back(Now() - Start);
    if (!Got) return f;
  }
  f.First = Times.front();
  f.Median = Median(std::vector<double>(Times.begin() + 1, Times.end()));
  f.Runs = Runs;
  f.Ok = true;
  return f;
}

bool ParseOptions(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool HasValue = i + 1 < argc;
    if (a == "--dll" && HasValue) {
      o.Dll = argv[++i];
    } else if (a == "--reps" && HasValue) {
      o.Reps = (std::max)(1, std::atoi(argv[++i]));
    } else if (a == "--invoke-reps" && HasValue) {
      o.InvokeReps = (std::max)(1, std::atoi(argv[++i]));
    } else if ((a == "--sizes" || a == "--foreign-sizes") && HasValue) {
      std::vector<int>& Sizes = a == "--sizes" ? o.Sizes : o.ForeignSizes;
      Sizes.clear();
      for (const char* p = argv[++i]; *p;) {
        char* End = nullptr;
        const long n = std::strtol(p, &End, 10);
        if (End == p || n <= 0) return false;
        Sizes.push_back(static_cast<int>(n));
        p = *End == ',' ? End + 1 : End;
      }
    } else if (a == "--phases") {
      o.Phases = true;
    } else if (a == "--no-reference") {
      o.Reference = false;
    } else {
      return false;
    }
  }
  return !o.Dll.empty() && !o.Sizes.empty();
}

std::string FolderPart(const std::string& Path) {
  const size_t At = Path.find_last_of("\\:");
  return At == std::string::npos ? std::string() : Path.substr(0, At + 1);
}

void SetRecent(const char* Name, DWORD Value) {
  TRegKey Key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Norwend\\VxFiles", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      Key.put(), nullptr) == ERROR_SUCCESS)
    RegSetValueExA(Key.get(), Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), sizeof Value);
}

int Run(const TOptions& o) {
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  char Full[MAX_PATH] = {};
  GetFullPathNameA(o.Dll.c_str(), MAX_PATH, Full, nullptr);
  const std::string Dll = Full;
  const std::string Program = FolderPart(Dll) + "VxFiles.exe";

  const TLoadFigures Load = MeasureLoad(Dll, o.Reps + 1);
  if (!Load.Ok) {
    std::fprintf(stderr, "vx_wine_bench: cannot load %s or take its class factory\n", Dll.c_str());
    return 1;
  }
  if (FAILED(CoInitialize(nullptr))) return 1;
  TComPtr<IClassFactory> Factory;
  const double ComStart = Now();
  const HRESULT hr = CoGetClassObject(HandlerClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                      Factory.put_void());
  const double ComTime = Now() - ComStart;
  if (FAILED(hr)) {
    std::fprintf(stderr, "vx_wine_bench: the handler class is not registered (0x%08lX); regsvr32 %s\n",
                static_cast<unsigned long>(hr), Dll.c_str());
    return 3;
  }

  std::fprintf(stderr, "VxShell.dll: %s bytes\n", Thousands(Load.Size).c_str());
  std::fprintf(stderr, "load + DllGetClassObject + FreeLibrary: median %s of %d runs (first run %s); first "
              "CoGetClassObject through the registry %s\n\n",
              Ms(Load.Median).c_str(), Load.Runs - 1, Ms(Load.First).c_str(), Ms(ComTime).c_str());

  // The recent values are read on every right-click; the menu shows two real commands.
  SetRecent("RecentCmd1", 14);
  SetRecent("RecentCmd2", 5);
  const std::string Temp = TempFolder();
  const std::string Folder = Temp + "vx-bench-selection\\";
  CreateDirectoryA(Folder.c_str(), nullptr);  // the started program's working directory
  std::wstring FolderW(Folder.size(), L'\0');
  FolderW.resize(static_cast<size_t>(MultiByteToWideChar(CP_ACP, 0, Folder.data(), static_cast<int>(Folder.size()),
                                                         &FolderW[0], static_cast<int>(FolderW.size()))));
  const std::string Log = Temp + "vx-bench-vxfiles.log";
  SetEnvironmentVariableA("VX_FILES_LOG", Log.c_str());

  bool AllOk = true, AllMet = true;
  std::fprintf(stderr, "One right-click: a handler from the factory, Initialize, QueryContextMenu, the help text of\n"
              "all %d items (GCS_HELPTEXTA and GCS_HELPTEXTW), Release. Medians of %d paired runs.\n",
              ItemCount, o.Reps);
  std::fprintf(stderr, "%-6s %-9s %7s  %12s  %12s  %7s  %s\n", "block", "names", "files", "handler", "baseline",
               "ratio", "goal <= 1.30x");
  std::vector<std::string> Reference;
  struct TRow {
    bool Wide;
    TNameKind Kind;
    int Size;
  };
  std::vector<TRow> Rows;
  for (const bool Wide : {true, false})
    for (const TNameKind Kind : {nkPlain, nkAccented})
      for (const int Size : o.Sizes) Rows.push_back({Wide, Kind, Size});
  // Names outside the code page come only in a wide block.
  for (const int Size : o.ForeignSizes) Rows.push_back({true, nkCyrillic, Size});
  for (const TRow& Row : Rows) {
    const bool Wide = Row.Wide;
    const int Size = Row.Size;
    TComPtr<TDropData> Data(TDropData::FromNames(SelectionNames(FolderW, Size, Row.Kind), Wide));
    bool Ok = false;
    const TPair p = Compare([&] { return HandlerRightClick(Factory.get(), Data.get()); },
                            [&] { return BaselineRightClick(Program, Data.get(), false); }, o.Reps, Ok);
    const bool Met = Ok && p.Ratio() <= Goal;
    AllOk = AllOk && Ok;
    AllMet = AllMet && Met;
    const char* Form = Wide ? "wide" : "ANSI";
    const char* Kind = NameKindText[Row.Kind];
    std::fprintf(stderr, "%-6s %-9s %7s  %12s  %12s  %7s  %s\n", Form, Kind, Thousands(Size).c_str(),
                 Ms(p.Handler).c_str(), Ms(p.Baseline).c_str(), Times(p.Ratio()).c_str(),
                 !Ok ? "FAILED (a call did not answer as expected)" : Met ? "met" : "MISSED");
    if (o.Phases) {
      TPhases h, b;
      const int Inner = (std::max)(1, 200 / Size);
      PhaseSink = &h;
      for (int i = 0; i < Inner * 5; ++i) HandlerRightClick(Factory.get(), Data.get());
      PhaseSink = &b;
      for (int i = 0; i < Inner * 5; ++i) BaselineRightClick(Program, Data.get(), false);
      PhaseSink = nullptr;
      std::fprintf(stderr, "         handler:  %s\n         baseline: %s\n", PhaseText(h).c_str(),
                   PhaseText(b).c_str());
    }
    if (o.Reference && Row.Kind == nkPlain) {
      // The loop costs seconds at 10,000 files: fewer runs there.
      const int Reps = Size >= 5000 ? 1 : 3;
      std::vector<double> t;
      bool RefOk = true;
      for (int r = 0; r < Reps && RefOk; ++r)
        t.push_back(TimeCalls([&] { return BaselineRightClick(Program, Data.get(), true); }, 1, RefOk));
      char Line[160];
      std::snprintf(Line, sizeof Line, "%-6s %-9s %7s  %12s  %7s the one-pass baseline", Form, Kind,
                    Thousands(Size).c_str(), Ms(Median(t)).c_str(), Times(Median(t) / p.Baseline).c_str());
      Reference.push_back(Line);
    }
  }
  if (!Reference.empty()) {
    std::fprintf(stderr, "\nFor reference, the baseline reading the selection with DragQueryFileA per index (length,\n"
                "then copy), as a naive handler does (median of 3 runs, 1 at 10,000 files):\n");
    for (const std::string& Row : Reference) std::fprintf(stderr, "%s\n", Row.c_str());
  }

  std::fprintf(stderr, "\nInvokeCommand up to the start of VxFiles.exe (the names' ANSI forms, recent values, command\n"
              "line or list file, process start); the program's own run is waited for outside the clock.\n"
              "Medians of %d paired runs.\n",
              o.InvokeReps);
  std::fprintf(stderr, "%-6s %-9s %7s  %12s  %12s  %7s  %s\n", "route", "names", "files", "handler", "baseline", "ratio", "goal <= 1.30x");
  for (const int Size : o.Sizes) {
    const std::vector<std::wstring> Names = SelectionNames(FolderW, Size, nkAccented);
    TComPtr<TDropData> Data(TDropData::FromNames(Names, true));
    size_t ListSize = 0;
    for (const std::wstring& n : Names) ListSize += n.size() + 2;
    bool Ok = false;
    const TPair p = CompareInvoke(Factory.get(), Data.get(), Program, Log, Names.size(), o.InvokeReps, Ok);
    const bool Met = Ok && p.Ratio() <= Goal;
    AllOk = AllOk && Ok;
    AllMet = AllMet && Met;
    std::fprintf(stderr, "%-6s %-9s %7s  %12s  %12s  %7s  %s\n", ListSize <= 12000 ? "line" : "list", "accented",
                 Thousands(Size).c_str(),
                Ms(p.Handler).c_str(), Ms(p.Baseline).c_str(), Times(p.Ratio()).c_str(),
                !Ok ? "FAILED (the program did not start or record its paths)" : Met ? "met" : "MISSED");
  }
  DeleteFileA(Log.c_str());
  RemoveDirectoryA(Folder.c_str());
  Factory.reset();
  CoUninitialize();
  std::fprintf(stderr, "\n%s\n", !AllOk ? "some runs failed" : AllMet ? "every goal met" : "some goals missed");
  return AllOk ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions Options;
  if (!ParseOptions(argc, argv, Options)) {
    std::fprintf(stderr,
                 "usage: vx_wine_bench --dll PATH [--reps N] [--invoke-reps N] [--sizes 10,1000,10000] "
                 "[--foreign-sizes 3000,10000] [--no-reference] [--phases]\n");
    return 2;
  }
  return Run(Options);
}
