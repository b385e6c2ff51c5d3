// Encoding speed of the MP3 writer: ten seconds of a stereo tone at 44100 Hz
// in blocks of 1152 samples, as the conversion loop feeds it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/mp3_writer.h"
#include "support/temp_dir.h"

namespace {

// Makes the two sine channels once, outside the timed loop, then encodes them with a fresh writer
// in each iteration. The settings go in between Open and Start, and the blocks between Start and
// Close, so the time covers setup and closing as well as encoding. Each iteration uses the same
// path in the temporary folder.
void BM_Mp3WriterEncode(benchmark::State& state) {
  const int rate = 44100;
  const std::uint32_t n = static_cast<std::uint32_t>(rate * 10);
  std::vector<std::int16_t> left(n), right(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    left[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / rate));
    right[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 660 * i / rate));
  }
  tarnwick::test::TempDir dir;
  for (auto _ : state) {
    tarnwick::CMp3Writer writer;
    writer.Open(dir.File("bench.mp3"));
    writer.SetInSampleRate(rate);
    writer.SetChannels(2);
    writer.SetOutSampleRate(rate);
    writer.SetBitRate(static_cast<int>(state.range(0)));
    if (!writer.Start()) state.SkipWithError("Start failed");
    // 441000 samples make 382 full blocks and a last one of 936, which the min below cuts to size.
    for (std::uint32_t at = 0; at < n; at += 1152) {
      writer.EncodeBlock(left.data() + at, right.data() + at, std::min<std::uint32_t>(1152, n - at));
    }
    if (!writer.Close()) state.SkipWithError("Close failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_Mp3WriterEncode)->Arg(128)->Arg(320)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
