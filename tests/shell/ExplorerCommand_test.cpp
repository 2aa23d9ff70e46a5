// The Windows 11 command tree, taken from the installed copy's DllGetClassObject as a
// package's COM catalog takes it: the classic menu's tree with the same texts, the same
// command path for the same selection, when it is shown, the module counts, and the
// package manifest that names the class and the DLL.
#include <gtest/gtest.h>

#include <shobjidl.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "RecordingMailer.h"
#include "RtlCodePage.h"
#include "ShellEnvironment.h"
#include "WinHandles.h"
#include "ShellSelection.h"
#include "VxVersion.h"

namespace {

constexpr UINT First = 1;
constexpr int32_t Absent = -1000;

std::string Narrow(const std::wstring& Text) { return WideToUtf8Shown(Text); }

std::wstring TextOf(const TCoTaskString& Text) { return Text ? Text.get() : L""; }

// The installed copy, loaded; it stays loaded (COM holds it too).
HMODULE InstalledModule() { return LoadLibraryA(Installed().DllPath().c_str()); }

template <typename T>
T EntryPoint(const char* Name) {
  HMODULE Module = InstalledModule();
  return Module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(Module, Name))) : nullptr;
}

// The root "Process with Vaultrix Files"; null when the DLL does not make it.
TComPtr<IExplorerCommand> NewRoot() {
  TComPtr<IClassFactory> Factory;
  TComPtr<IExplorerCommand> Root;
  if (SUCCEEDED(GetClassFactory(InstalledModule(), CLSID_VxShellCommand, Factory)))
    Factory->CreateInstance(nullptr, IID_IExplorerCommand, Root.put_void());
  return Root;
}

TComPtr<IShellItemArray> ItemArrayOf(const std::vector<std::wstring>& Paths) {
  TComPtr<IShellItemArray> Array;
  std::wstring Error;
  const HRESULT hr = MakeSelectionItemArray(Paths, Array.put(), Error);
  EXPECT_EQ(hr, S_OK) << Narrow(Error);
  return Array;
}

// ---- the tree, and the same tree read from the classic menu ------------------------------

struct TNode {
  std::wstring Title;
  HRESULT TipResult = E_NOTIMPL;
  std::wstring Tip;
  EXPCMDFLAGS Flags = ECF_DEFAULT;
  std::vector<TNode> Children;
};

// Title, tooltip and flags of a command and, recursively, of its subcommands.
TNode ReadCommand(IExplorerCommand* Command, IShellItemArray* Items) {
  TNode Node;
  EXPECT_EQ(Command->GetFlags(&Node.Flags), S_OK);
  if (Node.Flags & ECF_ISSEPARATOR) return Node;
  TCoTaskString Text;
  EXPECT_EQ(Command->GetTitle(Items, Text.put()), S_OK);
  Node.Title = TextOf(Text);
  Node.TipResult = Command->GetToolTip(Items, Text.put());
  Node.Tip = TextOf(Text);
  if (!(Node.Flags & ECF_HASSUBCOMMANDS)) return Node;
  TComPtr<IEnumExplorerCommand> Enum;
  EXPECT_EQ(Command->EnumSubCommands(Enum.put()), S_OK);
  if (!Enum.get()) return Node;
  for (int i = 0; i < 100; ++i) {
    TComPtr<IExplorerCommand> Next;
    ULONG Fetched = 0;
    if (Enum->Next(1, Next.put(), &Fetched) != S_OK || Fetched != 1) break;
    Node.Children.push_back(ReadCommand(Next.get(), Items));
  }
  return Node;
}

std::wstring WithoutAccelerators(const std::string& Caption) {
  std::string Title;
  for (size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&' && ++i == Caption.size()) break;
    Title += Caption[i];
  }
  return Widen(Title);
}

// What the tree must hold, from the menu the classic handler built: a grayed placeholder is
// hidden, and a separator that would then stand first goes with it.
TNode ExpectedFromMenu(const std::string& Caption, HMENU Menu, IContextMenu* Handler) {
  TNode Node;
  Node.Title = WithoutAccelerators(Caption);
  Node.Flags = ECF_HASSUBCOMMANDS;
  for (const TMenuItem& Item : MenuItems(Menu)) {
    TNode Child;
    if (Item.Type & MFT_SEPARATOR) {
      if (Node.Children.empty()) continue;
      Child.Flags = ECF_ISSEPARATOR;
    } else if (Item.Sub) {
      Child = ExpectedFromMenu(Item.Text, Item.Sub, Handler);
    } else {
      if (Item.State & MFS_GRAYED) continue;
      Child.Title = WithoutAccelerators(Item.Text);
      wchar_t Help[1024] = {};
      Child.TipResult = Handler->GetCommandString(Item.Id - First, GCS_HELPTEXTW, nullptr,
                                                  reinterpret_cast<LPSTR>(Help), 1024);
      if (FAILED(Child.TipResult)) Child.TipResult = E_NOTIMPL;
      Child.Tip = SUCCEEDED(Child.TipResult) ? Help : L"";
    }
    Node.Children.push_back(Child);
  }
  return Node;
}

void ExpectSameTree(const TNode& Actual, const TNode& Expected, const std::string& Where) {
  SCOPED_TRACE(Where);
  EXPECT_EQ(Actual.Flags, Expected.Flags);
  EXPECT_EQ(Narrow(Actual.Title), Narrow(Expected.Title));
  EXPECT_EQ(Actual.TipResult, Expected.TipResult);
  EXPECT_EQ(Narrow(Actual.Tip), Narrow(Expected.Tip));
  ASSERT_EQ(Actual.Children.size(), Expected.Children.size());
  for (size_t i = 0; i < Actual.Children.size(); ++i)
    ExpectSameTree(Actual.Children[i], Expected.Children[i], Where + " > " + std::to_string(i) + " " +
                                                               Narrow(Expected.Children[i].Title));
}

size_t CommandCount(const TNode& Node) {
  size_t Count = Node.Flags == ECF_DEFAULT ? 1 : 0;
  for (const TNode& Child : Node.Children) Count += CommandCount(Child);
  return Count;
}

class ExplorerCommand : public ::testing::Test {
protected:
  void SetUp() override {
    ProductSettings::Clear();
    ASSERT_NE((Root = NewRoot()).get(), nullptr) << "no IExplorerCommand from DllGetClassObject";
  }
  void TearDown() override { ProductSettings::Clear(); }

  // The tree and the classic menu, both read with the recent commands as they stand now.
  void ExpectTreeOfClassicMenu(const std::string& Case) {
    SCOPED_TRACE(Case);
    const std::string File = Files.MakeFile("a.txt");
    THandler Handler;
    ASSERT_EQ(Handler.Created, S_OK);
    ASSERT_EQ(Handler.InitializeWith({Widen(File)}), S_OK);
    TMenuHandle Menu(CreatePopupMenu());
    ASSERT_TRUE(SUCCEEDED(Handler.Menu->QueryContextMenu(Menu.get(), 0, First, First + 1000, CMF_NORMAL)));
    const std::vector<TMenuItem> Top = MenuItems(Menu.get());
    ASSERT_EQ(Top.size(), 1u);
    ASSERT_NE(Top[0].Sub, nullptr);
    const TNode Expected = ExpectedFromMenu(Top[0].Text, Top[0].Sub, Handler.Menu.get());
    ASSERT_GT(CommandCount(Expected), 20u) << "the classic menu the comparison rests on";

    TComPtr<IShellItemArray> Items = ItemArrayOf({Widen(File)});
    const TNode Actual = ReadCommand(Root.get(), Items.get());
    ExpectSameTree(Actual, Expected, "root");
  }

  TScratchFolder Files{"vxshell-command"};
  TComPtr<IExplorerCommand> Root;
};

TEST_F(ExplorerCommand, IsTheClassicMenusTreeWithItsTitlesTooltipsAndRecentCommands) {
  const struct {
    int32_t Recent1, Recent2;
    const char* Name;
  } Cases[] = {
      {Absent, Absent, "no recent commands: both placeholders and their separator hidden"},
      {14, Absent, "only the first"},
      {Absent, 20, "only the second"},
      {14, 20, "both"},
      {40, -1, "values outside the table count as missing"},
      {5, 10, "commands of the submenus"},
  };
  for (const auto& c : Cases) {
    ProductSettings::Clear();
    if (c.Recent1 != Absent) ProductSettings::SetInt("RecentCmd1", c.Recent1);
    if (c.Recent2 != Absent) ProductSettings::SetInt("RecentCmd2", c.Recent2);
    ExpectTreeOfClassicMenu(c.Name);
  }
}

TEST_F(ExplorerCommand, TheRootHasTheProductIconAndCommandsHaveNone) {
  TCoTaskString Text;
  ASSERT_EQ(Root->GetIcon(nullptr, Text.put()), S_OK);
  EXPECT_EQ(Narrow(TextOf(Text)), Installed().DllPath() + ",-1");
  TComPtr<IEnumExplorerCommand> Enum;
  ASSERT_EQ(Root->EnumSubCommands(Enum.put()), S_OK);
  TComPtr<IExplorerCommand> Sign;
  ULONG Fetched = 0;
  ASSERT_EQ(Enum->Next(1, Sign.put(), &Fetched), S_OK);
  ASSERT_TRUE(Sign);
  EXPECT_EQ(Sign->GetIcon(nullptr, Text.put()), E_NOTIMPL);
  EXPECT_EQ(Text.get(), nullptr);
  // A command runs; it has no subcommands of its own.
  IEnumExplorerCommand* None = reinterpret_cast<IEnumExplorerCommand*>(&Fetched);
  EXPECT_EQ(Sign->EnumSubCommands(&None), E_NOTIMPL);
  EXPECT_EQ(None, nullptr);
}

// ---- states -------------------------------------------------------------------------------------

TComPtr<IShellItemArray> ArrayOfPidls(std::vector<LPCITEMIDLIST> Pidls) {
  TComPtr<IShellItemArray> Array;
  EXPECT_EQ(SHCreateShellItemArrayFromIDLists(static_cast<UINT>(Pidls.size()), Pidls.data(), Array.put()), S_OK);
  return Array;
}

// Paths below Folder whose list text (each path and CR LF) is Length characters, made on disk.
std::vector<std::wstring> FilesOfListLength(const TScratchFolder& Folder, size_t Length) {
  std::vector<std::wstring> Paths;
  size_t Left = Length;
  for (int i = 0; Left > 0; ++i) {
    const size_t Size = Left >= 200 ? 100 : Left;  // path and CR LF; the last one takes the rest
    std::string Name = "f" + std::to_string(i) + "-";
    Name.append(Size - 2 - Folder.Path().size() - Name.size(), 'x');
    Paths.push_back(Widen(Folder.MakeFile(Name, 1)));
    Left -= Size;
  }
  return Paths;
}

// Asked as Explorer asks: quick while it builds the menu, then, on E_PENDING, once more
// when it may be slow. Quick is what the quick ask answered.
EXPCMDSTATE StateOf(IExplorerCommand* Command, IShellItemArray* Items, HRESULT* Quick = nullptr) {
  EXPCMDSTATE State = 0x7F;
  const HRESULT hr = Command->GetState(Items, FALSE, &State);
  if (Quick) *Quick = hr;
  if (hr == E_PENDING) EXPECT_EQ(Command->GetState(Items, TRUE, &State), S_OK);
  else EXPECT_EQ(hr, S_OK);
  return State;
}

TEST_F(ExplorerCommand, TheRootIsHiddenUnlessTheSelectionHoldsAFileSystemItem) {
  SCOPED_TRACE("null array");
  EXPECT_EQ(StateOf(Root.get(), nullptr), static_cast<EXPCMDSTATE>(ECS_HIDDEN));

  // Folders of the shell that are not in the file system.
  std::vector<TPidlHandle> Virtual;
  for (int Folder : {CSIDL_CONTROLS, CSIDL_PRINTERS, CSIDL_DRIVES}) {
    TPidlHandle Pidl;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, Folder, Pidl.put()))) continue;
    TComPtr<IShellItem> Item;
    SFGAOF Attributes = 0;
    if (FAILED(SHCreateItemFromIDList(Pidl.get(), IID_IShellItem, Item.put_void())) ||
        FAILED(Item.get()->GetAttributes(SFGAO_FILESYSTEM, &Attributes)) || (Attributes & SFGAO_FILESYSTEM))
      continue;
    Virtual.push_back(std::move(Pidl));
  }
  ASSERT_FALSE(Virtual.empty()) << "Wine has none of the Control Panel, Printers and My Computer folders";
  std::vector<LPCITEMIDLIST> VirtualPidls;
  for (const TPidlHandle& p : Virtual) VirtualPidls.push_back(p.get());

  const std::wstring File = Widen(Files.MakeFile("a.txt"));
  TPidlHandle FilePidl;
  ASSERT_EQ(SHParseDisplayName(File.c_str(), nullptr, FilePidl.put(), 0, nullptr), S_OK);
  std::vector<LPCITEMIDLIST> Mixed = VirtualPidls;
  Mixed.push_back(FilePidl.get());
  TScratchFolder Long("vxshell-command-long");
  // The quick ask answers only from the first item; more takes the slow one.
  const struct {
    const char* Name;
    TComPtr<IShellItemArray> Items;
    EXPCMDSTATE State;
    HRESULT Quick;
  } Cases[] = {
      {"only items outside the file system", ArrayOfPidls(VirtualPidls), ECS_HIDDEN,
       VirtualPidls.size() > 1 ? E_PENDING : S_OK},
      {"one file", ItemArrayOf({File}), ECS_ENABLED, S_OK},
      {"a virtual folder and a file", ArrayOfPidls(Mixed), ECS_ENABLED, E_PENDING},
      {"12,001 characters of paths", ItemArrayOf(FilesOfListLength(Long, 12001)), ECS_ENABLED, S_OK},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_NE(c.Items.get(), nullptr);
    HRESULT Quick = S_FALSE;
    EXPECT_EQ(StateOf(Root.get(), c.Items.get(), &Quick), c.State);
    EXPECT_EQ(Quick, c.Quick);
  }
}

// An item of a host's own array, with the file-system path it was given.
class THostItem final : public IShellItem {
public:
  explicit THostItem(std::wstring Path) : Path_(std::move(Path)) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override {
    *Result = IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IShellItem) ? this : nullptr;
    if (!*Result) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG Count = --Refs_;
    if (Count == 0) delete this;
    return Count;
  }
  STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** Result) override {
    *Result = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetParent(IShellItem** Parent) override {
    *Parent = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDisplayName(SIGDN, LPWSTR* Name) override {
    const size_t Bytes = (Path_.size() + 1) * sizeof(wchar_t);
    *Name = static_cast<LPWSTR>(CoTaskMemAlloc(Bytes));
    if (!*Name) return E_OUTOFMEMORY;
    std::memcpy(*Name, Path_.c_str(), Bytes);
    return S_OK;
  }
  // A shell namespace path ("::{...}") is no file-system item.
  STDMETHODIMP GetAttributes(SFGAOF Mask, SFGAOF* Attributes) override {
    *Attributes = Path_.compare(0, 2, L"::") == 0 ? 0 : Mask & SFGAO_FILESYSTEM;
    return S_OK;
  }
  STDMETHODIMP Compare(IShellItem*, SICHINTF, int* Order) override {
    *Order = 0;
    return E_NOTIMPL;
  }

private:
  ~THostItem() = default;
  std::wstring Path_;
  std::atomic<ULONG> Refs_{1};
};

// An array a host makes itself, of items with the given paths. Wine's shell refuses to
// make an empty one (E_INVALIDARG, E_FAIL) and can make none of names that no file system
// allows, but a host with arrays of its own may hand over either.
class THostItemArray final : public IShellItemArray {
public:
  explicit THostItemArray(std::vector<std::wstring> Paths = {}) : Paths_(std::move(Paths)) {}
  STDMETHODIMP QueryInterface(REFIID Iid, void** Result) override {
    *Result = IsEqualIID(Iid, IID_IUnknown) || IsEqualIID(Iid, IID_IShellItemArray) ? this : nullptr;
    if (!*Result) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++Refs_; }
  STDMETHODIMP_(ULONG) Release() override { return --Refs_; }  // lives on the test's stack
  STDMETHODIMP BindToHandler(IBindCtx*, REFGUID, REFIID, void** Result) override { return Refuse(Result); }
  STDMETHODIMP GetPropertyStore(GETPROPERTYSTOREFLAGS, REFIID, void** Result) override { return Refuse(Result); }
  STDMETHODIMP GetPropertyDescriptionList(REFPROPERTYKEY, REFIID, void** Result) override { return Refuse(Result); }
  STDMETHODIMP GetAttributes(SIATTRIBFLAGS, SFGAOF Mask, SFGAOF* Attributes) override {
    ItemsAsked_ += static_cast<ULONG>(Paths_.size());
    *Attributes = 0;
    for (const std::wstring& p : Paths_)
      if (p.compare(0, 2, L"::") != 0) *Attributes = Mask & SFGAO_FILESYSTEM;
    return S_OK;
  }
  STDMETHODIMP GetCount(DWORD* Count) override {
    *Count = static_cast<DWORD>(Paths_.size());
    return S_OK;
  }
  STDMETHODIMP GetItemAt(DWORD Index, IShellItem** Item) override {
    ++ItemsAsked_;
    *Item = Index < Paths_.size() ? new THostItem(Paths_[Index]) : nullptr;
    return *Item ? S_OK : E_INVALIDARG;
  }
  // How many items were asked for, one by one or in the array's own query.
  ULONG ItemsAsked() const { return ItemsAsked_; }
  STDMETHODIMP EnumItems(IEnumShellItems** Items) override { return Refuse(reinterpret_cast<void**>(Items)); }
  ULONG References() const { return Refs_; }

private:
  static HRESULT Refuse(void** Result) {
    *Result = nullptr;
    return E_NOTIMPL;
  }
  std::vector<std::wstring> Paths_;
  std::atomic<ULONG> Refs_{1};
  ULONG ItemsAsked_ = 0;
};

TEST_F(ExplorerCommand, AnEmptyArrayHidesTheRoot) {
  THostItemArray Empty;
  EXPECT_EQ(StateOf(Root.get(), &Empty), static_cast<EXPCMDSTATE>(ECS_HIDDEN));
  EXPECT_EQ(Empty.References(), 1u) << "a reference to the host's array was kept";
}

const std::wstring PrintersPath = L"::{2227A280-3AEA-1069-A2DE-08002B30309D}";
const std::wstring NetworkPath = L"::{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}";

TEST_F(ExplorerCommand, TheQuickStateOfALargeSelectionAsksOnlyItsFirstItem) {
  const std::wstring File = Widen(Files.MakeFile("a.txt"));
  auto Selection = [&](const std::wstring& First, const std::wstring& Rest, const std::wstring& Last) {
    std::vector<std::wstring> Paths(10000, Rest);
    Paths.front() = First;
    Paths.back() = Last;
    return Paths;
  };
  const struct {
    const char* Name;
    std::vector<std::wstring> Paths;
    HRESULT Quick;
    EXPCMDSTATE State;
  } Cases[] = {
      {"a file first", Selection(File, PrintersPath, PrintersPath), S_OK, ECS_ENABLED},
      {"a file only last", Selection(PrintersPath, NetworkPath, File), E_PENDING, ECS_ENABLED},
      {"no file", Selection(PrintersPath, NetworkPath, PrintersPath), E_PENDING, ECS_HIDDEN},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    THostItemArray Items(c.Paths);
    EXPCMDSTATE State = 0x7F;
    EXPECT_EQ(Root.get()->GetState(&Items, FALSE, &State), c.Quick);
    EXPECT_LE(Items.ItemsAsked(), 1u) << "the quick ask went past the first item";
    if (c.Quick == S_OK) {
      EXPECT_EQ(State, c.State);
      continue;
    }
    EXPECT_EQ(Root.get()->GetState(&Items, TRUE, &State), S_OK);
    EXPECT_EQ(State, c.State);
  }
}

// The canonical names of the command nodes, depth first, with where each stands.
void CollectNames(IExplorerCommand* Node, const std::string& Where, std::vector<std::pair<GUID, std::string>>& Names) {
  EXPCMDFLAGS Flags = 0;
  ASSERT_EQ(Node->GetFlags(&Flags), S_OK);
  if (Flags & ECF_ISSEPARATOR) return;
  GUID Name = GUID_NULL;
  EXPECT_EQ(Node->GetCanonicalName(&Name), S_OK) << Where;
  EXPECT_FALSE(IsEqualGUID(Name, GUID_NULL)) << Where;
  Names.emplace_back(Name, Where);
  if (!(Flags & ECF_HASSUBCOMMANDS)) return;
  TComPtr<IEnumExplorerCommand> Enum;
  ASSERT_EQ(Node->EnumSubCommands(Enum.put()), S_OK);
  for (int i = 0; i < 100; ++i) {
    TComPtr<IExplorerCommand> Next;
    ULONG Fetched = 0;
    if (Enum->Next(1, Next.put(), &Fetched) != S_OK || Fetched != 1) break;
    CollectNames(Next.get(), Where + " > " + std::to_string(i), Names);
  }
}

std::string TextOfGuid(const GUID& g) {
  wchar_t Text[40] = {};
  StringFromGUID2(g, Text, 40);
  return Narrow(Text);
}

TEST_F(ExplorerCommand, EveryNodeHasACanonicalNameOfItsOwnThatNoBuildChanges) {
  // The recent commands repeat commands of the submenus: their rows still need names of their own.
  ProductSettings::SetInt("RecentCmd1", 0);
  ProductSettings::SetInt("RecentCmd2", 5);
  std::vector<std::pair<GUID, std::string>> Names;
  CollectNames(Root.get(), "root", Names);
  ASSERT_GT(Names.size(), 20u);
  for (size_t i = 0; i < Names.size(); ++i)
    for (size_t j = i + 1; j < Names.size(); ++j)
      EXPECT_FALSE(IsEqualGUID(Names[i].first, Names[j].first)) << Names[i].second << " and " << Names[j].second;

  // Pinned: Explorer and the user's settings may keep them.
  std::map<std::string, std::string> Pinned;
  for (const auto& n : Names) Pinned[n.second] = TextOfGuid(n.first);
  EXPECT_EQ(Pinned["root"], "{6B48ADAB-487C-42A2-8254-000000000000}");
  GUID Again = GUID_NULL;
  TComPtr<IExplorerCommand> Other = NewRoot();
  ASSERT_EQ(Other.get()->GetCanonicalName(&Again), S_OK);
  EXPECT_TRUE(IsEqualGUID(Again, Names[0].first)) << "a second root is named differently";
  const struct {
    const char* Where;
    const char* Name;
  } Cases[] = {
      {"root > 0", "{6B48ADAB-487C-42A2-8254-010100000001}"},   // the first recent one, Encrypt
      {"root > 4", "{6B48ADAB-487C-42A2-8254-010000000001}"},   // Encrypt itself
      {"root > 10", "{6B48ADAB-487C-42A2-8254-020000000000}"},  // the mail submenu
      {"root > 11", "{6B48ADAB-487C-42A2-8254-030000000000}"},  // the compress submenu
      {"root > 11 > 0", "{6B48ADAB-487C-42A2-8254-010000000020}"},
  };
  for (const auto& c : Cases) EXPECT_EQ(Pinned[c.Where], c.Name) << c.Where;
}

// ---- the same command path --------------------------------------------------------------------

// What one invocation left behind.
struct TOutcome {
  std::vector<TVxFilesRecord> Records;
  std::vector<std::string> Messages;
  std::vector<TMailerCall> Sends;
  int32_t Recent1 = Absent, Recent2 = Absent;
};

struct TSelection {
  std::vector<std::wstring> Names;
  // Removed after the item array was made and after Initialize, before the command.
  std::vector<std::wstring> Gone = {};
  // The Windows 11 menu gets the names in an array of the host's own, not the shell's.
  bool HostArray = false;
};

// The command of the tree whose title is Title, depth first; null when there is none.
TComPtr<IExplorerCommand> FindCommand(IExplorerCommand* Node, const std::wstring& Title, IShellItemArray* Items) {
  EXPCMDFLAGS Flags = 0;
  Node->GetFlags(&Flags);
  TCoTaskString Text;
  if (!(Flags & ECF_ISSEPARATOR) && SUCCEEDED(Node->GetTitle(Items, Text.put())) && TextOf(Text) == Title &&
      !(Flags & ECF_HASSUBCOMMANDS)) {
    Node->AddRef();
    TComPtr<IExplorerCommand> Found;
    Found.reset(Node);
    return Found;
  }
  TComPtr<IEnumExplorerCommand> Enum;
  if (!(Flags & ECF_HASSUBCOMMANDS) || FAILED(Node->EnumSubCommands(Enum.put()))) return {};
  for (;;) {
    TComPtr<IExplorerCommand> Next;
    ULONG Fetched = 0;
    if (Enum->Next(1, Next.put(), &Fetched) != S_OK || Fetched != 1) return {};
    TComPtr<IExplorerCommand> Found = FindCommand(Next.get(), Title, Items);
    if (Found.get()) return Found;
  }
}

class SameCommandPath : public ExplorerCommand {
protected:
  void SetUp() override {
    ExplorerCommand::SetUp();
    ASSERT_TRUE(Mailer.Installed()) << Mailer.Error();
  }

  // The classic menu's caption for Offset, from the handler's own menu.
  std::string CaptionOf(int Offset) {
    THandler Handler;
    EXPECT_EQ(Handler.InitializeWith({Widen(Files.MakeFile("caption.txt"))}), S_OK);
    TMenuHandle Menu(CreatePopupMenu());
    Handler.Menu->QueryContextMenu(Menu.get(), 0, First, First + 1000, CMF_NORMAL);
    std::function<std::string(HMENU)> Find = [&](HMENU m) -> std::string {
      for (const TMenuItem& Item : MenuItems(m)) {
        if (Item.Sub) {
          const std::string Found = Find(Item.Sub);
          if (!Found.empty()) return Found;
        } else if (!(Item.Type & MFT_SEPARATOR) && !(Item.State & MFS_GRAYED) && Item.Id == First + Offset) {
          return Item.Text;
        }
      }
      return std::string();
    };
    return Find(Menu.get());
  }

  TOutcome Run(bool Modern, const TSelection& Selection, int Offset, int32_t Recent1, int32_t Recent2, bool Starts) {
    ProductSettings::Clear();
    if (Recent1 != Absent) ProductSettings::SetInt("RecentCmd1", Recent1);
    if (Recent2 != Absent) ProductSettings::SetInt("RecentCmd2", Recent2);
    Mailer.ClearCalls();
    const std::string Log = FreshVxFilesLog(Modern ? "modern" : "classic");
    const std::string Caption = CaptionOf(Offset);
    EXPECT_FALSE(Caption.empty()) << "offset " << Offset << " is not in the classic menu";
    TOutcome Outcome;
    {
      TMessageBoxWatcher Boxes;
      if (Modern) {
        THostItemArray Host(Selection.Names);
        TComPtr<IShellItemArray> Shell;
        if (!Selection.HostArray) Shell = ItemArrayOf(Selection.Names);
        IShellItemArray* Items = Selection.HostArray ? &Host : Shell.get();
        for (const std::wstring& g : Selection.Gone) EXPECT_TRUE(DeleteFileW(g.c_str()));
        TComPtr<IExplorerCommand> Command = FindCommand(Root.get(), WithoutAccelerators(Caption), Items);
        EXPECT_NE(Command.get(), nullptr) << Caption;
        if (Command.get()) {
          EXPECT_EQ(Command.get()->Invoke(Items, nullptr), S_OK);
        }
      } else {
        // The classic handler checks the names when the command is chosen, not in Initialize.
        THandler Handler;
        EXPECT_EQ(Handler.InitializeWith(Selection.Names), S_OK);
        for (const std::wstring& g : Selection.Gone) EXPECT_TRUE(DeleteFileW(g.c_str()));
        EXPECT_EQ(Handler.Invoke(Offset), S_OK);
      }
      Outcome.Records = ReadVxFilesLog(Log, Starts ? 1 : 0, Starts ? 20000 : 0);
      // The boxes are modal: each was read before the command returned.
      Outcome.Messages = Boxes.Texts();
    }
    Outcome.Sends = Mailer.CallsOf("MAPISendMail");
    ProductSettings::GetInt("RecentCmd1", Outcome.Recent1);
    ProductSettings::GetInt("RecentCmd2", Outcome.Recent2);
    return Outcome;
  }

  TRecordingMailer Mailer;
};

// The list file's name is new for every run; the rest of the command line must not differ.
std::string WithoutListName(const TVxFilesRecord& r) {
  std::string Line = r.CmdLine;
  const size_t At = r.List.empty() ? std::string::npos : Line.find(r.List);
  if (At != std::string::npos) Line.replace(At, r.List.size(), "<list file>");
  return Line;
}

void ExpectSameOutcome(const TOutcome& Modern, const TOutcome& Classic) {
  ASSERT_EQ(Modern.Records.size(), Classic.Records.size());
  for (size_t i = 0; i < Classic.Records.size(); ++i) {
    const TVxFilesRecord &m = Modern.Records[i], &c = Classic.Records[i];
    EXPECT_EQ(WithoutListName(m), WithoutListName(c));
    EXPECT_EQ(m.Cwd, c.Cwd);
    EXPECT_EQ(m.Code, c.Code);
    EXPECT_EQ(m.Verb, c.Verb);
    EXPECT_EQ(m.List.empty(), c.List.empty());
    EXPECT_EQ(m.ListHex, c.ListHex);
    EXPECT_TRUE(m.Paths == c.Paths) << m.Paths.size() << " against " << c.Paths.size() << " paths";
    EXPECT_EQ(m.Error, c.Error);
  }
  EXPECT_EQ(Modern.Messages, Classic.Messages);
  EXPECT_EQ(Modern.Recent1, Classic.Recent1);
  EXPECT_EQ(Modern.Recent2, Classic.Recent2);
  ASSERT_EQ(Modern.Sends.size(), Classic.Sends.size());
  for (size_t i = 0; i < Classic.Sends.size(); ++i) {
    const TMailerMessage &m = Modern.Sends[i].Message, &c = Classic.Sends[i].Message;
    EXPECT_EQ(Modern.Sends[i].Flags, Classic.Sends[i].Flags);
    EXPECT_EQ(m.Subject, c.Subject);
    EXPECT_EQ(m.NoteText, c.NoteText);
    EXPECT_EQ(m.Originator.Name, c.Originator.Name);
    EXPECT_EQ(m.Originator.Address, c.Originator.Address);
    ASSERT_EQ(m.Files.size(), c.Files.size());
    for (size_t f = 0; f < c.Files.size(); ++f) {
      EXPECT_EQ(m.Files[f].PathName, c.Files[f].PathName);
      EXPECT_EQ(m.Files[f].FileName, c.Files[f].FileName);
    }
  }
}

TEST_F(SameCommandPath, GivesTheMainApplicationTheMailerAndTheRecentCommandsWhatTheClassicMenuGives) {
  ProductSettings::SetString("Options", "EMailSubject", "Quarterly figures");
  TScratchFolder Long("vxshell-command-list");
  const std::string a = Files.MakeFile("a.txt"), b = Files.MakeFile("b file.txt");
  CreateDirectoryA((Files.Path() + "folder").c_str(), nullptr);
  const std::wstring Folder = Widen(Files.Path() + "folder");
  const std::wstring Cyrillic = Files.MakeFileW(L"\x0444\x0430\x0439\x043b.txt");
  const std::vector<std::wstring> LongSelection = FilesOfListLength(Long, 12001);
  // Made again before each run: the runs remove it.
  const std::wstring GoneName = Widen(Files.Path()) + L"\x043d\x0435\x0442.txt";
  auto WithGone = [&] {
    Files.MakeFileW(GoneName.substr(Files.Path().size()));
    return TSelection{{Cyrillic, GoneName, Widen(a)}, {GoneName}};
  };
  auto OnlyGone = [&] {
    Files.MakeFileW(GoneName.substr(Files.Path().size()));
    return TSelection{{GoneName}, {GoneName}};
  };
  // Names no file system allows: only a host's own array holds them.
  const std::wstring Here = Widen(Files.Path());
  const TSelection Hostile{{Here + L"a\"b.txt", Widen(a), Here + L"harmless.txt\r\nC:\\windows\\win.ini",
                            Widen(b), Here + L"bell\x0007.txt"},
                           {},
                           true};
  const struct {
    const char* Name;
    std::function<TSelection()> Selection;
    int Offset;
    int32_t Recent1, Recent2;
    bool Starts;  // the main application, or (Send) the mailer
    size_t Happens = 1;  // records and mails; none when every name is left out
  } Cases[] = {
      {"Encrypt, two files", [&] { return TSelection{{Widen(a), Widen(b)}}; }, 0, Absent, Absent, true},
      {"Pack and Send, a file and a folder, the second recent one chosen",
       [&] { return TSelection{{Folder, Widen(a)}}; }, 14, 3, 14, true},
      {"Secure Delete, the first recent one chosen", [&] { return TSelection{{Widen(b)}}; }, 20, 20, 2, true},
      {"Unpack, from the Compress submenu", [&] { return TSelection{{Widen(a)}}; }, 18, 40, Absent, true},
      {"About", [&] { return TSelection{{Widen(a)}}; }, 24, Absent, 7, true},
      {"12,001 characters of paths: a list file", [&] { return TSelection{LongSelection}; }, 10, Absent, Absent, true},
      {"names outside the code page: a short path, one left out and named", WithGone, 0, Absent, Absent, true},
      {"Send: the mailer with the user's settings", [&] { return TSelection{{Widen(a), Folder, Widen(b)}}; }, 5, 1,
       Absent, false},
      {"quotes and control characters: left out and named, the others go", [&] { return Hostile; }, 20, Absent,
       Absent, true},
      {"Send, quotes and control characters: left out and named, the others mailed", [&] { return Hostile; }, 5,
       Absent, Absent, false},
      {"Send, every name left out: named, nothing mailed", OnlyGone, 5, Absent, Absent, false, 0},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome Classic = Run(false, c.Selection(), c.Offset, c.Recent1, c.Recent2, c.Starts);
    const TOutcome Modern = Run(true, c.Selection(), c.Offset, c.Recent1, c.Recent2, c.Starts);
    // The runs prove something only when something happened, or was told.
    EXPECT_EQ(Classic.Records.size() + Classic.Sends.size(), c.Happens);
    if (c.Happens == 0) {
      EXPECT_EQ(Classic.Messages.size(), 1u);
    }
    EXPECT_EQ(Classic.Recent1, c.Offset);
    ExpectSameOutcome(Modern, Classic);
  }
}

TEST_F(SameCommandPath, NoFileSystemItemIsToldAsAnEmptySelectionIs) {
  TPidlHandle Controls;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_CONTROLS, Controls.put()), S_OK);
  TComPtr<IShellItemArray> Items = ArrayOfPidls({Controls.get()});
  TComPtr<IExplorerCommand> Encrypt = FindCommand(Root.get(), WithoutAccelerators(CaptionOf(0)), Items.get());
  ASSERT_NE(Encrypt.get(), nullptr);
  std::vector<std::string> ModernTexts, ClassicTexts;
  {
    TMessageBoxWatcher Boxes;
    THostItemArray Empty;
    EXPECT_EQ(Encrypt.get()->Invoke(Items.get(), nullptr), S_OK);
    EXPECT_EQ(Encrypt.get()->Invoke(nullptr, nullptr), S_OK);
    EXPECT_EQ(Encrypt.get()->Invoke(&Empty, nullptr), S_OK);
    ModernTexts = Boxes.WaitForTexts(3);
  }
  {
    TMessageBoxWatcher Boxes;
    THandler Uninitialised;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Uninitialised.Invoke(0), S_OK);
    ClassicTexts = Boxes.WaitForTexts(3);
  }
  ASSERT_EQ(ClassicTexts.size(), 3u);
  EXPECT_EQ(ModernTexts, ClassicTexts);
  int32_t Value = 0;
  EXPECT_FALSE(ProductSettings::GetInt("RecentCmd1", Value));
}

// Items without a file-system path give an empty list: the mail goes without attachments.
TEST_F(SameCommandPath, SendWithNoFileSystemItemMailsWithoutAttachments) {
  TPidlHandle Controls;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_CONTROLS, Controls.put()), S_OK);
  TComPtr<IShellItemArray> Items = ArrayOfPidls({Controls.get()});
  TComPtr<IExplorerCommand> Send = FindCommand(Root.get(), WithoutAccelerators(CaptionOf(5)), Items.get());
  ASSERT_NE(Send.get(), nullptr);
  Mailer.ClearCalls();
  TMessageBoxWatcher Boxes;
  EXPECT_EQ(Send.get()->Invoke(Items.get(), nullptr), S_OK);
  EXPECT_TRUE(Boxes.Texts().empty());
  const std::vector<TMailerCall> Sends = Mailer.CallsOf("MAPISendMail");
  ASSERT_EQ(Sends.size(), 1u);
  EXPECT_EQ(Sends[0].Message.FileCount, 0u);
  EXPECT_FALSE(Sends[0].Message.HasFiles);
}

TEST_F(SameCommandPath, ShellNamespacePathsAreLeftOutAndNamed) {
  const std::wstring a = Widen(Files.MakeFile("a.txt"));
  const struct {
    const char* Name;
    std::vector<std::wstring> Names;
    int Offset;
    bool Starts;
    std::vector<std::string> Passed;  // what the main application or the mailer gets
  } Cases[] = {
      {"Encrypt, Printers, a file and Network", {PrintersPath, a, NetworkPath}, 0, true, {Narrow(a)}},
      {"Encrypt, only Printers and Network: nothing started", {PrintersPath, NetworkPath}, 0, false, {}},
      {"Send, Printers and a file", {PrintersPath, a}, 5, false, {Narrow(a)}},
      {"Send, only Network: nothing mailed", {NetworkPath}, 5, false, {}},
  };
  for (const auto& c : Cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome Outcome = Run(true, TSelection{c.Names, {}, true}, c.Offset, Absent, Absent, c.Starts);
    std::vector<std::string> Passed;
    for (const TVxFilesRecord& r : Outcome.Records) Passed.insert(Passed.end(), r.Paths.begin(), r.Paths.end());
    for (const TMailerCall& m : Outcome.Sends)
      for (const auto& f : m.Message.Files) Passed.push_back(f.PathName.value_or("<none>"));
    EXPECT_EQ(Passed, c.Passed);
    ASSERT_EQ(Outcome.Messages.size(), 1u) << "the left-out names are told once";
    for (const std::wstring& n : c.Names) {
      if (n.compare(0, 2, L"::") != 0) continue;
      EXPECT_NE(Outcome.Messages[0].find(Narrow(n)), std::string::npos) << Outcome.Messages[0];
    }
  }
}

// ---- module counts ------------------------------------------------------------------------------

using TCanUnloadNow = HRESULT(STDAPICALLTYPE*)();

TEST(ExplorerCommandCounts, TheDllStaysWhileAnyCommandOrEnumeratorOfTheTreeLives) {
  const auto CanUnloadNow = EntryPoint<TCanUnloadNow>("DllCanUnloadNow");
  ASSERT_NE(CanUnloadNow, nullptr);
  ASSERT_EQ(CanUnloadNow(), S_OK) << "an earlier test left an object alive";
  TComPtr<IExplorerCommand> Root = NewRoot();
  ASSERT_NE(Root.get(), nullptr);
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "the root lives";
  TComPtr<IEnumExplorerCommand> Enum;
  ASSERT_EQ(Root.get()->EnumSubCommands(Enum.put()), S_OK);
  Root.reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "an enumerator lives";
  TComPtr<IEnumExplorerCommand> Twin;
  ASSERT_EQ(Enum.get()->Clone(Twin.put()), S_OK);
  IExplorerCommand* Sub[2] = {};
  ULONG Fetched = 0;
  const HRESULT Got = Enum->Next(2, Sub, &Fetched);
  TComPtr<IExplorerCommand> First_(Sub[0]), Second(Sub[1]);
  ASSERT_EQ(Got, S_OK);
  ASSERT_EQ(Fetched, 2u);
  Enum.reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a clone and two subcommands live";
  Twin.reset();
  First_.reset();
  EXPECT_EQ(CanUnloadNow(), S_FALSE) << "a subcommand lives";
  Second.reset();
  EXPECT_EQ(CanUnloadNow(), S_OK);
}

// ---- the package manifest -----------------------------------------------------------------------

// The values of every Name="..." attribute in Text, in order.
std::vector<std::string> AttributeValues(const std::string& Text, const std::string& Element, const std::string& Name) {
  std::vector<std::string> Values;
  for (size_t At = Text.find("<" + Element + " "); At != std::string::npos; At = Text.find("<" + Element + " ", At + 1)) {
    const size_t End = Text.find('>', At);
    const std::string Tag = Text.substr(At, End - At);
    const size_t Key = Tag.find(" " + Name + "=\"");
    if (Key == std::string::npos) {
      Values.push_back("(none)");
      continue;
    }
    const size_t Start = Key + Name.size() + 3;
    Values.push_back(Tag.substr(Start, Tag.find('"', Start) - Start));
  }
  return Values;
}

TEST(PackageManifest, NamesTheCommandClassTheDllHandsOutAndTheSixtyFourBitDll) {
  std::ifstream In(VX_APPX_MANIFEST, std::ios::binary);
  ASSERT_TRUE(In) << VX_APPX_MANIFEST;
  std::stringstream Buffer;
  Buffer << In.rdbuf();
  const std::string Text = Buffer.str();

  const std::vector<std::string> Classes = AttributeValues(Text, "com:Class", "Id");
  ASSERT_EQ(Classes.size(), 1u);
  // The ARM64 build's manifest is for ARM64 machines, served by its own DLL.
#if defined(_M_ARM64) || defined(__aarch64__)
  const std::string Server = "VxShellA64.dll", Architecture = "arm64";
#else
  const std::string Server = "VxShell64.dll", Architecture = "x64";
#endif
  EXPECT_EQ(AttributeValues(Text, "com:Class", "Path"), std::vector<std::string>{Server});
  EXPECT_EQ(AttributeValues(Text, "Identity", "ProcessorArchitecture"), std::vector<std::string>{Architecture});
  if (sizeof(void*) == 8) {
    EXPECT_EQ(std::string(VX_SHELL_FILE_NAME), Server) << "the DLL this build makes";
  }
  EXPECT_EQ(AttributeValues(Text, "com:Class", "ThreadingModel"), std::vector<std::string>{"STA"});
  EXPECT_EQ(AttributeValues(Text, "desktop5:Verb", "Clsid"), std::vector<std::string>(2, Classes[0]));
  EXPECT_EQ(AttributeValues(Text, "desktop5:ItemType", "Type"), (std::vector<std::string>{"*", "Directory"}));
  const std::string Program = Installed().ProgramPath();
  EXPECT_EQ(AttributeValues(Text, "Application", "Executable"),
            std::vector<std::string>{Program.substr(Program.rfind('\\') + 1)});

  // The manifest's class is the one the DLL hands out as a command, and not the handler.
  std::wstring Braced = L"{" + Widen(Classes[0]) + L"}";
  CLSID Class{};
  ASSERT_EQ(CLSIDFromString(&Braced[0], &Class), S_OK) << Classes[0];
  EXPECT_FALSE(IsEqualCLSID(Class, HandlerClsid));
  TComPtr<IClassFactory> Factory;
  ASSERT_EQ(GetClassFactory(InstalledModule(), Class, Factory), S_OK);
  TComPtr<IExplorerCommand> Command;
  EXPECT_EQ(Factory.get()->CreateInstance(nullptr, IID_IExplorerCommand, Command.put_void()),
            S_OK);
}

}  // namespace
