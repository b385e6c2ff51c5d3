#include "engine/probe_wav.h"

#include <gtest/gtest.h>

#include <string>

#include "support/riff_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/formats/fixtures/wav/" + name;
}

// Bit rate is the record's channels x bits x rate / 1000 (the delivered width
// when the record gives 0 bits); channel info is the record's channel count,
// also beyond two.
TEST(ProbeWavTest, FactsFromTheFormatRecord) {
  struct Case {
    const char* file;
    std::int32_t bitRate;
    std::uint32_t channelInfo;
    std::uint32_t totalSamples;
  };
  const Case cases[] = {
      {"pcm_s16_stereo.wav", 2 * 16 * 8, 2, 1440},
      {"pcm_s24_6ch.wav", 6 * 24 * 8, 6, 1200},
      {"pcm_u8_stereo.wav", 2 * 8 * 8, 2, 1440},
      // The fact chunk's count, not the padded blocks' (5 x 505, 8 x 320).
      {"ima_mono.wav", 4 * 8, 1, 2400},   // record: 4 bits
      {"gsm_mono.wav", 16 * 8, 1, 2400},  // record: 0 bits, the delivered 16 count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SourceEntry entry;
    entry.m_targetPath = "stale";
    std::string reason;
    ASSERT_TRUE(ProbeWavFile(Fixture(c.file), entry, reason));
    EXPECT_EQ(entry.m_path, Fixture(c.file));
    EXPECT_EQ(entry.m_format, FMT_WAV);
    EXPECT_EQ(entry.m_sampleRate, 8000u);
    EXPECT_EQ(entry.m_bitRate, c.bitRate);
    EXPECT_EQ(entry.m_channelInfo, c.channelInfo);
    EXPECT_EQ(entry.m_totalSamples, c.totalSamples);
    EXPECT_TRUE(entry.m_targetPath.empty());
  }
}

// An extensible record is listed with its own facts.
TEST(ProbeWavTest, ExtensibleRecordShowsItsFacts) {
  using test::Le16;
  using test::Le32;
  const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  const std::string fmt = Le16(0xFFFE) + Le16(6) + Le32(96000) + Le32(96000 * 18) + Le16(18) +
                          Le16(24) + Le16(22) + Le16(24) + Le32(0x3F) + Le16(1) + guidTail;
  const std::string wav =
      test::Riff(test::Chunk("fmt ", fmt) + test::Chunk("data", std::string(100 * 18, '\0')));
  test::TempDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir.File("x.wav"), wav));
  SourceEntry entry;
  std::string reason;
  ASSERT_TRUE(ProbeWavFile(dir.File("x.wav"), entry, reason)) << reason;
  EXPECT_EQ(entry.m_sampleRate, 96000u);
  EXPECT_EQ(entry.m_channelInfo, 6u);
  EXPECT_EQ(entry.m_totalSamples, 100u);
  EXPECT_EQ(entry.m_bitRate, 6 * 24 * 96);
}

TEST(ProbeWavTest, UnreadableFileLeavesTheEntryAlone) {
  test::TempDir dir;
  const std::string path = dir.File("not.wav");
  ASSERT_TRUE(test::WriteFileBytes(path, "RIFF\x04\0\0\0AVI "));
  SourceEntry entry;
  entry.m_path = "kept";
  entry.m_sampleRate = 44100;
  std::string reason;
  EXPECT_FALSE(ProbeWavFile(path, entry, reason));
  EXPECT_EQ(reason, "not a RIFF WAVE file");
  EXPECT_FALSE(ProbeWavFile(dir.File("missing.wav"), entry, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(entry.m_path, "kept");
  EXPECT_EQ(entry.m_sampleRate, 44100u);
}

// The widest record a source may have (8 channels of 32 bits at the highest
// admitted rate) gives its true bit rate.
TEST(ProbeWavTest, BitRateOfTheWidestRecord) {
  test::TempDir dir;
  const std::string path = dir.File("big.wav");
  auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  // 8 channels x 32 bits x 768,000 Hz = 196,608,000 bits per second.
  const std::string fmt = le16(1) + le16(8) + le32(768000) + le32(0) + le16(32) + le16(32);
  const std::string body =
      "WAVEfmt " + le32(16) + fmt + "data" + le32(64) + std::string(64, '\0');
  ASSERT_TRUE(test::WriteFileBytes(path, "RIFF" + le32(body.size()) + body));
  SourceEntry entry;
  std::string reason;
  ASSERT_TRUE(ProbeWavFile(path, entry, reason));
  EXPECT_EQ(entry.m_bitRate, static_cast<std::int32_t>(196608000 / 1000));
  EXPECT_EQ(entry.m_totalSamples, 2u);
}

}  // namespace
}  // namespace tarnwick
