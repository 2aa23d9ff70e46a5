// Inside the settings store: the memory a loaded tree's borrowed names and texts stay in.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "NwIni.h"

// The bytes a loaded tree's names and texts stay in: the files read whole, and blocks of
// the library's memory routines for what the readers make of them.
struct TNwIniArena {
  TNwIniArena() = default;
  TNwIniArena(const TNwIniArena&) = delete;
  TNwIniArena& operator=(const TNwIniArena&) = delete;
  ~TNwIniArena();
  // Keeps Bytes where they are; the result points at them for the arena's life.
  const char* Keep(std::string Bytes);
  // A copy of the Size bytes at Data; "" for none.
  const char* Copy(const char* Data, size_t Size);

private:
  static constexpr size_t kBlock = 64 * 1024;
  char* Room(size_t Size);
  std::vector<std::unique_ptr<std::string>> Files_;
  std::vector<void*> Blocks_;
  char* Free_ = nullptr;
  size_t Left_ = 0;
};
