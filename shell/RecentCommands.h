// The two commands the product menu offers again: read from and recorded in the user's
// product settings, which this object opens. Plain code; both menus own one.
#pragma once

#include <cstdint>
#include <memory>

#include "NwIni.h"

// An item offset that stands for no recent command.
constexpr int32_t NoRecentCommand = -1;

class TRecentCommands {
public:
  TRecentCommands() noexcept;
  ~TRecentCommands();
  TRecentCommands(const TRecentCommands&) = delete;
  TRecentCommands& operator=(const TRecentCommands&) = delete;

  // Opens the settings store on the product key, once. Read, Record and Store open it too.
  void Open();
  // The two recent commands as the menu shows them: item offsets, NoRecentCommand where
  // there is none or the stored one names no item.
  void Read(int32_t (&Recent)[2]);
  // Records Offset as the most recent command; the one it replaces becomes the second.
  void Record(int32_t Offset);
  // The store for the other settings the menus read, or null: only when its key is the
  // product key, so that no other key is ever read or written.
  TNwIniFile* Store();

private:
  int32_t ReadOne(const char* Name);

  std::unique_ptr<TNwIniFile> Settings_;
};
