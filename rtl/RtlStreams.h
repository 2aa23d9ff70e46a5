// Byte streams: the abstract stream with exact reads and writes, a stream over
// memory and a stream over a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Up to count bytes; the number actually moved (0 at the end or on failure).
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // The new position from the start, or -1 when the move failed.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  // Exactly count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
  virtual int64_t Size();
  // Bytes from the position to the end; never negative.
  int64_t Remaining();
};

class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes);

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(Data_.size()); }

  const std::string& Data() const { return Data_; }
  void Clear();

private:
  std::string Data_;
  size_t Pos_ = 0;
};

// Open modes: one access mode, optionally or-ed with one sharing mode.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,  // others may also write, rename or delete the file
  // Creates the file, or empties an existing one, for reading and writing.
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
  // Raises EFOpenError or EFCreateError (fmCreate) with the file name.
  TFileStream(const std::string& fileName, uint16_t mode);
  ~TFileStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

  const std::string& FileName() const { return FileName_; }
  // Asks the system to write the file's buffers to the disk; false when it refused.
  bool FlushBuffers();
  // Ends the file at the current position; false when the system refused.
  bool Truncate();

private:
  struct Handle;
  std::string FileName_;
  std::unique_ptr<Handle> Handle_;
};

// Everything from the stream's position to its end: as much as its size says, then on
// until nothing comes, since pipes and devices report no size; EReadError.
std::string ReadStreamRest(TStream& stream);
// Reads a whole file into a byte string, the file opened with the sharing mode share;
// EFOpenError, EReadError.
std::string ReadWholeFile(const std::string& fileName, uint16_t share = fmShareDenyWrite);
