// Reading and saving the options file as it grows to 70,000 lines: option
// values given again and again, distinct names the program does not know,
// damaged lines (each one reported), and the registry file of earlier
// versions taken over at the first start. Reports lines per second and fits
// the time to the number of lines ("BigO"); reading must stay linear.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "options/legacy_options.h"
#include "options/options_store.h"
#include "support/temp_dir.h"

namespace {

using namespace tarnwick;
using tarnwick::test::TempDir;
using tarnwick::test::WriteFileBytes;

enum Kind { kValues, kUnknownNames, kDamagedLines };

// An options file of `lines` lines of one kind after its heading.
std::string OptionsFile(Kind kind, int lines) {
  std::string text = "[Options]\n";
  for (int i = 0; i < lines; ++i) {
    switch (kind) {
      case kValues: text += i % 2 ? "MP3BitRate=192\n" : "DestSpecifiedFolder=/srv/out/\n"; break;
      case kUnknownNames: text += "Unknown" + std::to_string(i) + "=1\n"; break;
      case kDamagedLines: text += "damaged line " + std::to_string(i) + "\n"; break;
    }
  }
  return text;
}

void SetLineRate(benchmark::State& state) {
  state.SetComplexityN(state.range(0));
  state.counters["lines/s"] = benchmark::Counter(
      static_cast<double>(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_LoadOptions(benchmark::State& state, Kind kind) {
  TempDir dir;
  RegistryStore store(dir.path());
  WriteFileBytes(store.FilePath(), OptionsFile(kind, static_cast<int>(state.range(0))));
  for (auto _ : state) {
    ConvOptions o;
    std::vector<std::string> notes;
    LoadOptions(o, store, &notes);
    benchmark::DoNotOptimize(notes.data());
  }
  SetLineRate(state);
}

// Loading and saving every option back, as `tarnwick-cli --save` does.
void BM_LoadAndSave(benchmark::State& state, Kind kind) {
  TempDir dir;
  RegistryStore store(dir.path());
  const std::string text = OptionsFile(kind, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    WriteFileBytes(store.FilePath(), text);
    state.ResumeTiming();
    ConvOptions o;
    LoadOptions(o, store);
    if (!SaveOptions(o, store, SAVE_OPTIONS)) state.SkipWithError("the save failed");
  }
  SetLineRate(state);
}

// The first start with an old registry file of distinct values.
void BM_TakeOverOldFile(benchmark::State& state) {
  std::string text =
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\n";
  for (int i = 0; i < state.range(0); ++i) {
    text += "\"Value" + std::to_string(i) + "\"=dword:00000001\n";
  }
  for (auto _ : state) {
    state.PauseTiming();
    TempDir dir;
    RegistryStore store(dir.path());
    WriteFileBytes(store.LegacyFilePath(), text);
    state.ResumeTiming();
    std::vector<std::string> notes;
    ImportLegacyOptions(store, &notes);
    benchmark::DoNotOptimize(notes.data());
  }
  SetLineRate(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int lines : {1000, 10000, 20000, 40000, 70000}) b->Arg(lines);
  b->Unit(benchmark::kMillisecond)->Complexity();
}

BENCHMARK_CAPTURE(BM_LoadOptions, values, kValues)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LoadOptions, unknown_names, kUnknownNames)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LoadOptions, damaged_lines, kDamagedLines)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LoadAndSave, values, kValues)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_LoadAndSave, unknown_names, kUnknownNames)->Apply(Sizes);
BENCHMARK(BM_TakeOverOldFile)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
