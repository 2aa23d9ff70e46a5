// The two commands the product menu offers again: read from and recorded in the user's
// product settings. Plain code; both menus own one.
#pragma once

#include <cstdint>

#include "ProductSettings.h"

// An item offset that stands for no recent command.
constexpr int32_t NoRecentCommand = -1;

class TRecentCommands {
public:
  // Settings must outlive this object.
  explicit TRecentCommands(TProductSettings& Settings) noexcept : Settings_(Settings) {}
  TRecentCommands(const TRecentCommands&) = delete;
  TRecentCommands& operator=(const TRecentCommands&) = delete;

  // The two recent commands as the menu shows them: item offsets, NoRecentCommand where
  // there is none or the stored one names no item.
  void Read(int32_t (&Recent)[2]);
  // Records Offset as the most recent command; the one it replaces becomes the second.
  void Record(int32_t Offset);

private:
  int32_t ReadOne(const char* Name);

  TProductSettings& Settings_;
};
