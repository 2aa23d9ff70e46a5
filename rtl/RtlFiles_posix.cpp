#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "RtlFiles.h"

bool IsPathSeparator(char c) { return c == '/'; }

bool IsPathLeadByte(unsigned char) { return false; }

std::string CurrentFolderPrefix() { return "./"; }

bool CanReplaceFile(const std::string& FileName) {
  struct stat st;
  if (::lstat(FileName.c_str(), &st) != 0) return true;
  // rename() would ignore the file's write protection, and would swap a link or a
  // device node for a plain file.
  return S_ISREG(st.st_mode) && ::access(FileName.c_str(), W_OK) == 0;
}

bool IsPlainFile(const std::string& FileName) {
  struct stat st;
  return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReplaceFileWith(const std::string& Target, const std::string& Source) {
  struct stat st;
  if (::stat(Target.c_str(), &st) == 0) {
    ::chmod(Source.c_str(), st.st_mode & 07777);
    if (::geteuid() == 0 && ::chown(Source.c_str(), st.st_uid, st.st_gid) != 0) {
      // Best effort: the file then belongs to root, its contents are still right.
    }
  }
  if (::rename(Source.c_str(), Target.c_str()) != 0) return false;
  // Make the new directory entry durable as well; a failure here loses nothing.
  std::string folder = FolderBeside(Target);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return true;
}

bool DeleteFileNamed(const std::string& FileName) { return ::unlink(FileName.c_str()) == 0; }
