// Loading and saving large settings files, and name lookups in large keys.
#include <benchmark/benchmark.h>

#include <string>

#include "NwIni.h"
#include "RtlStreams.h"

namespace {

std::string ValuesInOneSection(int n) {
  std::string text = "[Big]\r\n";
  for (int i = 0; i < n; ++i) text += "Name" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  return text;
}

std::string ManySections(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "[Key" + std::to_string(i) + "]\r\nV=1\r\n";
  return text;
}

void LoadText(benchmark::State& state, std::string (*make)(int)) {
  const std::string text = make(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TNwIniFile ini;
    TMemoryStream in(text);
    ini.LoadFromStream(in);
    benchmark::DoNotOptimize(ini.Root());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadValuesInOneSection(benchmark::State& state) { LoadText(state, ValuesInOneSection); }
void BM_LoadManySections(benchmark::State& state) { LoadText(state, ManySections); }

void BM_BinaryRoundTrip(benchmark::State& state) {
  TNwIniFile source;
  TMemoryStream text(ValuesInOneSection(static_cast<int>(state.range(0))));
  source.LoadFromStream(text);
  source.SetBinaryMode(true);
  for (auto _ : state) {
    TMemoryStream bytes;
    source.SaveToStream(bytes);
    bytes.SetPosition(0);
    TNwIniFile copy;
    copy.SetBinaryMode(true);
    copy.LoadFromStream(bytes);
    benchmark::DoNotOptimize(copy.Root());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadIntegerInLargeKey(benchmark::State& state) {
  TNwIniFile ini;
  TMemoryStream text(ValuesInOneSection(static_cast<int>(state.range(0))));
  ini.LoadFromStream(text);
  const std::string name = "name" + std::to_string(state.range(0) / 2);
  for (auto _ : state) {
    int32_t value = 0;
    benchmark::DoNotOptimize(ini.ReadInteger("\\Big", name, -1, value));
  }
}

}  // namespace

BENCHMARK(BM_LoadValuesInOneSection)->Arg(20000)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadManySections)->Arg(20000)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinaryRoundTrip)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIntegerInLargeKey)->Arg(1000)->Arg(200000);
