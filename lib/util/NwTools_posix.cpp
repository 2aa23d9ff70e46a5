// POSIX forms: no message queue, stderr as debugger output, fork and exec for processes.
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "NwTools.h"

extern char** environ;

namespace NwToolsPlatform {

bool QueryIsWinNT() { return false; }

// The user's numeric locale from the environment (LC_ALL, LC_NUMERIC, LANG), read without
// changing the process's own locale, which stays "C" for the C library's conversions.
char QueryDecimalSeparator() {
  char separator = '.';
  const locale_t user = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user != static_cast<locale_t>(0)) {
    const char* radix = ::nl_langinfo_l(RADIXCHAR, user);
    if (radix && radix[0] && !radix[1]) separator = radix[0];
    ::freelocale(user);
  }
  return separator;
}

size_t PathLastCharStart(const std::string& Path) { return Path.size() - 1; }

}  // namespace NwToolsPlatform

bool TNwMessagePump::ProcessMessage() { return false; }

void DebugOutput(const std::string& Text) {
  std::fputs(Text.c_str(), stderr);
  std::fputc('\n', stderr);
}

namespace {

// A random GUID of version 4 in the 36-character lower-case text form.
std::string NewGuidText() {
  std::random_device rd;
  unsigned char b[16];
  for (size_t i = 0; i < sizeof b; i += 4) {
    const unsigned int r = rd();
    for (size_t j = 0; j < 4; ++j) b[i + j] = static_cast<unsigned char>(r >> (8 * j));
  }
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static const char hex[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

}  // namespace

std::string MakeTempFileName(const std::string& Directory) {
  std::string dir = Directory;
  if (dir.empty()) {
    const char* t = std::getenv("TMPDIR");
    dir = t && *t ? t : "/tmp";
    if (dir.back() != '/') dir += '/';
  }
  // Only the GUID is lower-cased: the folder may be case-sensitive.
  return dir + NewGuidText();
}

namespace {

// Splits a command line the way a Windows program's start-up code does: the program
// name up to the next blank (or inside its quotes), then arguments with quotes and the
// backslash-before-quote rules honoured. No shell is involved.
std::vector<std::string> SplitCommandLine(const std::string& Line) {
  std::vector<std::string> args;
  size_t i = 0;
  const size_t n = Line.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };

  std::string program;
  if (i < n && Line[i] == '"') {
    ++i;
    while (i < n && Line[i] != '"') program += Line[i++];
    if (i < n) ++i;
  } else {
    while (i < n && !blank(Line[i])) program += Line[i++];
  }
  args.push_back(program);

  for (;;) {
    while (i < n && blank(Line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(Line[i]))) {
      if (Line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && Line[i] == '\\') ++slashes, ++i;
        if (i < n && Line[i] == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (Line[i] == '"') {
        if (quoted && i + 1 < n && Line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is one literal quote
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += Line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

bool IsExecutableFile(const std::string& Path) {
  struct stat st;
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

// The program file as exec would find it; searched on PATH when the name has no "/".
bool ResolveProgram(const std::string& Name, std::string& Path) {
  if (Name.empty()) return false;
  if (Name.find('/') != std::string::npos) {
    Path = Name;
    return true;
  }
  const char* env = std::getenv("PATH");
  const std::string list = env ? env : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(':', start);
    std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + Name;
    if (IsExecutableFile(candidate)) {
      Path = candidate;
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

struct TFd {
  int Fd = -1;
  ~TFd() { Close(); }
  void Close() {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
};

}  // namespace

TNwProcessHandle LaunchProgram(const std::string& Program, const std::string& Params,
                               const std::string& Directory) {
  const bool quote = Program.find(' ') != std::string::npos;
  const std::string commandLine = (quote ? "\"" + Program + "\"" : Program) + " " + Params;
  std::vector<std::string> args = SplitCommandLine(commandLine);
  std::string path;
  if (!ResolveProgram(args[0], path)) {
    errno = ENOENT;
    return InvalidProcessHandle;
  }
  // Everything the child needs is built before fork: only exec-safe calls run after it.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) return InvalidProcessHandle;
  TFd readEnd{fds[0]}, writeEnd{fds[1]};
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);

  const pid_t pid = ::fork();
  if (pid < 0) return InvalidProcessHandle;
  if (pid == 0) {
    int err = 0;
    if (!Directory.empty() && ::chdir(Directory.c_str()) != 0)
      err = errno;
    else {
      ::execve(path.c_str(), argv.data(), environ);
      err = errno;
    }
    // The parent learns why the start failed through the pipe that exec would have closed.
    ssize_t ignored = ::write(fds[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  writeEnd.Close();
  int childErr = 0;
  ssize_t got;
  do {
    got = ::read(readEnd.Fd, &childErr, sizeof childErr);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof childErr)) {
    ::waitpid(pid, nullptr, 0);
    errno = childErr;
    return InvalidProcessHandle;
  }
  return static_cast<TNwProcessHandle>(pid);
}

void CloseProcessHandle(TNwProcessHandle Process) {
  // A pid needs no closing; reap the child if it has already ended, never wait for it.
  if (Process > 0) ::waitpid(static_cast<pid_t>(Process), nullptr, WNOHANG);
}

uint32_t LastSystemError() { return static_cast<uint32_t>(errno); }
