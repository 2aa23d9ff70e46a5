// vxini: prints, edits and converts settings files of the settings store, and on
// Windows the registry store.
#include <cstdio>
#include <string>
#include <vector>

#include "NwIni.h"
#include "NwStrUtils.h"
#include "NwTools.h"
#include "RtlExcept.h"
#include "RtlStreams.h"
#include "VxIniCommand.h"
#include "VxIniPlatform.h"

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

class TVxError : public Exception {
public:
  using Exception::Exception;
};

// The store's destructor saves a modified tree when LazyWrite is on. A command that
// changed the tree and then failed must leave the file as it was, so only an explicit
// Save may write.
class TVxStore {
public:
  TNwIniFile Ini;
  ~TVxStore() {
    try {
      if (!Ini.UseRegistry()) {
        Ini.SetLazyWrite(false);
        Ini.SetPath(std::string());
      }
    } catch (...) {
    }
  }
};

void Print(const std::string& Text) { std::fwrite(Text.data(), 1, Text.size(), stdout); }

void Warn(const std::string& Text) { std::fprintf(stderr, "vxini: %s\n", Text.c_str()); }

bool IsWriteVerb(const std::string& Verb) { return Verb != "tree" && Verb != "get"; }

std::string Quoted(const std::string& Text) { return "'" + ShowName(Text) + "'"; }

// Reads FILE into the store. Refuses text that the store would read only in part when
// the command is going to write.
void LoadFileStore(const TVxIniCommand& C, TVxStore& S) {
  std::string Raw;
  try {
    Raw = ReadWholeFile(C.File);
  } catch (const Exception& E) {
    throw TVxError("cannot read " + Quoted(C.File) + ": " + E.Message());
  }
  bool Binary = C.Format == TVxFormat::Binary || (C.Format == TVxFormat::Auto && LooksLikeBinarySettings(Raw));
  if (!Binary) {
    size_t Nul = Raw.find('\0');
    if (Nul != std::string::npos) {
      std::string Msg = Quoted(C.File) + " holds a NUL byte at offset " + std::to_string(Nul) +
                        "; the text reader ignores everything from there on";
      if (IsWriteVerb(C.Verb)) throw TVxError(Msg + ", so nothing is written");
      Warn("warning: " + Msg);
    }
  }
  S.Ini.SetBinaryMode(Binary);
  if (C.Simple) S.Ini.SetSimple(true);
  S.Ini.SetPath(C.File);
  try {
    if (!S.Ini.Load()) throw TVxError("the store refused to load");
  } catch (const Exception& E) {
    throw TVxError("cannot read " + Quoted(C.File) + ": " + E.Message() + "; nothing written");
  }
}

void OpenRegistryStore(const TVxIniCommand& C, TVxStore& S) {
  if (!RegistryStoreAvailable()) throw TVxError("--registry works only in the Windows build of vxini");
  // Root and path first, so that switching on opens our key and not ROOT\SOFTWARE.
  S.Ini.SetRegRoot(C.RegRoot);
  S.Ini.SetPath(C.RegPath);
  S.Ini.SetUseRegistry(true);
}

void SaveFileStore(TVxStore& S) {
  std::string Name = S.Ini.Path();
  try {
    if (!S.Ini.Save()) throw TVxError("the store refused to save");
  } catch (const Exception& E) {
    throw TVxError("cannot write " + Quoted(Name) + ": " + E.Message());
  }
}

std::string Indent(int Depth) { return std::string(static_cast<size_t>(Depth) * 2, ' '); }

std::string ValueLine(int Depth, const std::string& Name, const TVxShownValue& V) {
  return Indent(Depth) + ShowName(Name) + " (" + ValueTypeName(V.Type) + ") = " + RenderValue(V) + "\n";
}

TVxShownValue ShownEntry(const TNwIniEntry& E) {
  TVxShownValue V;
  V.Type = E.ValueType();
  if (const TStringList* items = E.Lines())
    for (int i = 0; i < items->Count(); ++i) V.Items.push_back((*items)[i]);
  else
    V.Text = E.ValueText();
  return V;
}

// Children in list order, as the file holds them; a key that also holds a value shows
// both lines. No recursion: a file can nest keys deeper than the stack would take.
void PrintTree(const TNwIniEntry& Root) {
  struct TLevel {
    const TNwIniEntry* Key;
    int32_t Next;
  };
  std::vector<TLevel> levels{{&Root, 0}};
  while (!levels.empty()) {
    TLevel& level = levels.back();
    if (level.Next >= level.Key->ChildCount()) {
      levels.pop_back();
      continue;
    }
    const int Depth = static_cast<int>(levels.size()) - 1;
    const TNwIniEntry* E = level.Key->Child(level.Next++);
    if (!E) continue;
    if (E->ValueType() != ivtUnknown) Print(ValueLine(Depth, E->Name(), ShownEntry(*E)));
    if (E->IsKey()) {
      Print(Indent(Depth) + "[" + ShowName(E->Name()) + "]\n");
      levels.push_back({E, 0});
    } else if (E->ValueType() == ivtUnknown) {
      Print(Indent(Depth) + ShowName(E->Name()) + " (no value)\n");
    }
  }
}

TVxShownValue ShownStoreValue(TNwIniFile& Ini, const std::string& Key, const std::string& Name) {
  TVxShownValue V;
  V.Type = Ini.ValueTypeOf(Key, Name);
  if (V.Type == ivtUnknown || !Ini.ReadString(Key, Name, std::string(), V.Text)) {
    V.Type = ivtUnknown;
    return V;
  }
  if (V.Type == ivtMultiString) V.Items = SplitCrLfLines(V.Text);
  return V;
}

std::string JoinKey(const std::string& Key, const std::string& Name) {
  return Key == "\\" ? "\\" + Name : Key + "\\" + Name;
}

void PrintRegistryTree(TNwIniFile& Ini, const std::string& Key, int Depth) {
  TStringList Names;
  if (Ini.EnumValues(Key, Names))
    for (int i = 0; i < Names.Count(); ++i) {
      TVxShownValue V = ShownStoreValue(Ini, Key, Names[i]);
      if (V.Type != ivtUnknown) Print(ValueLine(Depth, Names[i], V));
    }
  TStringList Keys;
  if (Ini.EnumSubKeys(Key, Keys))
    for (int i = 0; i < Keys.Count(); ++i) {
      Print(Indent(Depth) + "[" + ShowName(Keys[i]) + "]\n");
      PrintRegistryTree(Ini, JoinKey(Key, Keys[i]), Depth + 1);
    }
}

std::string ValueLabel(const std::string& Key, const std::string& Name) {
  return "value " + Quoted(Name) + " in key " + Quoted(Key.empty() ? "\\" : Key);
}

void Get(TVxStore& S, const std::string& Key, const std::string& Name) {
  TVxShownValue V = ShownStoreValue(S.Ini, Key, Name);
  if (V.Type == ivtUnknown) throw TVxError("no " + ValueLabel(Key, Name));
  if (V.Type == ivtMultiString) {
    for (const std::string& Item : V.Items) Print(Item + "\n");
    return;
  }
  Print(V.Text + "\n");
}

// A text file has no quoting and infers types, so some strings would come back changed
// (cut at a comment, split at a line break, turned into a number). Read the tree back
// from its text form before touching the real file.
void CheckTextKeepsString(TVxStore& S, const TVxIniCommand& C, const std::string& Key, const std::string& Name,
                          const std::string& Value) {
  TMemoryStream Text;
  S.Ini.SaveToStream(Text);
  Text.SetPosition(0);
  TVxStore Check;
  if (C.Simple) Check.Ini.SetSimple(true);
  Check.Ini.LoadFromStream(Text);
  TVxShownValue Back = ShownStoreValue(Check.Ini, Key, Name);
  if (Back.Type == ivtUnknown)
    throw TVxError("a text file cannot hold " + ValueLabel(Key, Name) + " under that key path; nothing written");
  if (Back.Text != Value)
    throw TVxError("a text file would give back " + RenderValue(Back) + " (" + ValueTypeName(Back.Type) + ") for " +
                   QuoteText(Value) + "; nothing written");
  if (Back.Type != ivtString)
    Warn("note: the text file will hold " + ValueLabel(Key, Name) + " as " + ValueTypeName(Back.Type));
}

void Convert(TVxStore& S, const TVxIniCommand& C) {
  if (C.ToLayout == TVxLayout::Simple) S.Ini.SetSimple(true);
  if (C.ToLayout == TVxLayout::Nested) S.Ini.SetSimple(false);
  if (C.ToFormat != TVxFormat::Auto) S.Ini.SetBinaryMode(C.ToFormat == TVxFormat::Binary);
  S.Ini.SetPath(C.Args[0]);
  SaveFileStore(S);
}

void Run(const TVxIniCommand& C) {
  TVxStore S;
  if (C.Registry)
    OpenRegistryStore(C, S);
  else
    LoadFileStore(C, S);
  const std::vector<std::string>& A = C.Args;

  if (C.Verb == "tree") {
    if (C.Registry)
      PrintRegistryTree(S.Ini, "\\", 0);
    else
      PrintTree(*S.Ini.Root());
  } else if (C.Verb == "get") {
    Get(S, A[0], A[1]);
  } else if (C.Verb == "set-int") {
    if (!S.Ini.WriteInteger(A[0], A[1], C.IntValue)) throw TVxError("cannot write " + ValueLabel(A[0], A[1]));
  } else if (C.Verb == "set-str") {
    if (!S.Ini.WriteString(A[0], A[1], A[2])) throw TVxError("cannot write " + ValueLabel(A[0], A[1]));
    if (!C.Registry && !S.Ini.BinaryMode()) CheckTextKeepsString(S, C, A[0], A[1], A[2]);
  } else if (C.Verb == "delete") {
    std::string Name = A.size() > 1 ? A[1] : std::string();
    if (!S.Ini.Delete(A[0], Name))
      throw TVxError(A.size() > 1 ? "no " + ValueLabel(A[0], Name) : "no key " + Quoted(A[0]) + " to delete");
  } else if (C.Verb == "convert") {
    Convert(S, C);
  }

  if (!C.Registry && IsWriteVerb(C.Verb) && C.Verb != "convert") SaveFileStore(S);
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStdout();
  std::vector<std::string> Args(argv + 1, argv + argc);
  TVxIniCommand Command;
  std::string Error;
  if (!ParseVxIniCommand(Args, Command, Error)) {
    Warn(Error);
    return ExitUsage;
  }
  if (Command.Help) {
    Print(VxIniUsage);
    return ExitOk;
  }
  try {
    Run(Command);
  } catch (const std::exception& E) {
    Warn(E.what());
    return ExitFailed;
  }
  return std::fflush(stdout) == 0 ? ExitOk : ExitFailed;
}
