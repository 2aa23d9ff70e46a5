// The settings store: a tree of keys and typed values (NwIniEntry.h), kept in memory
// with a text or binary settings file, or in the Windows registry below a root key and a
// path prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NwIniEntry.h"
#include "NwList.h"
#include "RtlClasses.h"
#include "RtlExcept.h"
#include "RtlStreams.h"
#include "RtlStrings.h"

class ENwIniError : public Exception {
public:
  using Exception::Exception;
};

enum TRegRootType : uint8_t {
  rrtUnknown = 0,
  rrtHKEY_CLASSES_ROOT = 1,
  rrtHKEY_CURRENT_USER = 2,
  rrtHKEY_LOCAL_MACHINE = 3,
  rrtHKEY_USERS = 4,
  rrtHKEY_CURRENT_CONFIG = 5,
};

struct TNwIniArena;  // NwIniArena.h
struct TNwIniArenaDeleter {
  void operator()(TNwIniArena* Arena) const;
};

class TNwIniBackEnd;  // NwIniBackEnd.h: the tree or the registry
class TNwIniTreeBackEnd;
struct TNwIniBackEndState;
class TNwIniTextFormat;  // NwIniText.h
struct TNwIniTextOptions;
struct TNwIniBackEndDeleter {
  void operator()(TNwIniBackEnd* BackEnd) const;
};

class TNwIniFile : public TComponent {
public:
  using TNotifyEvent = std::function<void(TObject* Sender)>;

  explicit TNwIniFile(TComponent* AOwner = nullptr);
  ~TNwIniFile() override;
  const char* ClassName() const override { return "TNwIniFile"; }

  // ---- keys
  bool OpenKey(const std::string& Key, bool CanCreate);
  bool KeyExists(const std::string& Key);
  virtual TNwIniEntry* GetValueEntry(const std::string& Key, const std::string& ValueName);
  bool EnumSubKeys(const std::string& Key, TStringList& List);
  bool EnumValues(const std::string& Key, TStringList& List);
  virtual bool ClearKey(const std::string& Key);
  bool Delete(const std::string& Key, const std::string& ValueName);
  virtual bool RenameKey(const std::string& Key, const std::string& NewName);
  virtual bool RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName);
  std::string FullKeyPath(const std::string& Key) const;
  std::string ExtractKeyName(const std::string& Key) const;
  std::string ExtractParentKey(const std::string& Key) const;

  // ---- typed values
  TNwIniEntry* CreateValue(const std::string& Key, const std::string& ValueName);
  virtual void SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType);
  bool ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default, int32_t& Value);
  bool ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                  std::string& Value);
  bool WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value);
  // As WriteInteger, for a string value (REG_SZ in the registry).
  bool WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value);
  // The other value types, file mode only (registry mode raises ENwIniError). Each
  // creates Key when missing, sets Modified and saves at once when LazyWrite is false.
  bool WriteBool(const std::string& Key, const std::string& ValueName, bool Value);
  bool WriteFloat(const std::string& Key, const std::string& ValueName, double Value);
  bool WriteBinary(const std::string& Key, const std::string& ValueName, const void* Data, int32_t Size);
  bool WriteMultiString(const std::string& Key, const std::string& ValueName, const TStringList& Items);
  // The type of a value (registry types mapped to the nearest one); ivtUnknown when absent.
  TIniValueType ValueTypeOf(const std::string& Key, const std::string& ValueName);

  // ---- the settings file
  bool Load();
  bool Save();
  // The same readers and writers on a stream, in the current format, without events:
  // LoadFromStream empties the tree first and ends with Modified false; SaveToStream
  // changes nothing in the store. For tools, benchmarks and fuzzing.
  bool LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream);

  // ---- properties
  bool BinaryMode() const { return BinaryMode_; }
  void SetBinaryMode(bool Value) { BinaryMode_ = Value; }
  const std::string& Comment() const { return Comment_; }
  void SetComment(const std::string& Value) { Comment_ = Value; }
  char Delimiter() const { return Delimiter_; }
  void SetDelimiter(char Value);
  char DivChar() const { return DivChar_; }
  void SetDivChar(char Value) { DivChar_ = Value; }
  bool LazyWrite() const { return LazyWrite_; }
  void SetLazyWrite(bool Value);
  const std::string& Path() const { return Path_; }
  void SetPath(const std::string& Value);
  bool Simple() const { return Simple_; }
  void SetSimple(bool Value);
  TRegRootType RegRoot() const;
  void SetRegRoot(TRegRootType Value);
  bool UseRegistry() const;
  void SetUseRegistry(bool Value);
  const std::string& WarningMessage() const { return WarningMessage_; }
  void SetWarningMessage(const std::string& Value) { WarningMessage_ = Value; }
  bool TrimSpaces() const { return TrimSpaces_; }
  void SetTrimSpaces(bool Value) { TrimSpaces_ = Value; }

  TNotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;

  // ---- state
  const std::string& CurrentKey() const { return CurrentKey_; }
  TNwIniEntry* CurrentEntry() const { return CurrentEntry_ ? CurrentEntry_ : Root(); }
  TNwIniEntry* Root() const;
  bool Modified() const { return Modified_; }
  // The registry root handle value (0x80000001 for HKEY_CURRENT_USER).
  uintptr_t RootKey() const { return RootKey_; }

protected:
  void Loaded() override;
  virtual void SplitLine(const std::string& Line, std::string& Name, std::string& Value, bool& HasDivider);
  virtual void DoBeforeSave();
  virtual void DoAfterLoad();
  virtual void DoBeforeLoad();
  virtual void DoAfterSave();

private:
  // The text format with the store's options (NwIniText.h); a derived class's SplitLine
  // splits its lines.
  TNwIniTextOptions TextOptions() const;
  TNwIniTextFormat TextFormat();
  // A header's key opened (created when missing) from the root, in the tree whatever the
  // mode; the key's entry, or null when the path cannot be opened. The current key is the
  // root afterwards.
  TNwIniEntry* OpenSectionKey(const std::string& KeyPath);

  // The part of the store's state that a back end keeps (NwIniBackEnd.h).
  TNwIniBackEndState BackEndState();
  // The typed writes that only the tree has; Operation names the member for the error
  // that registry mode raises.
  bool WriteTreeValue(const std::string& Key, const std::string& ValueName, const char* Operation,
                      const std::function<void(TNwIniEntry&)>& Fill);

  // File-mode helpers (NwIniFile.cpp).
  void ClearTree();
  // Reads the rest of Stream into the tree, its names and texts into the arena.
  void ReadSettings(TStream& Stream);
  void WriteSettings(TStream& Stream);
  void WriteSettingsFile();
  void FinishLoad();

  bool BinaryMode_ = false;
  std::string Comment_ = ";";
  TNwIniEntry* CurrentEntry_ = nullptr;
  std::string CurrentKey_;
  char Delimiter_ = '\\';
  char DivChar_ = '=';
  bool LazyWrite_ = true;
  bool Modified_ = false;
  std::string Path_;
  uintptr_t RootKey_ = 0x80000001u;
  // The tree with its root, its pages and the names and texts a load kept; a new one with
  // every load, so it only holds the last. None until a tree is first needed (Root); the
  // current entry is null until then too, which stands for the root.
  mutable std::unique_ptr<TNwIniArena, TNwIniArenaDeleter> Arena_;
  // The tree is there in either mode (the readers fill it); the registry only in
  // registry mode. BackEnd_ is the one the keys and values go to.
  std::unique_ptr<TNwIniTreeBackEnd, TNwIniBackEndDeleter> Tree_;
  std::unique_ptr<TNwIniBackEnd, TNwIniBackEndDeleter> Registry_;
  TNwIniBackEnd* BackEnd_ = nullptr;
  bool Simple_ = false;
  std::string WarningMessage_ = "Automatically generated file. DO NOT MODIFY!!!";
  bool TrimSpaces_ = false;
};
