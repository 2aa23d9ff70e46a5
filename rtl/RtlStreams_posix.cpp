#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "RtlExcept.h"
#include "RtlStreams.h"

struct TFileStream::Handle {
  int fd = -1;
};

// POSIX has no share modes; the access mode is what counts.
TFileStream::TFileStream(const std::string& fileName, uint16_t mode)
    : FileName_(fileName), Handle_(new Handle) {
  if (mode == fmCreate) {
    Handle_->fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Handle_->fd < 0) throw EFCreateError(fileName);
    return;
  }
  int flags = O_RDONLY;
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  Handle_->fd = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (Handle_->fd >= 0) {
    struct stat st;
    if (::fstat(Handle_->fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(Handle_->fd);
      Handle_->fd = -1;
    }
  }
  if (Handle_->fd < 0) throw EFOpenError(fileName);
}

TFileStream::~TFileStream() {
  if (Handle_->fd >= 0) ::close(Handle_->fd);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(Handle_->fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(Handle_->fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  const off_t r = ::lseek(Handle_->fd, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool TFileStream::FlushBuffers() { return ::fsync(Handle_->fd) == 0; }

bool TFileStream::Truncate() {
  const off_t end = ::lseek(Handle_->fd, 0, SEEK_CUR);
  return end >= 0 && ::ftruncate(Handle_->fd, end) == 0;
}
