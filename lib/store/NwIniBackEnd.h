// Inside the settings store (not part of its interface): where its keys and values live.
// TNwIniFile picks a back end when its mode is set and calls through it; what is listed
// here is what differs between the tree in memory and the Windows registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NwIni.h"

// What of the store's state a back end keeps: the current key (its text and, in the tree,
// its entry), Modified, and the Delimiter and Path it accepts. The store makes it of its
// own fields for each back end it creates; everything else a back end reads or calls
// through the store's public interface, so a derived store sees those calls.
struct TNwIniBackEndState {
  TNwIniFile& Store;
  std::string& CurrentKey;
  TNwIniEntry*& CurrentEntry;
  bool& Modified;
  char& Delimiter;
  std::string& Path;
};

class TNwIniBackEnd {
public:
  TNwIniBackEnd() = default;
  TNwIniBackEnd(const TNwIniBackEnd&) = delete;
  TNwIniBackEnd& operator=(const TNwIniBackEnd&) = delete;
  virtual ~TNwIniBackEnd() = default;

  // The registry holds the values; the tree and its settings file are left alone.
  virtual bool IsRegistry() const = 0;

  // ---- properties of the store that reach the back end
  // Each with a value that differs from the store's.
  virtual void SetDelimiter(char Value) = 0;
  virtual void SetPath(const std::string& Value) = 0;
  // After the store's RegRoot or LazyWrite changed.
  virtual void RootChanged() = 0;
  virtual void LazyWriteChanged() = 0;

  // ---- keys and values, as TNwIniFile's members of the same names
  virtual bool OpenKey(const std::string& Key, bool CanCreate) = 0;
  virtual bool KeyExists(const std::string& Key) = 0;
  virtual TNwIniEntry* GetValueEntry(const std::string& Key, const std::string& ValueName) = 0;
  virtual bool EnumSubKeys(const std::string& Key, TStringList& List) = 0;
  virtual bool EnumValues(const std::string& Key, TStringList& List) = 0;
  virtual bool ClearKey(const std::string& Key) = 0;
  virtual bool Delete(const std::string& Key, const std::string& ValueName) = 0;
  virtual bool RenameKey(const std::string& Key, const std::string& NewName) = 0;
  virtual bool RenameValue(const std::string& Key, const std::string& ValueName, const std::string& NewName) = 0;
  virtual TNwIniEntry* CreateValue(const std::string& Key, const std::string& ValueName) = 0;
  virtual void SetValueType(const std::string& Key, const std::string& ValueName, TIniValueType NewType) = 0;
  virtual bool ReadInteger(const std::string& Key, const std::string& ValueName, int32_t Default,
                           int32_t& Value) = 0;
  virtual bool ReadString(const std::string& Key, const std::string& ValueName, const std::string& Default,
                          std::string& Value) = 0;
  virtual bool WriteInteger(const std::string& Key, const std::string& ValueName, int32_t Value) = 0;
  virtual bool WriteString(const std::string& Key, const std::string& ValueName, const std::string& Value) = 0;
  virtual TIniValueType ValueTypeOf(const std::string& Key, const std::string& ValueName) = 0;
};

// The tree has typed values the registry has not: their writes are the tree's alone.
class TNwIniTreeBackEnd : public TNwIniBackEnd {
public:
  // The typed writes (WriteBool, ...): the value entry of ValueName in Key, created when
  // missing, set by Fill.
  virtual bool WriteValue(const std::string& Key, const std::string& ValueName,
                          const std::function<void(TNwIniEntry&)>& Fill) = 0;
};

using TNwIniBackEndPtr = std::unique_ptr<TNwIniBackEnd, TNwIniBackEndDeleter>;
using TNwIniTreeBackEndPtr = std::unique_ptr<TNwIniTreeBackEnd, TNwIniBackEndDeleter>;

// The tree of the store (NwIniBackEnd.cpp); the store keeps one for its whole life, since
// the readers fill the tree in either mode.
TNwIniTreeBackEndPtr NewTreeBackEnd(const TNwIniBackEndState& State);
// The registry below the store's root and path (NwIniBackEnd_win32.cpp); it opens the
// base key at once. Where there is no registry (NwIniBackEnd_posix.cpp) ENwIniError.
TNwIniBackEndPtr NewRegistryBackEnd(const TNwIniBackEndState& State);
