#include <windows.h>

#include "RtlExcept.h"
#include "RtlStreams.h"

struct TFileStream::Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
};

namespace {
DWORD ShareOf(uint16_t mode) {
  switch (mode & 0xF0) {
    case fmShareExclusive: return 0;
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    default: return 0;
  }
}
}  // namespace

TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : FileName_(fileName), Handle_(new Handle) {
  if (mode == fmCreate) {
    Handle_->h = ::CreateFileA(fileName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle_->h == INVALID_HANDLE_VALUE) throw EFCreateError(fileName);
    return;
  }
  DWORD access = GENERIC_READ;
  if ((mode & 3) == fmOpenWrite) access = GENERIC_WRITE;
  if ((mode & 3) == fmOpenReadWrite) access = GENERIC_READ | GENERIC_WRITE;
  Handle_->h = ::CreateFileA(fileName.c_str(), access, ShareOf(mode), nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Handle_->h == INVALID_HANDLE_VALUE) throw EFOpenError(fileName);
}

TFileStream::~TFileStream() {
  if (Handle_->h != INVALID_HANDLE_VALUE) ::CloseHandle(Handle_->h);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  DWORD n = 0;
  if (count <= 0 || !::ReadFile(Handle_->h, buffer, static_cast<DWORD>(count), &n, nullptr)) return 0;
  return static_cast<int32_t>(n);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  DWORD n = 0;
  if (count <= 0 || !::WriteFile(Handle_->h, buffer, static_cast<DWORD>(count), &n, nullptr)) return 0;
  return static_cast<int32_t>(n);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  DWORD method = FILE_BEGIN;
  if (origin == TSeekOrigin::soCurrent) method = FILE_CURRENT;
  if (origin == TSeekOrigin::soEnd) method = FILE_END;
  LARGE_INTEGER dist, result;
  dist.QuadPart = offset;
  if (!::SetFilePointerEx(Handle_->h, dist, &result, method)) return -1;
  return result.QuadPart;
}

bool TFileStream::FlushBuffers() { return ::FlushFileBuffers(Handle_->h) != 0; }

bool TFileStream::Truncate() { return ::SetEndOfFile(Handle_->h) != 0; }
