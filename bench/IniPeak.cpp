// One load or save by one reader in a process of its own, so that the process's peak
// memory is that reader's. Prints "cpu_ms=... wall_ms=... peak_kib=... items=...".
//   vx_ini_peak gen many BYTES FILE | gen one COUNT FILE | tobin TEXTFILE BINFILE
//   vx_ini_peak READER load|save FILE [OUT]     READER: ours ours-bin simpleini inireader ptree
#define SI_NO_CONVERSION  // byte strings, as our store keeps them
#include <SimpleIni.h>
#include <INIReader.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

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

int Usage() {
  std::fprintf(stderr,
               "usage: vx_ini_peak gen many BYTES FILE | gen one COUNT FILE | tobin TEXT BIN\n"
               "       vx_ini_peak ours|ours-bin|simpleini|inireader|ptree load|save FILE [OUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
    ini.Load();
    ini.SetBinaryMode(true);
    ini.SetPath(a3);
    return ini.Save() ? 0 : 1;
  }
  const std::string& reader = a1;
  const bool save = a2 == "save";
  const std::string file = a3;
  const std::string out = argc > 4 ? argv[4] : file + ".out";
  TTimed t;
  size_t items = 0;

  if (reader == "ours" || reader == "ours-bin") {
    TNwIniFile ini;
    ini.SetBinaryMode(reader == "ours-bin");
    ini.SetPath(file);
    t = Time([&] { ini.Load(); });
    items = static_cast<size_t>(ini.Root()->ChildCount());
    if (save) {
      ini.SetPath(out);
      t = Time([&] { ini.Save(); });
    }
    ini.SetPath(std::string());  // no save at destruction
  } else if (reader == "simpleini") {
    CSimpleIniA ini;
    t = Time([&] { ini.LoadFile(file.c_str()); });
    CSimpleIniA::TNamesDepend sections;
    ini.GetAllSections(sections);
    items = sections.size();
    if (save) t = Time([&] { ini.SaveFile(out.c_str()); });
  } else if (reader == "inireader") {
    if (save) return Usage();  // INIReader only reads
    std::unique_ptr<INIReader> ini;
    t = Time([&] { ini.reset(new INIReader(file)); });
    items = ini->ParseError() == 0 ? 1 : 0;
  } else if (reader == "ptree") {
    boost::property_tree::ptree tree;
    t = Time([&] { boost::property_tree::read_ini(file, tree); });
    items = tree.size();
    if (save) t = Time([&] { boost::property_tree::write_ini(out, tree); });
  } else {
    return Usage();
  }
  std::printf("cpu_ms=%.2f wall_ms=%.2f peak_kib=%ld items=%zu\n", t.Cpu, t.Wall, PeakKiB(), items);
  return 0;
}
