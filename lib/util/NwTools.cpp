#include "NwTools.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "NwStrUtils.h"
#include "RtlExcept.h"

// ---- Start-up facilities -------------------------------------------------------------

namespace {

void NwMemAlloc(void*& Block, size_t Size) {
  void* p = std::malloc(Size ? Size : 1);
  if (!p) throw std::bad_alloc();
  Block = p;
}

void NwMemRealloc(void*& Block, size_t Size) {
  if (Size == 0) {
    std::free(Block);
    Block = nullptr;
    return;
  }
  void* p = std::realloc(Block, Size);
  if (!p) throw std::bad_alloc();  // the old block stays valid and owned by the caller
  Block = p;
}

void NwMemFree(void* Block) { std::free(Block); }

bool QueryIsWinNT() { return NwToolsPlatform::QueryIsWinNT(); }
char QueryDecimalSeparator() { return NwToolsPlatform::QueryDecimalSeparator(); }

}  // namespace

// All constant-initialised: no code of this unit runs at load.
TNwLazyValue<bool> IsWinNT(QueryIsWinNT);
TNwLazyValue<char> DecimalSeparator(QueryDecimalSeparator);
TNwMemoryRoutines NwMemoryRoutines = {NwMemAlloc, NwMemRealloc, NwMemFree};
TNwProcessMessagesHook ProcessMessagesHook;

void TNwMessagePump::ProcessMessages() {
  while (ProcessMessage()) {
  }
}

void TNwProcessMessagesHook::operator()() const {
  if (Shut_) return;
  TNwMessagePump pump;  // holds no state
  pump.ProcessMessages();
}

void NwToolsStartup() {
  IsWinNT.Reset();
  DecimalSeparator.Reset();
  NwMemoryRoutines = {NwMemAlloc, NwMemRealloc, NwMemFree};
  ProcessMessagesHook.Shut(false);
}

void NwToolsShutdown() { ProcessMessagesHook.Shut(true); }

// ---- Process launching and temporary files ------------------------------------------

size_t LastCharStart(const std::string& Text, bool (*IsLeadByte)(unsigned char)) {
  size_t last = 0;
  size_t i = 0;
  while (i < Text.size()) {
    last = i;
    const bool pair = IsLeadByte(static_cast<unsigned char>(Text[i])) && i + 1 < Text.size();
    i += pair ? 2 : 1;
  }
  return last;
}

void LowerCaseSingleByteLetters(std::string& Text, bool (*IsLeadByte)(unsigned char)) {
  size_t i = 0;
  while (i < Text.size()) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    if (IsLeadByte(c) && i + 1 < Text.size()) {
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') Text[i] = static_cast<char>(c - 'A' + 'a');
    ++i;
  }
}

std::string IncludeTrailingDelimiter(const std::string& Path) {
  if (Path.empty()) return Path;
  const size_t last = NwToolsPlatform::PathLastCharStart(Path);
  if (last == Path.size() - 1 && (Path[last] == '\\' || Path[last] == '/')) return Path;
  return Path + "\\";
}

bool InRange(int32_t Low, int32_t High, int32_t Value) { return Low <= Value && Value <= High; }

// ---- Stream records and number text --------------------------------------------------

void WriteTextLine(TStream& Stream, const std::string& Text) {
  const size_t n = Text.size();
  const bool ended = n >= 2 && Text[n - 2] == '\r' && Text[n - 1] == '\n';
  if (n + (ended ? 0 : 2) > static_cast<size_t>(INT32_MAX)) return;
  if (n > 0) Stream.Write(Text.data(), static_cast<int32_t>(n));
  if (!ended) Stream.Write("\r\n", 2);
}

void EncodeInt32LE(int32_t Value, uint8_t Bytes[4]) {
  const uint32_t u = static_cast<uint32_t>(Value);
  for (int i = 0; i < 4; ++i) Bytes[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t DecodeInt32LE(const uint8_t Bytes[4]) {
  return static_cast<int32_t>(static_cast<uint32_t>(Bytes[0]) | static_cast<uint32_t>(Bytes[1]) << 8 |
                              static_cast<uint32_t>(Bytes[2]) << 16 | static_cast<uint32_t>(Bytes[3]) << 24);
}

void WriteRecord(TStream& Stream, const void* Data, size_t Size) {
  if (Size > static_cast<size_t>(INT32_MAX)) throw EWriteError();
  const int32_t n = static_cast<int32_t>(Size);
  uint8_t field[4];
  EncodeInt32LE(n, field);
  Stream.WriteBuffer(field, 4);
  if (n > 0) Stream.WriteBuffer(Data, n);
}

int32_t RecordLength(const uint8_t Field[4], int64_t Limit, int64_t Available) {
  const int32_t n = DecodeInt32LE(Field);
  // A corrupt length must not size an allocation: the bytes have to be there.
  if (n < 0 || int64_t{n} + 4 > Limit || n > Available) return -1;
  return n;
}

bool WriteStringRecord(TStream& Stream, const std::string& Text) {
  try {
    WriteRecord(Stream, Text.data(), Text.size());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadStringRecord(TStream& Stream, std::string& Text) { return ReadStringRecordWithin(Stream, Text, INT64_MAX); }

bool ReadStringRecordWithin(TStream& Stream, std::string& Text, int64_t Limit) {
  try {
    uint8_t field[4];
    Stream.ReadBuffer(field, 4);
    const int32_t n = RecordLength(field, Limit, Stream.Remaining());
    if (n < 0) return false;
    std::string value(static_cast<size_t>(n), '\0');
    if (n > 0) Stream.ReadBuffer(&value[0], n);
    Text.swap(value);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t MinInt(int32_t A, int32_t B) { return B < A ? B : A; }
