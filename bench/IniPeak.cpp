// One load or save by one reader in a process of its own, so that the process's peak
// memory is that reader's. Prints "key=value" pairs on one line:
//   vx_ini_peak gen many BYTES FILE | gen one COUNT FILE | tobin TEXTFILE BINFILE
//   vx_ini_peak READER load|save FILE [OUT]     READER: ours ours-bin simpleini inireader ptree
//       cpu_ms wall_ms peak_kib items teardown_ms (the loaded structure's destruction)
//   vx_ini_peak run READER FILE                 READER: ours ours-bin simpleini ptree
//       the whole program in a child (start, load, list the top-level keys, every
//       destructor and exit): its cpu_ms (user + system), wall_ms, peak_kib, items
//   vx_ini_peak floor FILE
//       what any reader must do: read the file, find the line ends and dividers
#define SI_NO_CONVERSION  // byte strings, as our store keeps them
#include <SimpleIni.h>
#include <INIReader.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "NwIni.h"

namespace {

double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long PeakKiB() {
  // VmHWM: the resident high-water mark of this process.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct TTimed {
  double Cpu = 0, Wall = 0;
};

TTimed Time(const std::function<void()>& Work) {
  const double c = CpuMs();
  const auto w = std::chrono::steady_clock::now();
  Work();
  return {CpuMs() - c, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w).count()};
}

double Ms(const timeval& T) { return T.tv_sec * 1e3 + T.tv_usec / 1e3; }

int Usage() {
  std::fprintf(stderr,
               "usage: vx_ini_peak gen many BYTES FILE | gen one COUNT FILE | tobin TEXT BIN\n"
               "       vx_ini_peak ours|ours-bin|simpleini|inireader|ptree load|save FILE [OUT]\n"
               "       vx_ini_peak run ours|ours-bin|simpleini|ptree FILE\n"
               "       vx_ini_peak floor FILE\n");
  return 2;
}

int Failed(const std::string& What, const std::string& File) {
  std::fprintf(stderr, "vx_ini_peak: %s failed on %s\n", What.c_str(), File.c_str());
  return 1;
}

// ---- one load or save, timed inside the process

int LoadOrSave(const std::string& Reader, bool Save, const std::string& File, const std::string& Out) {
  TTimed t, down;
  size_t items = 0;
  if (Reader == "ours" || Reader == "ours-bin") {
    auto ini = std::make_unique<TNwIniFile>();
    ini->SetBinaryMode(Reader == "ours-bin");
    ini->SetPath(File);
    bool ok = false;
    t = Time([&] { ok = ini->Load(); });
    if (!ok) return Failed("load", File);
    items = static_cast<size_t>(ini->Root()->ChildCount());
    if (Save) {
      ini->SetPath(Out);
      t = Time([&] { ok = ini->Save(); });
      if (!ok) return Failed("save", Out);
    }
    ini->SetPath(std::string());  // no save at destruction
    down = Time([&] { ini.reset(); });
  } else if (Reader == "simpleini") {
    auto ini = std::make_unique<CSimpleIniA>();
    SI_Error rc = SI_OK;
    t = Time([&] { rc = ini->LoadFile(File.c_str()); });
    if (rc < 0) return Failed("load", File);
    CSimpleIniA::TNamesDepend sections;
    ini->GetAllSections(sections);
    items = sections.size();
    if (Save) {
      t = Time([&] { rc = ini->SaveFile(Out.c_str()); });
      if (rc < 0) return Failed("save", Out);
    }
    down = Time([&] { ini.reset(); });
  } else if (Reader == "inireader") {
    if (Save) return Usage();  // INIReader only reads
    std::unique_ptr<INIReader> ini;
    t = Time([&] { ini.reset(new INIReader(File)); });
    if (ini->ParseError() != 0) return Failed("load", File);
    items = 1;
    down = Time([&] { ini.reset(); });
  } else if (Reader == "ptree") {
    auto tree = std::make_unique<boost::property_tree::ptree>();
    t = Time([&] { boost::property_tree::read_ini(File, *tree); });
    items = tree->size();
    if (Save) t = Time([&] { boost::property_tree::write_ini(Out, *tree); });
    down = Time([&] { tree.reset(); });
  } else {
    return Usage();
  }
  std::printf("cpu_ms=%.2f wall_ms=%.2f peak_kib=%ld items=%zu teardown_ms=%.2f\n", t.Cpu, t.Wall, PeakKiB(), items,
              down.Cpu);
  return 0;
}

// ---- the whole program: what a user of each library runs, start to end

// The child's side of "run": everything in main's reach, so that every destructor and the
// exit handlers run as in any program.
int Program(const std::string& Reader, const std::string& File) {
  size_t items = 0;
  if (Reader == "ours" || Reader == "ours-bin") {
    TNwIniFile ini;
    ini.SetBinaryMode(Reader == "ours-bin");
    ini.SetPath(File);
    if (!ini.Load()) return Failed("load", File);
    TStringList keys;
    if (!ini.EnumSubKeys("\\", keys)) return Failed("listing", File);
    items = static_cast<size_t>(keys.Count());
    ini.SetPath(std::string());
  } else if (Reader == "simpleini") {
    CSimpleIniA ini;
    if (ini.LoadFile(File.c_str()) < 0) return Failed("load", File);
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    items = sections.size();
  } else if (Reader == "ptree") {
    boost::property_tree::ptree tree;
    boost::property_tree::read_ini(File, tree);
    std::vector<std::string> sections;
    for (const auto& child : tree) sections.push_back(child.first);
    items = sections.size();
  } else {
    return Usage();  // INIReader lists no sections
  }
  std::printf("items=%zu\n", items);
  return 0;
}

// Starts this program as "program READER FILE" and reports what the kernel counted for it.
// The child's ru_maxrss also covers its image before exec, that is this parent's at fork:
// the parent has loaded nothing, so that stays far below any reader's peak.
int Run(const std::string& Reader, const std::string& File) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return Failed("pipe", File);
  const auto w = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return Failed("fork", File);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    const char* args[] = {"vx_ini_peak", "program", Reader.c_str(), File.c_str(), nullptr};
    execv("/proc/self/exe", const_cast<char* const*>(args));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  char buf[256];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      said.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  rusage u{};
  while (wait4(pid, &status, 0, &u) < 0)
    if (errno != EINTR) return Failed("wait4", File);
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failed("run of " + Reader, File);
  const size_t at = said.find("items=");
  const size_t items = at == std::string::npos ? 0 : std::strtoull(said.c_str() + at + 6, nullptr, 10);
  std::printf("cpu_ms=%.2f wall_ms=%.2f peak_kib=%ld items=%zu\n", Ms(u.ru_utime) + Ms(u.ru_stime), wall, u.ru_maxrss,
              items);
  return 0;
}

// ---- the floor: the file read into memory that nobody zero-filled, split at line ends
// and at the first divider of each line

int Floor(const std::string& File) {
  size_t lines = 0, dividers = 0;
  bool ok = true;
  char* bytes = nullptr;
  const TTimed t = Time([&] {
    const int fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      ok = false;
      if (fd >= 0) close(fd);
      return;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    bytes = static_cast<char*>(std::malloc(size ? size : 1));
    size_t got = 0;
    while (bytes && got < size) {
      const ssize_t n = read(fd, bytes + got, size - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        ok = n == 0;
        break;
      }
    }
    close(fd);
    ok = ok && bytes;
    const char* p = bytes;
    const char* const end = bytes + got;
    while (ok && p < end) {
      const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
      const char* stop = eol ? eol : end;
      if (std::memchr(p, '=', static_cast<size_t>(stop - p))) ++dividers;
      ++lines;
      p = stop + 1;
    }
  });
  std::free(bytes);
  if (!ok) return Failed("read", File);
  std::printf("cpu_ms=%.2f wall_ms=%.2f peak_kib=%ld lines=%zu dividers=%zu\n", t.Cpu, t.Wall, PeakKiB(), lines,
              dividers);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "floor") == 0) return Floor(argv[2]);
  if (argc < 4) return Usage();
  const std::string a1 = argv[1], a2 = argv[2], a3 = argv[3];
  if (a1 == "gen" && argc == 5) {
    const size_t n = std::strtoull(a3.c_str(), nullptr, 10);
    return vxbench::WriteFileBytes(argv[4], a2 == "one" ? vxbench::OneSectionText(n) : vxbench::ManySectionsText(n))
               ? 0 : 1;
  }
  if (a1 == "tobin") {
    TNwIniFile ini;
    ini.SetPath(a2);
    if (!ini.Load()) return Failed("load", a2);
    ini.SetBinaryMode(true);
    ini.SetPath(a3);
    return ini.Save() ? 0 : 1;
  }
  if (a1 == "run" && argc == 4) return Run(a2, a3);
  if (a1 == "program" && argc == 4) return Program(a2, a3);
  if (a2 != "load" && a2 != "save") return Usage();
  return LoadOrSave(a1, a2 == "save", a3, argc > 4 ? argv[4] : a3 + ".out");
}
