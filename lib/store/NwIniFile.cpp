// The settings store's life, its properties and events. Loading and saving its file are
// in NwIniFileIo.cpp, or nofiles/NwIniWithoutFiles.cpp for a program without files.
#include <utility>

#include "NwIni.h"
#include "NwIniArena.h"
#include "NwIniBackEnd.h"
#include "NwIniInternal.h"

// ---- lifecycle and properties --------------------------------------------------------

void TNwIniBackEndDeleter::operator()(TNwIniBackEnd* BackEnd) const { delete BackEnd; }
void TNwIniArenaDeleter::operator()(TNwIniArena* Arena) const { delete Arena; }

// No tree yet: a store that only reads the registry never needs one, and its pages are
// large. The first tree operation, load or save makes it (Root).
TNwIniFile::TNwIniFile(TComponent* AOwner) : TComponent(AOwner), Tree_(NewTreeBackEnd(BackEndState())) {
  BackEnd_ = Tree_.get();
  CurrentKey_ = std::string(1, Delimiter_);
}

TNwIniFile::~TNwIniFile() {
  if (LazyWrite_ && Modified_) {
    try {
      Save();
    } catch (...) {
    }
  }
  // The tree ends with its pages, in one pass over them.
  CurrentEntry_ = nullptr;
  Arena_.reset();
  BackEnd_ = Tree_.get();
  Registry_.reset();
}

TNwIniBackEndState TNwIniFile::BackEndState() {
  return TNwIniBackEndState{*this, CurrentKey_, CurrentEntry_, Modified_, Delimiter_, Path_};
}

// A failed allocation leaves the store without a tree, as it was: empty, and the next
// use tries again.
TNwIniEntry* TNwIniFile::Root() const {
  if (!Arena_) Arena_.reset(new TNwIniArena);
  return &Arena_->Root();
}

void TNwIniFile::Loaded() {
  TComponent::Loaded();
  // Load itself refuses in registry mode.
  if (Path_.empty()) return;
  try {
    Load();
  } catch (...) {
  }
}

void TNwIniFile::SetDelimiter(char Value) {
  if (Value != Delimiter_) BackEnd_->SetDelimiter(Value);
}

void TNwIniFile::SetLazyWrite(bool Value) {
  if (Value == LazyWrite_) return;
  LazyWrite_ = Value;
  BackEnd_->LazyWriteChanged();
}

void TNwIniFile::SetPath(const std::string& Value) {
  if (Value != Path_) BackEnd_->SetPath(Value);
}

namespace {
struct TRegRootRow {
  TRegRootType Type;
  uintptr_t Handle;
};
constexpr TRegRootRow kRegRoots[] = {
    {rrtHKEY_CLASSES_ROOT, 0x80000000u}, {rrtHKEY_CURRENT_USER, 0x80000001u},
    {rrtHKEY_LOCAL_MACHINE, 0x80000002u}, {rrtHKEY_USERS, 0x80000003u},
    {rrtHKEY_CURRENT_CONFIG, 0x80000005u},
};
}  // namespace

TRegRootType TNwIniFile::RegRoot() const {
  for (const TRegRootRow& r : kRegRoots)
    if (r.Handle == RootKey_) return r.Type;
  return rrtHKEY_CURRENT_USER;
}

void TNwIniFile::SetRegRoot(TRegRootType Value) {
  if (Value == RegRoot()) return;
  for (const TRegRootRow& r : kRegRoots)
    if (r.Type == Value) RootKey_ = r.Handle;
  BackEnd_->RootChanged();
}

bool TNwIniFile::UseRegistry() const { return BackEnd_->IsRegistry(); }

void TNwIniFile::SetUseRegistry(bool Value) {
  if (Value == UseRegistry()) return;
  if (Value) {
    Registry_ = NewRegistryBackEnd(BackEndState());  // on an exception the tree stays in use
    BackEnd_ = Registry_.get();
  } else {
    BackEnd_ = Tree_.get();
    Registry_.reset();
  }
}

// ---- events ----------------------------------------------------------------------------

void TNwIniFile::DoBeforeSave() {
  if (OnBeforeSave) OnBeforeSave(this);
}
void TNwIniFile::DoAfterLoad() {
  if (OnAfterLoad) OnAfterLoad(this);
}
void TNwIniFile::DoBeforeLoad() {
  if (OnBeforeLoad) OnBeforeLoad(this);
}
void TNwIniFile::DoAfterSave() {
  if (OnAfterSave) OnAfterSave(this);
}
