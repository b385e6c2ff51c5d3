// Lists generated folder trees with tarnwick-cli: 100 folders holding small
// Ogg, MP3 and WAV files and a quarter of other files, at 1,000, 10,000 and
// 50,000 files. Reports files per second; the time should grow linearly.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using namespace tarnwick::test;

// A tree of `files` files under /tmp, made once and reused across runs.
std::string Tree(int files) {
  const std::string root = "/tmp/tarnwick-listing-" + std::to_string(files);
  const std::string done = root + "/.complete";
  if (std::filesystem::exists(done)) return root;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);

  TempDir scratch;
  TestOggSpec ogg;
  ogg.channels = 1;
  ogg.rate = 8000;
  ogg.frames = 800;
  WriteTestOgg(scratch.File("a.ogg"), ogg);
  TestMp3File mp3;
  mp3.audio.channels = 1;
  mp3.audio.sampleRate = 8000;
  mp3.audio.bitrate = 16;
  mp3.audio.frames = 800;
  WriteTestMp3(scratch.File("a.mp3"), mp3);
  WriteTestWav16(scratch.File("a.wav"), 1, 8000, MakePcm(1, 8000, 800, Signal::kTone));
  const std::string samples[] = {ReadFileBytes(scratch.File("a.ogg")),
                                 ReadFileBytes(scratch.File("a.mp3")),
                                 ReadFileBytes(scratch.File("a.wav")), "not audio\n"};
  const char* extensions[] = {".ogg", ".mp3", ".wav", ".txt"};

  for (int i = 0; i < files; ++i) {
    const std::string folder = root + "/d" + std::to_string(i % 100);
    if (i < 100) std::filesystem::create_directories(folder);
    const int kind = i % 4;  // a quarter of the files are not audio
    WriteFileBytes(folder + "/f" + std::to_string(i) + extensions[kind], samples[kind]);
  }
  WriteFileBytes(done, "");
  return root;
}

void BM_ListTree(benchmark::State& state) {
  const int files = static_cast<int>(state.range(0));
  const std::string root = Tree(files);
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
