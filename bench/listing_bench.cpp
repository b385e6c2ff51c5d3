// Lists generated folder trees with tarnwick-cli: 100 folders holding small
// Ogg, MP3 and WAV files and a quarter of other files, at 1,000, 10,000 and
// 50,000 files. Reports files per second; the time should grow linearly.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/listing_tree.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace tarnwick::test;

void BM_ListTree(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string root = ListingTree(files);
  for (auto _ : state) {
    const ProgramResult r = RunProgram(TARNWICK_CLI, {root});
    if (r.exitCode != 0) state.SkipWithError(("tarnwick-cli failed: " + r.err).c_str());
  }
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(files) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ListTree)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
