// Writes the source of bench/ffmpeg_reader_bench.sh: a 3-minute 44.1 kHz
// stereo AAC file (tone and noise, 128 kbps) in M4A, made with FFmpeg's own
// encoder and muxer.
#include <cstdio>
#include <string>
#include <vector>

#include "support/audio_maker.h"
#include "support/av_maker.h"

int main(int argc, char** argv) {
  using namespace tarnwick::test;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.m4a\n", argv[0]);
    return 2;
  }
  constexpr int kRate = 44100;
  constexpr std::size_t kFrames = kRate * 180;
  const std::vector<std::int16_t> tone = MakePcm(2, kRate, kFrames, Signal::kTone, 0.3);
  const std::vector<std::int16_t> noise = MakePcm(2, kRate, kFrames, Signal::kNoise, 0.1, 9);
  AvTestSpec spec;
  spec.bitRate = 128000;
  for (std::size_t i = 0; i < tone.size(); ++i)
    spec.pcm.push_back((static_cast<std::int32_t>(tone[i]) + noise[i]) * 65536);
  std::string error;
  if (!WriteAvTestFile(argv[1], spec, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
