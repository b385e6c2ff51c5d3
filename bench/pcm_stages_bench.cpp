// Cost of the PCM stages on pipeline-sized blocks (1152 samples per channel).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/amplify.h"
#include "engine/resampler.h"

namespace tarnwick {
namespace {

// Times the gain and the rate conversion in memory, repeating one block per channel. The gain
// stage overwrites its buffers, while the resampler reads fixed inputs and writes to separate
// ones. Items are samples over both channels, 2304 per iteration.
constexpr std::uint32_t kBlock = 1152;

std::vector<std::int16_t> Tone() {
  std::vector<std::int16_t> v(kBlock);
  // A step of 0.0628 radians is close to 2 pi / 100, so a period takes about 100 samples.
  for (std::uint32_t i = 0; i < kBlock; ++i)
    v[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.0628));
  return v;
}

void BM_Amplify16Stereo(benchmark::State& state) {
  std::vector<std::int16_t> left = Tone(), right = Tone();
  for (auto _ : state) {
    Amplify16(left.data(), right.data(), kBlock, 2, 1.01f);
    benchmark::DoNotOptimize(left.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlock * 2);
}
BENCHMARK(BM_Amplify16Stereo);

// Resampling one stereo block: args are the input and the output rate.
void BM_ResampleStereoBlock(benchmark::State& state) {
  CResampler r;
  r.m_inChannels = r.m_outChannels = 2;
  r.m_inBits = r.m_outBits = 16;
  r.m_inRate = static_cast<std::int32_t>(state.range(0));
  r.m_outRate = static_cast<std::int32_t>(state.range(1));
  if (!r.Prepare()) {
    state.SkipWithError("Prepare failed");
    return;
  }
  const std::vector<std::int16_t> left = Tone(), right = Tone();
  // The capacity is asked for after Prepare has succeeded; 1152 samples at 44100 Hz become about
  // 1254 at 48000 Hz.
  std::vector<std::int16_t> out1(r.OutputCapacity(kBlock)), out2(r.OutputCapacity(kBlock));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        r.Process(left.data(), right.data(), kBlock, out1.data(), out2.data()));
  }
  state.SetItemsProcessed(state.iterations() * kBlock * 2);
}
// One case each for raising, halving and keeping the rate.
BENCHMARK(BM_ResampleStereoBlock)->Args({44100, 48000})->Args({44100, 22050})->Args({44100, 44100});

}  // namespace
}  // namespace tarnwick

BENCHMARK_MAIN();
