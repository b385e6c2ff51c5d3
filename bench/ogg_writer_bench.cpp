// Encoding speed of COggWriter: ten seconds of a stereo or mono tone at
// 44100 Hz in 1152-sample blocks, written to a file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "formats/ogg_writer.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// The tones are computed before the loop, so the timed part is opening, encoding and closing. Each
// iteration uses a new writer on the same path, in the order Open, Configure, Start, the blocks,
// an empty block, Close.
void BM_EncodeTenSeconds(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const long rate = 44100;
  const std::size_t frames = 10 * rate, block = 1152;
  std::vector<std::int16_t> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    left[i] = static_cast<std::int16_t>(10000 * std::sin(2 * 3.14159265358979 * 440 * t));
    right[i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265358979 * 554 * t));
  }
  test::TempDir dir;
  const std::string path = dir.File("bench.ogg");
  for (auto _ : state) {
    COggWriter writer;
    // The bit rate grows with the channel count: 64000 for mono, 128000 for stereo.
    if (!writer.Open(path) || !writer.Configure(rate, channels, channels * 64000L) ||
        !writer.Start()) {
      state.SkipWithError("writer set-up failed");
      break;
    }
    // 441000 frames make 382 full blocks and a last one of 936.
    for (std::size_t done = 0; done < frames; done += block) {
      const auto n = static_cast<std::uint32_t>(std::min(block, frames - done));
      writer.EncodeBlock(left.data() + done, right.data() + done, n);
    }
    writer.EncodeBlock(nullptr, nullptr, 0);
    if (!writer.Close()) {
      state.SkipWithError("writer failed");
      break;
    }
  }
  // Counts frames, not samples, so a stereo iteration reports the same 441000 items as a mono one.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_EncodeTenSeconds)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
