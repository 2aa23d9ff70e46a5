// Tools of the utility library: start-up facilities (platform flag, memory routines,
// message pump, debug output), process launching and temporary files, stream records
// and number text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "RtlStreams.h"

// ---- Start-up facilities -------------------------------------------------------------

// Nothing of this unit runs while the module is being loaded (under the loader lock):
// the platform flag, the decimal separator and the message pump are made on first use.
// The state behind them is constant-initialised and allocates nothing.

// A value asked of the system when it is first read (or set by hand before that).
template <typename T>
class TNwLazyValue {
public:
  using TQuery = T (*)();
  constexpr explicit TNwLazyValue(TQuery Query) : Query_(Query) {}
  TNwLazyValue(const TNwLazyValue&) = delete;
  TNwLazyValue& operator=(const TNwLazyValue&) = delete;
  operator T() const {
    if (!Known_) {
      Value_ = Query_();
      Known_ = true;
    }
    return Value_;
  }
  TNwLazyValue& operator=(T Value) {
    Value_ = Value;
    Known_ = true;
    return *this;
  }
  // Forgets the value: the next read asks the system again.
  void Reset() { Known_ = false; }
  // Whether the system was asked already (or the value set).
  bool Known() const { return Known_; }

private:
  TQuery Query_;
  mutable T Value_{};
  mutable bool Known_ = false;
};

// True on the NT platform family.
extern TNwLazyValue<bool> IsWinNT;

// Raw memory blocks of the list, the settings store and the string utilities come from
// and go back through this table. Blocks live on the process's general heap.
struct TNwMemoryRoutines {
  void (*MemAlloc)(void*& Block, size_t Size);    // contents not cleared
  void (*MemRealloc)(void*& Block, size_t Size);  // null/0 cases as for realloc; size 0 frees
  void (*MemFree)(void* Block);                   // null ignored
};
extern TNwMemoryRoutines NwMemoryRoutines;

class TNwMessagePump {
public:
  // Removes one message from the calling thread's queue; false when it was empty.
  // A WM_QUIT is removed and dropped, every other message translated and dispatched.
  bool ProcessMessage();
  void ProcessMessages();
};

// ProcessMessages of the process message pump, from start-up to shut-down: true and
// callable until NwToolsShutdown, again after NwToolsStartup.
class TNwProcessMessagesHook {
public:
  constexpr TNwProcessMessagesHook() = default;
  explicit operator bool() const { return !Shut_; }
  void operator()() const;
  void Shut(bool Value) { Shut_ = Value; }

private:
  bool Shut_ = false;
};
extern TNwProcessMessagesHook ProcessMessagesHook;

// The system debugger output (stderr on POSIX).
void DebugOutput(const std::string& Text);

// The unit's start-up (asks the system again for the platform flag and the decimal
// separator) and shut-down (ends the message pump hook). The module runs neither at load
// or unload, since first use makes the state; exposed for tests.
void NwToolsStartup();
void NwToolsShutdown();

// ---- Process launching and temporary files ------------------------------------------

// The path with "\" appended unless it is empty or already ends with "\" or "/".
std::string IncludeTrailingDelimiter(const std::string& Path);
// A new unique file name (not created): Directory, or the system's temporary folder
// when it is empty, followed by the 36 lower-case characters of a new GUID.
std::string MakeTempFileName(const std::string& Directory);

// A started process; the caller owns it and closes it with CloseProcessHandle.
using TNwProcessHandle = intptr_t;
constexpr TNwProcessHandle InvalidProcessHandle = -1;
// Starts Program (quoted when it holds a space) with Params in Directory, without
// waiting. InvalidProcessHandle on failure, with LastSystemError() telling why.
TNwProcessHandle LaunchProgram(const std::string& Program, const std::string& Params,
                               const std::string& Directory);
#ifdef _WIN32
// The same for a program whose exact path may lie outside the ANSI code page; the
// parameters and the folder stay ANSI text, which is what the program reads back.
TNwProcessHandle LaunchProgram(const std::wstring& Program, const std::string& Params,
                               const std::string& Directory);
#endif
void CloseProcessHandle(TNwProcessHandle Process);
// The system error code of the last failed call on this thread (GetLastError, errno).
uint32_t LastSystemError();

bool InRange(int32_t Low, int32_t High, int32_t Value);

// ---- Stream records and number text --------------------------------------------------

// The process's decimal separator, read from the user's locale on first use.
extern TNwLazyValue<char> DecimalSeparator;

// Writes Text and CR LF unless Text already ends with CR LF; the byte count written is
// not checked.
void WriteTextLine(TStream& Stream, const std::string& Text);
// The little-endian form of a 32-bit integer: the one encoder of the library, for record
// lengths and every integer of the binary settings file.
void EncodeInt32LE(int32_t Value, uint8_t Bytes[4]);
int32_t DecodeInt32LE(const uint8_t Bytes[4]);
// A record is a 4-byte little-endian length and the bytes. The one writer: EWriteError
// when no 32-bit length holds Size or the stream takes less.
void WriteRecord(TStream& Stream, const void* Data, size_t Size);
// The one rule of the record readers: the length in Field, or -1 when the record with
// its length field would take more than Limit bytes, or its bytes more than the
// Available ones behind the field.
int32_t RecordLength(const uint8_t Field[4], int64_t Limit, int64_t Available);
// WriteRecord of Text; false (never an exception) on failure.
bool WriteStringRecord(TStream& Stream, const std::string& Text);
// Reads a record into Text; false leaves Text as it was.
bool ReadStringRecord(TStream& Stream, std::string& Text);
// As ReadStringRecord, and false too when the record with its length field would take
// more than Limit bytes.
bool ReadStringRecordWithin(TStream& Stream, std::string& Text, int64_t Limit);
// Code 0 on success; otherwise the position of the failure (Value then not to be used).
void TextToDouble(const std::string& Text, double& Value, int32_t& Code);
// General format, at most 15 significant digits, "." as decimal point.
std::string DoubleToText(double Value);
int32_t MinInt(int32_t A, int32_t B);

// ---- Platform seams and the code-page rules behind them ------------------------------

// Byte index where the last whole character of Text starts, walking from the front so
// that the second byte of a two-byte character is never taken for a character of its own.
// 0 for the empty text.
size_t LastCharStart(const std::string& Text, bool (*IsLeadByte)(unsigned char));
// Lower-cases only the single-byte letters A to Z; both bytes of two-byte characters stay.
void LowerCaseSingleByteLetters(std::string& Text, bool (*IsLeadByte)(unsigned char));

namespace NwToolsPlatform {
bool QueryIsWinNT();
char QueryDecimalSeparator();
// Start index of the last character of a non-empty path in the ANSI code page.
size_t PathLastCharStart(const std::string& Path);
}  // namespace NwToolsPlatform
