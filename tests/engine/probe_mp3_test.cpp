#include "engine/probe_mp3.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mp3_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::Mp3Mode;

TEST(ProbeMp3Test, FactsOfTheStream) {
  test::TempDir dir;
  struct Case {
    const char* name;
    int rate, bitrate, channels;
    Mp3Mode mode;
    bool infoHeader;
    std::uint32_t channelInfo;
  };
  const Case cases[] = {
      {"joint stereo with Info header", 44100, 128, 2, Mp3Mode::kJointStereo, true, 1},
      {"stereo, length from the size", 48000, 192, 2, Mp3Mode::kStereo, false, 0},
      {"mono, length from the size", 22050, 64, 1, Mp3Mode::kMono, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMp3File file;
    file.audio.sampleRate = c.rate;
    file.audio.bitrate = c.bitrate;
    file.audio.channels = c.channels;
    file.audio.mode = c.mode;
    file.audio.infoHeader = c.infoHeader;
    file.audio.frames = static_cast<std::size_t>(3 * c.rate);
    const std::string bytes = test::MakeTestMp3(file);
    const std::string path = dir.File("probe.mp3");
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));

    SourceEntry entry;
    entry.m_targetPath = "stale";
    std::string reason;
    ASSERT_TRUE(ProbeMp3File(path, entry, reason));
    EXPECT_EQ(entry.m_path, path);
    EXPECT_EQ(entry.m_targetPath, "");
    EXPECT_EQ(entry.m_format, FMT_MP3);
    EXPECT_EQ(entry.m_sampleRate, static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(entry.m_bitRate, c.bitrate);
    EXPECT_EQ(entry.m_channelInfo, c.channelInfo);
    if (c.infoHeader) {
      // Whole frames as the header counts them, the encoder's delay and padding included.
      EXPECT_EQ(entry.m_totalSamples % 1152, 0u);
      EXPECT_GE(entry.m_totalSamples, file.audio.frames);
      EXPECT_LE(entry.m_totalSamples, file.audio.frames + 3 * 1152);
    } else {
      const std::uint64_t seconds = bytes.size() * 8 / (c.bitrate * 1000ull);
      EXPECT_EQ(entry.m_totalSamples, seconds * c.rate);
    }
  }
}

TEST(ProbeMp3Test, RefusedFileLeavesTheEntry) {
  test::TempDir dir;
  const std::string path = dir.File("text.mp3");
  ASSERT_TRUE(test::WriteFileBytes(path, std::string(5000, 't')));
  SourceEntry entry;
  entry.m_path = "kept";
  entry.m_sampleRate = 7;
  std::string reason;
  EXPECT_FALSE(ProbeMp3File(path, entry, reason));
  EXPECT_EQ(reason, "no MPEG audio frame found");
  EXPECT_FALSE(ProbeMp3File(dir.File("missing.mp3"), entry, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(entry.m_path, "kept");
  EXPECT_EQ(entry.m_sampleRate, 7u);
}

}  // namespace
}  // namespace tarnwick
