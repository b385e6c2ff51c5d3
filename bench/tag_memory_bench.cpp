// Peak memory of converting a source whose tag holds a 40 MiB picture, one
// forked child per conversion (its maximum resident set as the kernel
// counts it), beside the same source without the picture. The picture is
// over the carried cap and must be dropped without being loaded: every
// source is to stay below 64 MiB (the Ogg reader passes over a comment
// longer than the cap allows as its pages go by). A 15 MiB picture, within
// the cap, travels: its figure shows what carrying one costs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/riff_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"
#include "tags/vorbis_comment_map.h"

namespace {

using namespace tarnwick;
using namespace tarnwick::test;

// Picture sizes by the benchmark's second argument: none, over the cap,
// within it.
constexpr std::size_t kPictureSizes[] = {0, 40u << 20, 15u << 20};

// The child's peak resident set in MiB, or -1 when it failed.
double PeakMiB(const std::function<bool()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

enum Form { kMp3Id3v2, kWavId3Chunk, kOggComment };

// A source of `form` with a picture of `pictureSize` bytes (none for 0).
std::string MakeSource(const TempDir& dir, Form form, std::size_t pictureSize) {
  std::vector<TagPicture> pictures;
  const bool picture = pictureSize > 0;
  if (picture) pictures.push_back(MakePicture(pictureSize, 3, 'b'));
  const std::map<std::string, std::string> texts = {{"TIT2", "Title"}, {"TPE1", "Artist"}};
  if (form == kMp3Id3v2) {
    TestMp3Spec spec;
    const std::string path = dir.File("src.mp3");
    WriteFileBytes(path, RenderId3v2(4, texts, pictures) + EncodeTestMp3(spec));
    return path;
  }
  if (form == kWavId3Chunk) {
    const std::string path = dir.File("src.wav");
    WriteTestWav16(path, 2, 44100, MakePcm(2, 44100, 44100, Signal::kTone));
    const std::string wav = ReadFileBytes(path);
    WriteFileBytes(path, Riff(wav.substr(12) + Chunk("id3 ", RenderId3v2(3, texts, pictures))));
    return path;
  }
  TestOggSpec spec;
  spec.comments = {"TITLE=Title", "ARTIST=Artist"};
  if (picture)
    spec.comments.push_back("METADATA_BLOCK_PICTURE=" +
                            EncodeBase64(BuildPictureBlock(pictures.front())));
  const std::string path = dir.File("src.ogg");
  WriteTestOgg(path, spec);
  return path;
}

void BM_PeakMemoryWithBigPicture(benchmark::State& state) {
  const Form form = static_cast<Form>(state.range(0));
  const std::size_t pictureSize = kPictureSizes[state.range(1)];
  TempDir dir;
  const std::string source = MakeSource(dir, form, pictureSize);
  const std::string target = dir.File("out.ogg");
  double peak = 0;
  for (auto _ : state) {
    peak = PeakMiB([&] {
      ConvOptions options;
      options.OGGID3TagOpt = TAG_KEEP;
      TestRow row;
      switch (form) {
        case kMp3Id3v2: return ConvertMp3ToOgg(source, target, options, row);
        case kWavId3Chunk: return ConvertWavToOgg(source, target, options, row);
        default: return ConvertOggToOgg(source, target, options, row);
      }
    });
    if (peak < 0) state.SkipWithError("the conversion failed");
  }
  state.counters["peak_MiB"] = peak;
  static const char* const kNames[] = {"mp3-id3v2", "wav-id3-chunk", "ogg-comment"};
  state.SetLabel(std::string(kNames[form]) + " picture " + std::to_string(pictureSize >> 20) +
                 " MiB");
}
BENCHMARK(BM_PeakMemoryWithBigPicture)
    ->ArgsProduct({{kMp3Id3v2, kWavId3Chunk, kOggComment}, {0, 1, 2}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
