/*
 * Builds a tree once per file count: one short sample of each kind is made in a scratch folder,
 * read back and then written repeatedly under numbered names. A marker file, written last, tells
 * later calls that the tree is complete.
 */
#include "support/listing_tree.h"

#include <filesystem>

#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/temp_dir.h"

namespace tarnwick::test {

std::string ListingTree(int files) {
  const std::string root = "/tmp/tarnwick-listing-" + std::to_string(files);
  const std::string done = root + "/.complete";
  if (std::filesystem::exists(done)) return root;
  // A root without the marker is left from an interrupted build, so it is cleared and built again.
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
    // The first hundred indices visit each folder once; file 107 finds d7 already there.
    if (i < 100) std::filesystem::create_directories(folder);
    const int kind = i % 4;  // a quarter of the files are not audio
    WriteFileBytes(folder + "/f" + std::to_string(i) + extensions[kind], samples[kind]);
  }
  WriteFileBytes(done, "");
  return root;
}

}  // namespace tarnwick::test
