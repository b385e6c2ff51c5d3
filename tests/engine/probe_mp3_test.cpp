/*
 * Writes MP3 files of known content into a temporary folder and checks what ProbeMp3File puts into
 * a SourceEntry. The first test probes streams from the test encoder, the second probes files made
 * with CMp3Writer, then lists them through MakeRowTexts and decodes them with CMp3Reader, and the
 * third hands over paths that must be refused. Length gets the closest look, as it comes from the
 * Info frame where there is one and from the file size otherwise.
 */
#include "engine/probe_mp3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/file_list.h"
#include "formats/mp3_reader.h"
#include "formats/mp3_writer.h"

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
    bool countCleared;  // the Info frame states no frame count
  };
  // The channelInfo column is the mode number of the MPEG frame header, not a channel count: 0 for
  // stereo, 1 for joint stereo, 3 for mono.
  const Case cases[] = {
      {"joint stereo with Info header", 44100, 128, 2, Mp3Mode::kJointStereo, true, 1, false},
      // At another rate than the row before: a different frame count.
      {"Info header without a frame count", 32000, 128, 2, Mp3Mode::kJointStereo, true, 1, true},
      {"stereo, length from the size", 48000, 192, 2, Mp3Mode::kStereo, false, 0, false},
      {"mono, length from the size", 22050, 64, 1, Mp3Mode::kMono, false, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestMp3File file;
    file.audio.sampleRate = c.rate;
    file.audio.bitrate = c.bitrate;
    file.audio.channels = c.channels;
    file.audio.mode = c.mode;
    file.audio.infoHeader = c.infoHeader;
    file.audio.frames = static_cast<std::size_t>(3 * c.rate + 1000);  // not whole seconds
    std::string bytes = test::MakeTestMp3(file);
    // This row still expects the exact 3 * 32000 + 1000 = 97,000 samples, which no length in whole
    // seconds could match.
    if (c.countCleared) bytes = test::WithoutFrameCount(bytes, 0);
    ASSERT_FALSE(bytes.empty());
    const std::string path = dir.File("probe.mp3");
    ASSERT_TRUE(test::WriteFileBytes(path, bytes));

    SourceEntry entry;
    // A successful probe has to clear a leftover target path, which an entry that starts empty
    // could not show.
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
      // LAME's extension states the delay and padding: the encoder's input exactly.
      EXPECT_EQ(entry.m_totalSamples, file.audio.frames);
    } else {
      // Integer division drops the part second: 73,152 bytes at 192 kbps would be 585,216 /
      // 192,000 = 3.05 s, so 3 s or 144,000 samples, although 145,000 were encoded.
      const std::uint64_t seconds = bytes.size() * 8 / (c.bitrate * 1000ull);
      EXPECT_EQ(entry.m_totalSamples, seconds * c.rate);
    }
  }
}

// Our own targets list with the same facts with and without their Info
// frame, but for the length: with the frame it is the encoder's input
// exactly, without it whole seconds estimated from the size, which count the
// encoder's delay and padding (0.97 s listed as 00:01). With the frame they
// decode to exactly the samples written.
TEST(ProbeMp3Test, OurInfoFrameListsTheExactLength) {
  test::TempDir dir;
  struct Case {
    int rate, channels, kbps;
    std::uint32_t samples;
    const char* framedLength;
    const char* plainLength;
  };
  // The listed length drops the fraction too: 55,125 samples at 22,050 Hz are 2.5 s and show as
  // 00:02. Only in the last row do the two lengths fall on different sides of a whole second.
  const Case cases[] = {{44100, 2, 128, 44100 * 6, "00:06", "00:06"},
                        {22050, 1, 64, 55125, "00:02", "00:02"},
                        {48000, 2, 320, 48000, "00:01", "00:01"},
                        {32000, 1, 48, 31000, "00:00", "00:01"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    // In both arrays index 0 is the file without the Info frame and index 1 the one with it.
    RowTexts rows[2];
    std::uint64_t decoded[2] = {};
    for (int withFrame = 0; withFrame < 2; ++withFrame) {
      const std::string path = dir.File(withFrame ? "info.mp3" : "plain.mp3");
      CMp3Writer writer;
      ASSERT_TRUE(writer.Open(path));
      writer.SetWriteInfoFrame(withFrame == 1);
      writer.SetInSampleRate(c.rate);
      writer.SetOutSampleRate(c.rate);
      writer.SetChannels(c.channels);
      writer.SetBitRate(c.kbps);
      ASSERT_TRUE(writer.Start());
      std::vector<std::int16_t> tone(1152);
      for (std::uint32_t done = 0; done < c.samples;) {
        // The last block is cut to what remains: 264,600 samples are 229 blocks of 1152 and one of
        // 792.
        const std::uint32_t n = std::min<std::uint32_t>(1152, c.samples - done);
        // A sawtooth from -10000 to 9800 that repeats after 100 samples; counting from done keeps
        // it unbroken across blocks.
        for (std::uint32_t i = 0; i < n; ++i)
          tone[i] = static_cast<std::int16_t>(((done + i) % 100) * 200 - 10000);
        ASSERT_TRUE(writer.EncodeBlock(tone.data(), tone.data(), n));
        done += n;
      }
      ASSERT_TRUE(writer.Close());

      SourceEntry entry;
      std::string reason;
      ASSERT_TRUE(ProbeMp3File(path, entry, reason)) << reason;
      rows[withFrame] = MakeRowTexts(entry);
      CMp3Reader reader;
      ASSERT_TRUE(reader.Open(path));
      std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
      std::int16_t* const channels[2] = {left, right};
      // Any status but kData ends the loop, so with the Info frame an early stop shows as a count
      // below c.samples.
      std::uint32_t n = 0;
      while (reader.ReadBlock(channels, n) == ReadStatus::kData) decoded[withFrame] += n;
    }
    EXPECT_EQ(rows[1].length, c.framedLength);
    EXPECT_EQ(rows[0].length, c.plainLength);
    EXPECT_EQ(rows[1].bitRate, rows[0].bitRate);
    EXPECT_EQ(rows[1].frequency, rows[0].frequency);
    EXPECT_EQ(rows[1].channels, rows[0].channels);
    EXPECT_EQ(decoded[1], c.samples);
    // Without the frame: whole frames, the delay and padding included.
    EXPECT_EQ(decoded[0] % (c.rate >= 32000 ? 1152 : 576), 0u);
    EXPECT_GT(decoded[0], decoded[1]);
  }
}

TEST(ProbeMp3Test, RefusedFileLeavesTheEntry) {
  test::TempDir dir;
  const std::string path = dir.File("text.mp3");
  ASSERT_TRUE(test::WriteFileBytes(path, std::string(5000, 't')));
  SourceEntry entry;
  // Marker values that neither refused path could supply, so a partly filled entry would be
  // noticed.
  entry.m_path = "kept";
  entry.m_sampleRate = 7;
  std::string reason;
  EXPECT_FALSE(ProbeMp3File(path, entry, reason));
  EXPECT_EQ(reason, "no MPEG audio frame found");
  // The same reason string goes in again, so the new message must replace the earlier one.
  EXPECT_FALSE(ProbeMp3File(dir.File("missing.mp3"), entry, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(entry.m_path, "kept");
  EXPECT_EQ(entry.m_sampleRate, 7u);
}

}  // namespace
}  // namespace tarnwick
