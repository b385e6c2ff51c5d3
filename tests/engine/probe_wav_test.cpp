#include "engine/probe_wav.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/types.h>
#include <unistd.h>

#include "engine/file_list.h"
#include "support/mp3_maker.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(TARNWICK_SOURCE_DIR) + "/tests/formats/fixtures/wav/" + name;
}

// Bit rate is what the data holds per second (frame bytes x rate; block bytes
// per block time), not the record's sample width; channel info is the
// record's channel count, also beyond two.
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
      {"gsm_mono.wav", 13, 1, 2400},      // record: 0 bits; 65 bytes per 320 samples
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

// Records whose sample width does not describe the stored data: the list
// shows the bytes the data holds per second and the length the conversion
// decodes.
TEST(ProbeWavTest, RecordsThatMisstateTheirDataListWhatItHolds) {
  using test::Chunk;
  using test::Le16;
  using test::Le32;
  const auto record = [](unsigned tag, unsigned channels, std::uint32_t rate, unsigned align,
                         unsigned bits, const std::string& extension = "") {
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                             Le16(align) + Le16(bits) + extension);
  };
  test::TestMp3Spec spec;
  spec.frames = 44100;
  spec.bitrate = 128;
  const std::string mpeg = test::EncodeTestMp3(spec);
  ASSERT_FALSE(mpeg.empty());

  struct Case {
    const char* name;
    std::string wav;
    std::int32_t bitRate;
    std::uint64_t totalSamples;
  };
  const Case cases[] = {
      // A mu-law record claiming 16 bits holds one byte a sample.
      {"mu-law, 16 bits claimed", test::Riff(record(7, 1, 8000, 2, 16) +
                                             Chunk("data", std::string(44000, '\x7F'))),
       64, 44000},
      // 12 valid bits take two bytes each.
      {"PCM 12-bit", test::Riff(record(1, 2, 8000, 4, 12) + Chunk("data", std::string(8000, 0))),
       2 * 16 * 8, 2000},
      // MPEG data: the stream's own rate, whatever the record's width says.
      {"MPEG in WAV", test::Riff(record(0x55, 2, 44100, 1, 16, Le16(12) + std::string(12, 0)) +
                                 Chunk("data", mpeg)),
       128, 0},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("x.wav");
    ASSERT_TRUE(test::WriteFileBytes(path, c.wav));
    SourceEntry entry;
    std::string reason;
    ASSERT_TRUE(ProbeWavFile(path, entry, reason)) << reason;
    EXPECT_EQ(entry.m_bitRate, c.bitRate);
    if (c.totalSamples != 0) {
      EXPECT_EQ(entry.m_totalSamples, c.totalSamples);
    }
  }
}

// An RF64 file beyond 2^32 samples (its data size in the ds64 chunk, the
// file sparse) lists its whole length.
TEST(ProbeWavTest, Rf64LengthBeyondThirtyTwoBits) {
  using test::Chunk;
  using test::Le16;
  using test::Le32;
  using test::Le64;
  constexpr std::uint64_t kSamples = 4'400'000'000ull;  // 8-bit mono: one byte each
  const std::string head =
      "RF64" + Le32(0xFFFFFFFFu) + "WAVE" +
      Chunk("ds64", Le64(kSamples + 100) + Le64(kSamples) + Le64(kSamples) + Le32(0)) +
      Chunk("fmt ", Le16(1) + Le16(1) + Le32(44100) + Le32(44100) + Le16(1) + Le16(8)) +
      "data" + Le32(0xFFFFFFFFu);
  test::TempDir dir;
  const std::string path = dir.File("long.wav");
  ASSERT_TRUE(test::WriteFileBytes(path, head));
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(head.size() + kSamples)), 0);

  SourceEntry entry;
  std::string reason;
  ASSERT_TRUE(ProbeWavFile(path, entry, reason)) << reason;
  EXPECT_EQ(entry.m_totalSamples, kSamples);
  EXPECT_EQ(entry.m_bitRate, 8 * 44100 / 1000);
  EXPECT_EQ(MakeRowTexts(entry).length, "1662:53");  // 99,773 s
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
