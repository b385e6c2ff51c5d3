// Decoding speed of COggReader against a bare ov_read loop on the same file:
// ten minutes of stereo 44100 Hz Ogg Vorbis, made once at start. Both report
// "x_realtime": seconds of audio decoded per second of time, wall time for
// the "/real_time" runs, process CPU time for the others (steadier on a busy
// machine).
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <string>

#include "formats/ogg_reader.h"
#include "support/audio_maker.h"
#include "support/temp_dir.h"

namespace {

constexpr long kRate = 44100;
constexpr std::size_t kFrames = 10 * 60 * kRate;

std::string g_path;

void SetRealtimeCounter(benchmark::State& state, std::uint64_t frames) {
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_OggReaderReadBlock(benchmark::State& state) {
  std::int16_t left[tarnwick::COggReader::kMaxBlock], right[tarnwick::COggReader::kMaxBlock];
  std::int16_t* const channels[] = {left, right};  // the file is stereo
  std::uint64_t frames = 0;
  for (auto _ : state) {
    tarnwick::COggReader reader;
    if (!reader.Open(g_path)) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    std::uint32_t count = 0;
    while (reader.ReadBlock(channels, count) == tarnwick::ReadStatus::kData) {
      benchmark::DoNotOptimize(left);
      benchmark::DoNotOptimize(right);
      frames += count;
    }
    reader.Close();
  }
  SetRealtimeCounter(state, frames);
}

void BM_BareOvRead(benchmark::State& state) {
  char buffer[4096];
  std::uint64_t frames = 0;
  for (auto _ : state) {
    OggVorbis_File file;
    if (ov_fopen(g_path.c_str(), &file) < 0) {
      state.SkipWithError("cannot open the test file");
      return;
    }
    int link = 0;
    long bytes;
    while ((bytes = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link)) > 0) {
      benchmark::DoNotOptimize(buffer);
      frames += static_cast<std::uint64_t>(bytes) / 4;
    }
    ov_clear(&file);
  }
  SetRealtimeCounter(state, frames);
}

BENCHMARK(BM_OggReaderReadBlock)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OggReaderReadBlock)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareOvRead)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tarnwick::test::TempDir dir;
  g_path = dir.File("ten-minutes.ogg");
  tarnwick::test::TestOggSpec spec;
  spec.channels = 2;
  spec.rate = kRate;
  spec.frames = kFrames;
  spec.signal = tarnwick::test::Signal::kNoise;  // keeps the decoder busy like music does
  spec.amplitude = 0.3;
  spec.quality = 0.4f;
  if (!tarnwick::test::WriteTestOgg(g_path, spec)) {
    std::fprintf(stderr, "cannot write %s\n", g_path.c_str());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
