#include "NwIniArena.h"

#include <cstring>

#include "NwIniEntry.h"  // kNoName
#include "NwIniNames.h"
#include "NwTools.h"

TNwIniArena::~TNwIniArena() {
  for (void* b : Blocks_) NwMemoryRoutines.MemFree(b);
}

char* TNwIniArena::Room(size_t Size) {
  if (Size <= Left_) {
    char* p = Free_;
    Free_ += Size;
    Left_ -= Size;
    return p;
  }
  Blocks_.reserve(Blocks_.size() + 1);  // before the block, which then cannot leak
  // A large piece gets a block of its own; the current block stays in use.
  const size_t size = Size > kBlock / 4 ? Size : kBlock;
  void* block = nullptr;
  NwMemoryRoutines.MemAlloc(block, size);
  Blocks_.push_back(block);
  char* p = static_cast<char*>(block);
  if (size == kBlock) {
    Free_ = p + Size;
    Left_ = kBlock - Size;
  }
  return p;
}

const char* TNwIniArena::Copy(const char* Data, size_t Size) {
  if (Size == 0) return "";
  char* p = Room(Size);
  std::memcpy(p, Data, Size);
  return p;
}

const char* TNwIniArena::CopyName(const char* Data, size_t Size) {
  if (Size == 0) return kNoName + 4;
  return nwini::PutName(Room(nwini::NameRoom(Size)), Data, Size);
}
