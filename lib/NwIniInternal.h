// Shared by the units of the settings store (not part of its interface): name and text
// helpers, the walk over the keys of a tree and the buffer the writers write into.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NwIni.h"
#include "RtlStreams.h"

namespace nwini {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
std::string Trim(const std::string& s);
std::string TrimRight(const std::string& s);

// A NUL-terminated copy of Text up to its first NUL; null for the empty text.
TNwStrBlock NewStrBlock(const std::string& Text);
// A copy of Size bytes; null for none.
TNwDataBlock NewDataBlock(const void* Data, int32_t Size);

// The child at Index of Key's children.
inline TNwIniEntry* ChildAt(const TNwIniEntry* Key, int32_t Index) { return Key->Child(Index); }

inline std::string NameOf(const TNwIniEntry* E) { return E->Name(); }

// Visits Key and the keys below it in depth-first pre-order (a key before its subkeys,
// siblings in list order), with the key path of each. No recursion: a file can nest keys
// deeper than the stack would take.
template <typename F>
void ForEachKey(TNwIniEntry* Key, const std::string& KeyPath, char Delimiter, F Visit) {
  struct TPending {
    TNwIniEntry* Key;
    std::string Path;
  };
  std::vector<TPending> pending{{Key, KeyPath}};
  while (!pending.empty()) {
    TPending k = std::move(pending.back());
    pending.pop_back();
    Visit(k.Path, k.Key);
    // Pushed last to first, so that the first subkey is visited next.
    for (int32_t i = k.Key->ChildCount() - 1; i >= 0; --i) {
      TNwIniEntry* c = ChildAt(k.Key, i);
      if (c && c->IsKey()) pending.push_back({c, k.Path.empty() ? c->Name() : k.Path + Delimiter + c->Name()});
    }
  }
}

// Collects the output of the writers and passes it on in large pieces. The text writer
// does not check its byte counts, so a short write is remembered here and reported by
// Flush; once it failed, Write returns 0 so that exact writes raise at once. The buffer
// is a block of the library's memory routines.
class TSaveBuffer : public TStream {
public:
  explicit TSaveBuffer(TStream& Target) : Target_(Target) {}
  ~TSaveBuffer() override;
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* Buffer, int32_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin) override { return Offset == 0 ? Written_ : -1; }
  int64_t Size() override { return Written_; }
  void Flush();

private:
  static constexpr size_t kChunk = 64 * 1024;
  // Hands the buffered bytes to the target.
  void WriteBuffered();
  TStream& Target_;
  void* Block_ = nullptr;
  size_t Used_ = 0;
  int64_t Written_ = 0;
  bool Failed_ = false;
};

}  // namespace nwini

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
