/*
 * Loads the handler's DLL directly, obtains its IExplorerCommand root from the class factory and
 * reads the whole command tree, printing each command as it goes. The tree is kept in nested
 * nodes, so that a command can afterwards be found by title and invoked. Reading must come before
 * searching, since the search looks only at what was stored. Each node holds a COM reference, and
 * all of them must be gone before the DLL is asked whether it can be unloaded. If it declines, the
 * module handle is given up and the DLL stays loaded.
 */
#include "CommandTreeHost.h"

#include <shlobj.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "HResultNames.h"
#include "HostConsole.h"
#include "MessageBoxCloser.h"
#include "ShellSelection.h"
#include "WinHandles.h"

namespace {

// The library the handler class is registered with: the copy a package's DLL lies beside.
bool RegisteredLibrary(const std::wstring& ClsidText, std::wstring& Path) {
  const std::wstring Key = L"CLSID\\" + ClsidText + L"\\InprocServer32";
  DWORD Size = 0;
  // The first call asks only for the size, in bytes; the second fetches the text.
  if (::RegGetValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, nullptr, &Size) != ERROR_SUCCESS)
    return false;
  // Bytes become characters with one to spare: 60 bytes give 30 + 1 = 31, and Size is then set to
  // match the larger buffer.
  std::wstring Value(Size / sizeof(wchar_t) + 1, L'\0');
  Size = static_cast<DWORD>(Value.size() * sizeof(wchar_t));
  if (::RegGetValueW(HKEY_CLASSES_ROOT, Key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, &Value[0], &Size) != ERROR_SUCCESS)
    return false;
  // Cuts the terminator and the spare characters, which would otherwise stay part of the path.
  Value.resize(::wcslen(Value.c_str()));
  Path = Value;
  // An empty value counts as not registered.
  return !Path.empty();
}

// A string the callee allocated; none is an empty one.
std::wstring TextOf(const TCoTaskString& Text) { return Text ? Text.get() : L""; }

// The order of the rows is the order of the names in the output.
constexpr TFlagName CommandFlagNames[] = {
    {ECF_HASSUBCOMMANDS, "ECF_HASSUBCOMMANDS"},   {ECF_HASSPLITBUTTON, "ECF_HASSPLITBUTTON"},
    {ECF_HIDELABEL, "ECF_HIDELABEL"},             {ECF_ISSEPARATOR, "ECF_ISSEPARATOR"},
    {ECF_HASLUASHIELD, "ECF_HASLUASHIELD"},       {ECF_SEPARATORBEFORE, "ECF_SEPARATORBEFORE"},
    {ECF_SEPARATORAFTER, "ECF_SEPARATORAFTER"},   {ECF_ISDROPDOWN, "ECF_ISDROPDOWN"},
    {ECF_TOGGLEABLE, "ECF_TOGGLEABLE"},           {ECF_AUTOMENUICONS, "ECF_AUTOMENUICONS"},
};
constexpr TFlagName CommandStateNames[] = {
    {ECS_DISABLED, "ECS_DISABLED"}, {ECS_HIDDEN, "ECS_HIDDEN"},   {ECS_CHECKBOX, "ECS_CHECKBOX"},
    {ECS_CHECKED, "ECS_CHECKED"},   {ECS_RADIOCHECK, "ECS_RADIOCHECK"},
};

// Joins the names of the set bits with '|': ECS_DISABLED and ECS_HIDDEN together give
// "ECS_DISABLED|ECS_HIDDEN". Zero is the text for no bits at all.
template <size_t N>
std::string BitsText(DWORD Bits, const TFlagName (&Names)[N], const char* Zero) {
  if (Bits == 0) return Zero;
  std::string Text;
  DWORD Left = Bits;
  for (const TFlagName& Row : Names)
    if (Bits & Row.Flag) {
      Text += (Text.empty() ? "" : "|") + std::string(Row.Name);
      Left &= ~Row.Flag;
    }
  // Bits without a row in the table are shown in hexadecimal at the end, so an unknown flag is not
  // lost.
  if (Left) Text += (Text.empty() ? "" : "|") + Hex(Left, 1);
  return Text;
}

// One command of the tree as a host sees it.
struct TCommandNode {
  // Keeps the command alive as long as the node, so the DLL has live objects until the whole tree
  // is destroyed.
  TComPtr<IExplorerCommand> Command;
  // Starts as a failure so that a node whose title was never asked for, such as a separator,
  // cannot match in Find.
  HRESULT TitleResult = E_FAIL;
  std::wstring Title;
  EXPCMDFLAGS Flags = 0;
  EXPCMDSTATE State = ECS_ENABLED;
  // Filled only for a command that has subcommands and is not hidden.
  std::vector<TCommandNode> Children;
};

class TCommandTree {
public:
  // Selection may be null, which stands for no files. Neither it nor the options are owned, so
  // both must outlive the tree.
  TCommandTree(const TOptions& o, IShellItemArray* Selection) : O_(o), Selection_(Selection) {}

  bool Ok() const { return Ok_; }

  // Reads a command and, when it is shown and has subcommands, its subcommands, as a menu
  // that opens them would; prints what it read.
  void Read(TCommandNode& Node, int Depth, const std::string& Position) {
    IExplorerCommand* c = Node.Command.get();
    const std::string Indent(2 + Depth * 4, ' ');
    const std::string Detail = Indent + "      ";
    // The flags come first because they decide the rest: a separator is asked for nothing more,
    // and only ECF_HASSUBCOMMANDS leads to an enumeration.
    const HRESULT hf = c->GetFlags(&Node.Flags);
    if (FAILED(hf)) {
      Out(Indent + Position + "GetFlags = " + Shown(hf) + "   <-- a command without flags\n");
      Ok_ = false;
      return;
    }
    const std::string Flags = BitsText(Node.Flags, CommandFlagNames, "ECF_DEFAULT");
    if (Node.Flags & ECF_ISSEPARATOR) {
      Out(Indent + Position + "---- separator  " + Flags + "\n");
      return;
    }
    TCoTaskString Text;
    Node.TitleResult = c->GetTitle(Selection_, Text.put());
    Node.Title = TextOf(Text);
    // This call also fills Node.State, which the tests below depend on, so it cannot be moved
    // after them.
    const std::string State = StateText(Node);
    const bool HasSub = (Node.Flags & ECF_HASSUBCOMMANDS) != 0;
    std::string Line = Indent + Position + (HasSub ? "popup    " : "command  ");
    Line += SUCCEEDED(Node.TitleResult) ? "\"" + Utf8(Node.Title) + "\"" : "(GetTitle = " + Shown(Node.TitleResult) + ")";
    Line += "  " + Flags + "  " + State;
    // A missing title spoils the result, but the command's state, texts and children are still
    // read.
    if (FAILED(Node.TitleResult)) Ok_ = false;

    // The children are fetched before the line is printed because it states their number; messages
    // from the enumeration therefore appear above it.
    if (HasSub && !(Node.State & ECS_HIDDEN)) ReadChildren(Node);
    if (HasSub && !(Node.State & ECS_HIDDEN)) Line += "  (" + std::to_string(Node.Children.size()) + " entries)";
    Out(Line + "\n");
    if (!O_.Brief) PrintTexts(c, Detail);
    if (Node.State & ECS_HIDDEN) {
      if (HasSub) Out(Detail + "(hidden: its subcommands are not asked for)\n");
      return;
    }
    // The children are complete by now, and reading one adds only to its own list, so the
    // references passed down stay valid.
    for (size_t i = 0; i < Node.Children.size(); ++i) {
      char PosText[16];
      std::snprintf(PosText, sizeof PosText, "%2u  ", static_cast<unsigned>(i));
      Read(Node.Children[i], Depth + 1, PosText);
    }
  }

  // The shown, enabled command without subcommands titled Title ('&' and case ignored),
  // depth first; null when there is none. Hidden says whether a hidden or disabled one matched.
  const TCommandNode* Find(const TCommandNode& Node, const std::wstring& Title, bool& Hidden) const {
    // Separators and popups never match, even with the right title. "&Open" is found by "open".
    const bool Matches = !(Node.Flags & (ECF_ISSEPARATOR | ECF_HASSUBCOMMANDS)) && SUCCEEDED(Node.TitleResult) &&
                         ::lstrcmpiW(WithoutAmpersand(Node.Title).c_str(), WithoutAmpersand(Title).c_str()) == 0;
    if (Matches && !(Node.State & (ECS_HIDDEN | ECS_DISABLED))) return &Node;
    // Only ever set, never cleared, so the caller starts it at false. It has a meaning only when
    // the search returns null.
    Hidden = Hidden || Matches;
    for (const TCommandNode& Child : Node.Children)
      if (const TCommandNode* Found = Find(Child, Title, Hidden)) return Found;
    return nullptr;
  }

private:
  // Asked quickly first, as Explorer does while it builds the menu; slowly only when the
  // command says it needs the time.
  std::string StateText(TCommandNode& Node) {
    HRESULT hr = Node.Command->GetState(Selection_, FALSE, &Node.State);
    std::string Text;
    if (hr == E_PENDING) {
      Text = "(quick: E_PENDING) ";
      hr = Node.Command->GetState(Selection_, TRUE, &Node.State);
    }
    if (FAILED(hr)) {
      Ok_ = false;
      // A command without a readable state is treated as hidden: its subcommands are not read and
      // it cannot be chosen for invocation.
      Node.State = ECS_HIDDEN;
      return Text + "GetState = " + Shown(hr) + "   <-- no state";
    }
    return Text + BitsText(Node.State, CommandStateNames, "ECS_ENABLED");
  }

  // Appends the subcommands in the order the enumerator gives them; they are read in detail later,
  // by Read.
  void ReadChildren(TCommandNode& Node) {
    TComPtr<IEnumExplorerCommand> Enum;
    const HRESULT hr = Node.Command->EnumSubCommands(Enum.put());
    // Success with a null enumerator is as much a failure as an error code.
    if (FAILED(hr) || !Enum.get()) {
      Out("    EnumSubCommands = " + Shown(hr) + "   <-- a command with ECF_HASSUBCOMMANDS gives no subcommands\n");
      Ok_ = false;
      return;
    }
    // More than any menu holds: an enumerator that never ends is a fault, not a long menu.
    for (int i = 0; i < 1000; ++i) {
      TComPtr<IExplorerCommand> Next;
      ULONG Fetched = 0;
      const HRESULT hn = Enum->Next(1, Next.put(), &Fetched);
      // Anything but exactly one command ends the list. S_FALSE is the normal end; only an error
      // code spoils the result, and the commands fetched so far are kept.
      if (hn != S_OK || Fetched != 1 || !Next) {
        if (FAILED(hn)) {
          Out("    IEnumExplorerCommand::Next = " + Shown(hn) + "\n");
          Ok_ = false;
        }
        return;
      }
      // The reference is moved into the new node, so the node is its only holder here and releases
      // it with the tree.
      Node.Children.emplace_back();
      Node.Children.back().Command = std::move(Next);
    }
    Out("    IEnumExplorerCommand::Next did not end after 1000 commands\n");
    Ok_ = false;
  }

  // Each of these texts is optional: E_NOTIMPL is accepted, while any other error spoils the
  // result.
  void PrintTexts(IExplorerCommand* c, const std::string& Indent) {
    TCoTaskString Text;
    HRESULT hr = c->GetToolTip(Selection_, Text.put());
    std::wstring Value = TextOf(Text);
    Out(Indent + "tooltip " + (SUCCEEDED(hr) ? "\"" + Utf8(Value) + "\"" : Shown(hr)) + "\n");
    if (FAILED(hr) && hr != E_NOTIMPL) Ok_ = false;
    // A command without an icon or canonical name says E_NOTIMPL: shown only when it has one.
    hr = c->GetIcon(Selection_, Text.put());
    Value = TextOf(Text);
    if (hr != E_NOTIMPL) Out(Indent + "icon    " + (SUCCEEDED(hr) ? "\"" + Utf8(Value) + "\"" : Shown(hr)) + "\n");
    if (FAILED(hr) && hr != E_NOTIMPL) Ok_ = false;
    GUID Name{};
    hr = c->GetCanonicalName(&Name);
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t GuidText[40] = {};
    if (SUCCEEDED(hr)) ::StringFromGUID2(Name, GuidText, 40);
    if (hr != E_NOTIMPL) Out(Indent + "name    " + (SUCCEEDED(hr) ? Utf8(GuidText) : Shown(hr)) + "\n");
    if (FAILED(hr) && hr != E_NOTIMPL) Ok_ = false;
  }

  const TOptions& O_;
  IShellItemArray* Selection_;
  bool Ok_ = true;
};

using TGetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using TCanUnloadNow = HRESULT(STDAPICALLTYPE*)();

}  // namespace

// Returns 0 when all went as expected, 1 when an answer was not, 2 when no command could be chosen
// for the title, 3 when the DLL or its command class could not be had, 4 when the selection could
// not be made.
int RunCommandTree(const TOptions& o) {
  HRESULT hr = S_OK;

  std::wstring Dll = o.Dll;
  // A DLL named in the options wins, and the registry is then not consulted.
  if (Dll.empty() && !RegisteredLibrary(o.ClsidText, Dll)) {
    Err("vxhost: the class " + Utf8(o.ClsidText) +
        " is not registered (regsvr32 VxShell.dll registers it; --dll names the DLL instead)\n");
    return 3;
  }
  // Freed only when the DLL says it may be: a live object would run unloaded code.
  TModuleHandle Module(::LoadLibraryW(Dll.c_str()));
  if (!Module.get()) {
    const DWORD Code = ::GetLastError();
    Err("vxhost: LoadLibrary(" + Utf8(Dll) + ") failed (system error " + std::to_string(Code) + ")\n");
    return 3;
  }
  Out("Windows 11 menu: " + Utf8(Dll) + " loaded as a package's COM catalog would (" +
      std::to_string(sizeof(void*) * 8) + "-bit host)\n");
  auto GetClassObject =
      reinterpret_cast<TGetClassObject>(reinterpret_cast<void*>(::GetProcAddress(Module.get(), "DllGetClassObject")));
  auto CanUnloadNow =
      reinterpret_cast<TCanUnloadNow>(reinterpret_cast<void*>(::GetProcAddress(Module.get(), "DllCanUnloadNow")));
  if (!GetClassObject || !CanUnloadNow) {
    Err("vxhost: " + Utf8(Dll) + " exports no DllGetClassObject or DllCanUnloadNow\n");
    // The DLL cannot be asked here whether it may go, so the handle is given up and it stays
    // loaded.
    Module.release();
    return 3;
  }

  TMessageCloser Closer(o.CloseMessages);
  bool Ok = true;
  {
    // The enclosing block ends before the DLL is asked to unload, so factory, tree and selection
    // have dropped their references by then.
    TComPtr<IClassFactory> Factory;
    hr = GetClassObject(o.CommandClsid, IID_IClassFactory, Factory.put_void());
    Out("DllGetClassObject(" + Utf8(o.CommandClsidText) + ", IID_IClassFactory) = " + Shown(hr) + "\n");
    if (FAILED(hr)) {
      Err("vxhost: the DLL does not hand out the command class " + Utf8(o.CommandClsidText) + "\n");
      Module.release();
      return 3;
    }
    TCommandNode Root;
    hr = Factory->CreateInstance(nullptr, IID_IExplorerCommand, Root.Command.put_void());
    Out("CreateInstance(nullptr, IID_IExplorerCommand) = " + Shown(hr) + "\n");
    if (FAILED(hr)) {
      Module.release();
      return 1;
    }
    // The root exists now and the factory is not needed again; the early returns below would
    // otherwise ask the DLL about unloading while it is still held.
    Factory.reset();

    TComPtr<IShellItemArray> Selection;
    if (o.Files.empty()) {
      Out("no files: the commands are asked with a null item array\n");
    } else {
      std::wstring Error;
      hr = MakeSelectionItemArray(o.Files, Selection.put(), Error);
      if (FAILED(hr)) {
        Err("vxhost: " + Utf8(Error) + "\n");
        // Root is still in scope on this path, so its command is released by hand before the
        // question; a live object would make the answer no.
        Root.Command.reset();
        // On S_OK the handle keeps its owner, which frees the DLL on return.
        if (CanUnloadNow() != S_OK) Module.release();
        return 4;
      }
      Out("selection (a shell item array from SHCreateShellItemArrayFromIDLists):" + SelectionLines(o.Files) + "\n");
    }

    TCommandTree Tree(o, Selection.get());
    Out("command tree:\n");
    Tree.Read(Root, 0, "root  ");
    Ok = Tree.Ok();

    if (o.HasInvoke) {
      bool Hidden = false;
      // Under a hidden root nothing was read, so the search is skipped. Find may return the root
      // itself when it has no subcommands.
      const TCommandNode* Chosen = (Root.State & ECS_HIDDEN) ? nullptr : Tree.Find(Root, o.Invoke, Hidden);
      if (!Chosen) {
        Err("vxhost: " +
            std::string((Root.State & ECS_HIDDEN) ? "the menu is hidden for this selection: "
                        : Hidden              ? "the command is hidden or disabled: "
                                              : "no command has the title ") +
            "\"" + Utf8(o.Invoke) + "\"\n");
        // Replaces the whole node, because resetting only its command would leave the children
        // holding theirs. Chosen is null here, so nothing points into the old tree.
        Root = TCommandNode();
        if (CanUnloadNow() != S_OK) Module.release();
        return 2;
      }
      // Passes the same selection that the titles and states were asked with, and no bind context.
      hr = Chosen->Command->Invoke(Selection.get(), nullptr);
      Out("\nInvoke(\"" + Utf8(Chosen->Title) + "\") = " + Shown(hr) + (hr == S_OK ? "" : "   <-- expected S_OK") + "\n");
      Ok = Ok && hr == S_OK;
    }
  }
  // Everything of the tree is released: the DLL must now agree to be unloaded.
  hr = CanUnloadNow();
  Out("\nDllCanUnloadNow() = " + Shown(hr) + " after the tree is released" + (hr == S_OK ? "" : "   <-- expected S_OK") +
      "\n");
  // Any other answer means the DLL still counts something as in use, so it stays loaded and the
  // run fails even if every command behaved.
  if (hr != S_OK) {
    Ok = false;
    Module.release();
  }
  return Ok ? 0 : 1;
}
