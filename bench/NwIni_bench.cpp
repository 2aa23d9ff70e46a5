// Throughput of the settings store beside SimpleIni, inih's INIReader and
// Boost.PropertyTree, each reading the same generated files into its own structure:
// text load and save, our binary load and save, the teardown of a loaded structure, and
// name lookups in large keys.
// The files come from VX_BENCH_DIR (scripts/bench.sh makes them): every *.ini there is a
// text case, its *.bin twin the binary case; VX_BENCH_NAMES (names without ".ini",
// separated by blanks) narrows them to the ones named. Without the variable, 1 MB files are made.
#define SI_NO_CONVERSION  // byte strings, as our store keeps them
#include <SimpleIni.h>
#include <INIReader.h>
#include <benchmark/benchmark.h>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "NwIni.h"
#include "RtlStreams.h"

namespace {

namespace fs = std::filesystem;

void Bytes(benchmark::State& State, size_t N) {
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(N));
}

// ---- text load: from the file, as a user of each library would

void LoadOurs(benchmark::State& State, const std::string& File, bool Binary) {
  const size_t size = fs::file_size(File);
  for (auto _ : State) {
    TNwIniFile ini;
    ini.SetBinaryMode(Binary);
    ini.SetPath(File);
    ini.Load();
    benchmark::DoNotOptimize(ini.Root());
    ini.SetPath(std::string());  // nothing to save at destruction
  }
  Bytes(State, size);
}

void LoadSimpleIni(benchmark::State& State, const std::string& File) {
  const size_t size = fs::file_size(File);
  for (auto _ : State) {
    CSimpleIniA ini;
    benchmark::DoNotOptimize(ini.LoadFile(File.c_str()));
  }
  Bytes(State, size);
}

void LoadIniReader(benchmark::State& State, const std::string& File) {
  const size_t size = fs::file_size(File);
  for (auto _ : State) {
    INIReader ini(File);
    benchmark::DoNotOptimize(ini.ParseError());
  }
  Bytes(State, size);
}

void LoadPtree(benchmark::State& State, const std::string& File) {
  const size_t size = fs::file_size(File);
  for (auto _ : State) {
    boost::property_tree::ptree tree;
    boost::property_tree::read_ini(File, tree);
    benchmark::DoNotOptimize(tree.size());
  }
  Bytes(State, size);
}

// ---- save: the loaded structure written to a file beside the input

void SaveOurs(benchmark::State& State, const std::string& File, bool Binary) {
  TNwIniFile ini;
  ini.SetBinaryMode(Binary);
  ini.SetPath(File);
  ini.Load();
  ini.SetPath(File + ".saved");
  for (auto _ : State) benchmark::DoNotOptimize(ini.Save());
  Bytes(State, fs::file_size(File + ".saved"));
  ini.SetPath(std::string());
  fs::remove(File + ".saved");
}

void SaveSimpleIni(benchmark::State& State, const std::string& File) {
  CSimpleIniA ini;
  ini.LoadFile(File.c_str());
  const std::string out = File + ".saved";
  for (auto _ : State) benchmark::DoNotOptimize(ini.SaveFile(out.c_str()));
  Bytes(State, fs::file_size(out));
  fs::remove(out);
}

void SavePtree(benchmark::State& State, const std::string& File) {
  boost::property_tree::ptree tree;
  boost::property_tree::read_ini(File, tree);
  const std::string out = File + ".saved";
  for (auto _ : State) boost::property_tree::write_ini(out, tree);
  Bytes(State, fs::file_size(out));
  fs::remove(out);
}

// ---- teardown: a loaded structure destroyed; the load is not timed

void TeardownOurs(benchmark::State& State, const std::string& File, bool Binary) {
  for (auto _ : State) {
    State.PauseTiming();
    auto ini = std::make_unique<TNwIniFile>();
    ini->SetBinaryMode(Binary);
    ini->SetPath(File);
    ini->Load();
    ini->SetPath(std::string());
    State.ResumeTiming();
    ini.reset();
  }
}

void TeardownSimpleIni(benchmark::State& State, const std::string& File) {
  for (auto _ : State) {
    State.PauseTiming();
    auto ini = std::make_unique<CSimpleIniA>();
    ini->LoadFile(File.c_str());
    State.ResumeTiming();
    ini.reset();
  }
}

// ---- lookups by name in one key of N children

std::string OneKeyText(int64_t N) { return vxbench::OneSectionText(static_cast<size_t>(N)); }

// Names asked for: spread over the key, the same sequence for every library.
std::vector<std::string> AskedNames(int64_t N) {
  std::vector<std::string> names;
  for (int64_t i = 0; i < 64; ++i) names.push_back(vxbench::ValueName(static_cast<size_t>((i * 7919) % N)));
  return names;
}

void LookupOurs(benchmark::State& State) {
  TNwIniFile ini;
  TMemoryStream text(OneKeyText(State.range(0)));
  ini.LoadFromStream(text);
  const std::vector<std::string> names = AskedNames(State.range(0));
  size_t i = 0;
  for (auto _ : State) {
    std::string value;
    benchmark::DoNotOptimize(ini.ReadString("\\Big", names[i++ & 63], std::string(), value));
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}

void LookupSimpleIni(benchmark::State& State) {
  CSimpleIniA ini;
  const std::string text = OneKeyText(State.range(0));
  ini.LoadData(text.data(), text.size());
  const std::vector<std::string> names = AskedNames(State.range(0));
  size_t i = 0;
  for (auto _ : State) benchmark::DoNotOptimize(ini.GetValue("Big", names[i++ & 63].c_str(), ""));
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}

void LookupIniReader(benchmark::State& State) {
  const std::string file = (fs::temp_directory_path() / "vx_bench_lookup.ini").string();
  vxbench::WriteFileBytes(file, OneKeyText(State.range(0)));
  INIReader ini(file);
  fs::remove(file);
  const std::vector<std::string> names = AskedNames(State.range(0));
  size_t i = 0;
  for (auto _ : State) benchmark::DoNotOptimize(ini.Get("Big", names[i++ & 63], ""));
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}

void LookupPtree(benchmark::State& State) {
  boost::property_tree::ptree tree;
  std::istringstream in(OneKeyText(State.range(0)));
  boost::property_tree::read_ini(in, tree);
  const boost::property_tree::ptree& big = tree.get_child("Big");
  const std::vector<std::string> names = AskedNames(State.range(0));
  size_t i = 0;
  for (auto _ : State) benchmark::DoNotOptimize(big.get<std::string>(names[i++ & 63], ""));
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}

// ---- crafted names: 40,000 that share one CRC-32 in one key, against ordinary ones

const std::vector<std::string>& CraftedNames(bool Forged) {
  static const std::vector<std::string> forged = vxbench::SameCrcNames(40000);
  static const std::vector<std::string> ordinary = vxbench::OrdinaryNames(40000);
  return Forged ? forged : ordinary;
}

std::string CraftedBytes(bool Forged, bool Binary) {
  TNwIniFile ini;
  TMemoryStream text(vxbench::SectionOf(CraftedNames(Forged)));
  ini.LoadFromStream(text);
  if (!Binary) return text.Data();
  ini.SetBinaryMode(true);
  TMemoryStream out;
  ini.SaveToStream(out);
  return out.Data();
}

void LoadCrafted(benchmark::State& State, bool Forged, bool Binary) {
  const std::string bytes = CraftedBytes(Forged, Binary);
  for (auto _ : State) {
    TNwIniFile ini;
    ini.SetBinaryMode(Binary);
    TMemoryStream in(bytes);
    ini.LoadFromStream(in);
    benchmark::DoNotOptimize(ini.Root());
  }
  Bytes(State, bytes.size());
}

void LookupCrafted(benchmark::State& State, bool Forged) {
  TNwIniFile ini;
  TMemoryStream in(CraftedBytes(Forged, false));
  ini.LoadFromStream(in);
  const std::vector<std::string>& names = CraftedNames(Forged);
  size_t i = 0;
  for (auto _ : State) {
    int32_t value = 0;
    benchmark::DoNotOptimize(ini.ReadInteger("\\Big", names[i], 0, value));
    i = (i + 7919) % names.size();
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations()));
}

// Every name written into an empty key, one after the other.
void WriteCrafted(benchmark::State& State, bool Forged) {
  const std::vector<std::string>& names = CraftedNames(Forged);
  for (auto _ : State) {
    TNwIniFile ini;
    for (size_t i = 0; i < names.size(); ++i) ini.WriteInteger("\\Big", names[i], static_cast<int32_t>(i));
    benchmark::DoNotOptimize(ini.Root());
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * names.size()));
}

// ---- deletes: 1,000 values spread over one key of N, each by name (the load and the
// first lookup, which makes the key's index, not timed)

void DeleteValues(benchmark::State& State) {
  const size_t n = static_cast<size_t>(State.range(0));
  const std::string text = OneKeyText(State.range(0));
  constexpr size_t kDeletes = 1000;
  for (auto _ : State) {
    State.PauseTiming();
    auto ini = std::make_unique<TNwIniFile>();
    TMemoryStream in(text);
    ini->LoadFromStream(in);
    int32_t value = 0;
    ini->ReadInteger("\\Big", vxbench::ValueName(1), 0, value);  // the key's index made
    State.ResumeTiming();
    for (size_t i = 0; i < kDeletes; ++i) ini->Delete("\\Big", vxbench::ValueName(i * (n / kDeletes)));
    State.PauseTiming();
    ini.reset();
    State.ResumeTiming();
  }
  State.SetItemsProcessed(static_cast<int64_t>(State.iterations() * kDeletes));
}

std::vector<std::string> TextFiles() {
  std::vector<std::string> files;
  const char* dir = std::getenv("VX_BENCH_DIR");
  if (!dir || !*dir) {
    const fs::path made = fs::temp_directory_path() / "vx_bench_many_1MB.ini";
    vxbench::WriteFileBytes(made.string(), vxbench::ManySectionsText(1000000));
    return {made.string()};
  }
  const char* names = std::getenv("VX_BENCH_NAMES");
  std::istringstream wanted(names ? names : "");
  std::vector<std::string> only{std::istream_iterator<std::string>(wanted), std::istream_iterator<std::string>()};
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".ini" &&
        (only.empty() || std::find(only.begin(), only.end(), e.path().stem().string()) != only.end()))
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

void Register() {
  for (const std::string& file : TextFiles()) {
    const std::string name = fs::path(file).stem().string();
    const std::string bin = fs::path(file).replace_extension(".bin").string();
    const bool big = fs::file_size(file) > 50000000;
    auto tune = [big](benchmark::internal::Benchmark* b) {
      b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
      if (big) b->Iterations(2);
    };
    tune(benchmark::RegisterBenchmark(("load/ours/" + name).c_str(), LoadOurs, file, false));
    tune(benchmark::RegisterBenchmark(("load/simpleini/" + name).c_str(), LoadSimpleIni, file));
    tune(benchmark::RegisterBenchmark(("load/inireader/" + name).c_str(), LoadIniReader, file));
    tune(benchmark::RegisterBenchmark(("load/ptree/" + name).c_str(), LoadPtree, file));
    if (fs::exists(bin)) tune(benchmark::RegisterBenchmark(("load/ours-bin/" + name).c_str(), LoadOurs, bin, true));
    tune(benchmark::RegisterBenchmark(("save/ours/" + name).c_str(), SaveOurs, file, false));
    tune(benchmark::RegisterBenchmark(("save/simpleini/" + name).c_str(), SaveSimpleIni, file));
    tune(benchmark::RegisterBenchmark(("save/ptree/" + name).c_str(), SavePtree, file));
    if (fs::exists(bin)) tune(benchmark::RegisterBenchmark(("save/ours-bin/" + name).c_str(), SaveOurs, bin, true));
    tune(benchmark::RegisterBenchmark(("teardown/ours/" + name).c_str(), TeardownOurs, file, false));
    tune(benchmark::RegisterBenchmark(("teardown/simpleini/" + name).c_str(), TeardownSimpleIni, file));
  }
  for (auto* b : {benchmark::RegisterBenchmark("lookup/ours", LookupOurs),
                  benchmark::RegisterBenchmark("lookup/simpleini", LookupSimpleIni),
                  benchmark::RegisterBenchmark("lookup/inireader", LookupIniReader),
                  benchmark::RegisterBenchmark("lookup/ptree", LookupPtree)})
    b->Arg(10)->Arg(1000)->Arg(100000);
  for (bool forged : {false, true}) {
    const std::string names = forged ? "forged-40000" : "ordinary-40000";
    for (bool binary : {false, true})
      benchmark::RegisterBenchmark(("crafted/load" + std::string(binary ? "-bin/" : "/") + names).c_str(), LoadCrafted,
                                   forged, binary)
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("crafted/lookup/" + names).c_str(), LookupCrafted, forged);
    benchmark::RegisterBenchmark(("crafted/write/" + names).c_str(), WriteCrafted, forged)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("delete/ours", DeleteValues)
      ->Arg(250000)
      ->Arg(1000000)
      ->Unit(benchmark::kMicrosecond)
      ->Iterations(2);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
