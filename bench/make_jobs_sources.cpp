// Writes the sources of bench/jobs_bench.sh into the folder given:
//   ogg/ eight 3-minute 44.1 kHz stereo Ogg Vorbis files (tone and noise)
//   mixed/ two WAV, two MP3 and two Ogg files of the same kind
// Each file has its own noise, so no two encode alike.
#include <cstdio>
#include <string>
#include <vector>

#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/temp_dir.h"

namespace {

using namespace tarnwick::test;

constexpr long kRate = 44100;
constexpr std::size_t kFrames = kRate * 180;

std::vector<std::int16_t> Music(std::uint32_t seed) {
  std::vector<std::int16_t> pcm = MakePcm(2, kRate, kFrames, Signal::kTone, 0.3);
  const std::vector<std::int16_t> noise = MakePcm(2, kRate, kFrames, Signal::kNoise, 0.1, seed);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(pcm[i] + noise[i]);
  return pcm;
}

bool Ogg(const std::string& path, std::uint32_t seed) {
  TestOggSpec spec;
  spec.channels = 2;
  spec.rate = kRate;
  spec.pcm = Music(seed);
  return WriteTestOgg(path, spec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = true;
  for (int i = 1; i <= 8; ++i) {
    ok = ok && Ogg(folder + "/ogg/song" + std::to_string(i) + ".ogg", 100 + i);
  }
  for (int i = 1; i <= 2; ++i) {
    const std::string n = std::to_string(i);
    ok = ok && WriteTestWav16(folder + "/mixed/wav" + n + ".wav", 2, kRate, Music(200 + i));
    TestMp3File mp3;
    mp3.audio.frames = kFrames;
    mp3.audio.toneHz = 440.0 * i;
    mp3.audio.bitrate = 192;
    ok = ok && WriteTestMp3(folder + "/mixed/mp3" + n + ".mp3", mp3);
    ok = ok && Ogg(folder + "/mixed/ogg" + n + ".ogg", 300 + i);
  }
  if (!ok) std::fprintf(stderr, "could not write the sources into %s\n", folder.c_str());
  return ok ? 0 : 1;
}
