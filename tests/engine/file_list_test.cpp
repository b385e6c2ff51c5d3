/*
 * Checks what the source list shows for a file: the texts of a row, the facts a probe reads, and
 * the message for files that did not load. The row texts come from entries filled by hand, so each
 * rule of formatting can be tried without a file. The probe tests write real Ogg files, run
 * ProbeFile on them and compare the entry with facts computed from the file or from a full decode.
 * The message is compared as whole text.
 */
#include "engine/file_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/product_addresses.h"
#include "formats/ogg_reader.h"
#include "support/audio_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

struct RowCase {
  const char* name;
  AudioFormat format;
  // For Ogg and WAV channelInfo is a number of channels, for MP3 a channel mode, so the value 2
  // reads "Stereo" for one and "Dual Channel" for the other.
  std::uint32_t channelInfo, sampleRate;
  std::int32_t bitRate;
  std::uint32_t totalSamples;
  RowTexts expected;  // name is always "song.x"
};

TEST(FileListTest, RowTexts) {
  // Lengths are whole seconds, cut and not rounded: 47999 samples at 48000 Hz show 00:00. Minutes
  // grow past two digits: 4294967295 samples at 1 Hz are 71582788 minutes and 15 seconds.
  const RowCase cases[] = {
      {"ogg stereo", FMT_OGG, 2, 44100, 128, 44100 * 185, {"", "03:05", "128 kbps", "44100 Hz", "Stereo"}},
      {"6000 seconds keep all minute digits", FMT_WAV, 1, 8000, 128, 8000u * 6000,
       {"", "100:00", "128 kbps", "8000 Hz", "Mono"}},
      {"shorter than a second", FMT_OGG, 1, 48000, 0, 47999, {"", "00:00", "0 kbps", "48000 Hz", "Mono"}},
      {"rate 0 counts as 1", FMT_OGG, 2, 0, 96, 125, {"", "02:05", "96 kbps", "1 Hz", "Stereo"}},
      {"many channels", FMT_OGG, 6, 48000, 320, 0, {"", "00:00", "320 kbps", "48000 Hz", "6"}},
      {"no channels", FMT_WAV, 0, 11025, 176, 11025, {"", "00:01", "176 kbps", "11025 Hz", "Mono"}},
      {"mp3 stereo", FMT_MP3, 0, 44100, 192, 44100 * 59, {"", "00:59", "192 kbps", "44100 Hz", "Stereo"}},
      {"mp3 joint", FMT_MP3, 1, 32000, 64, 32000 * 60, {"", "01:00", "64 kbps", "32000 Hz", "Joint Stereo"}},
      {"mp3 dual", FMT_MP3, 2, 22050, 32, 0, {"", "00:00", "32 kbps", "22050 Hz", "Dual Channel"}},
      {"mp3 mono", FMT_MP3, 3, 16000, 8, 0, {"", "00:00", "8 kbps", "16000 Hz", "Mono"}},
      {"mp3 unknown mode", FMT_MP3, 4, 16000, 8, 0, {"", "00:00", "8 kbps", "16000 Hz", ""}},
      {"largest length", FMT_WAV, 2, 1, -1, 0xFFFFFFFFu, {"", "71582788:15", "-1 kbps", "1 Hz", "Stereo"}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    SourceEntry entry;
    // The dot in the folder's name must not disturb the file name, which is what follows the last
    // slash.
    entry.m_path = "/music/a.b/song.x";
    entry.m_format = c.format;
    entry.m_channelInfo = c.channelInfo;
    entry.m_sampleRate = c.sampleRate;
    entry.m_bitRate = c.bitRate;
    entry.m_totalSamples = c.totalSamples;
    const RowTexts row = MakeRowTexts(entry);
    EXPECT_EQ(row.name, "song.x");
    EXPECT_EQ(row.length, c.expected.length);
    EXPECT_EQ(row.bitRate, c.expected.bitRate);
    EXPECT_EQ(row.frequency, c.expected.frequency);
    EXPECT_EQ(row.channels, c.expected.channels);
    // MakeRowTexts also changes the entry it is given: a rate of 0 is stored back as 1, so that
    // the length can be divided by it.
    EXPECT_EQ(entry.m_sampleRate, c.sampleRate == 0 ? 1u : c.sampleRate);
  }
}

class ProbeTest : public ::testing::Test {
 protected:
  // Without further arguments this makes half a second of stereo, 22050 frames at 44100 Hz.
  std::string MakeOgg(const std::string& name, std::optional<std::int32_t> nominal,
                      int channels = 2, long rate = 44100, std::size_t frames = 22050) {
    test::TestOggSpec spec;
    spec.channels = channels;
    spec.rate = rate;
    spec.frames = frames;
    // An empty optional is passed on as it is.
    spec.headerBitRateNominal = nominal;
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::WriteTestOgg(path, spec));
    return path;
  }
  test::TempDir dir;
};

TEST_F(ProbeTest, OggFactsFillTheEntry) {
  struct Case {
    // The choice goes by the header's raw value: 999 is stated and gives 0 kbps after truncation,
    // while 0 counts as not stated and gives the average.
    std::int32_t nominal, kbps;  // kbps -1: the file's average
  };
  // A stated nominal rate in kbps truncated toward zero; where the header
  // states none (-1 or 0), the audio's bytes × 8 / duration.
  for (const Case c : {Case{128000, 128}, Case{127999, 127}, Case{999, 0}, Case{-1, -1},
                       Case{0, -1}}) {
    SCOPED_TRACE(c.nominal);
    // 48000 frames at 32000 Hz last 1.5 seconds, the divisor used for the average below.
    const std::string path = MakeOgg("probe.ogg", c.nominal, 1, 32000, 48000);
    const std::string bytes = test::ReadFileBytes(path);
    const std::vector<std::string> pages = test::SplitOggPages(bytes);
    ASSERT_GT(pages.size(), 2u);
    // The first two pages hold the Vorbis headers and do not count as audio.
    const double audioBits = 8.0 * (bytes.size() - pages[0].size() - pages[1].size());
    // The average is rounded to the nearest kbps, unlike a stated rate, which is truncated.
    const std::int32_t kbps =
        c.kbps >= 0 ? c.kbps : static_cast<std::int32_t>(std::lround(audioBits / 1.5 / 1000));
    SourceEntry entry;
    // Stale values from an earlier use of the entry; a successful probe has to replace the format
    // and clear the target path.
    entry.m_targetPath = "/left/over.mp3";
    entry.m_format = FMT_MP3;
    std::string reason;
    ASSERT_TRUE(ProbeFile(path, entry, reason));
    EXPECT_EQ(entry.m_path, path);
    EXPECT_EQ(entry.m_format, FMT_OGG);
    EXPECT_EQ(entry.m_totalSamples, 48000u);
    EXPECT_EQ(entry.m_sampleRate, 32000u);
    EXPECT_EQ(entry.m_bitRate, kbps);
    if (c.kbps < 0) {
      // Makes sure the computed average is a real rate, so that the comparison above cannot pass
      // on a trivial value.
      EXPECT_GT(kbps, 8);
    }
    EXPECT_EQ(entry.m_channelInfo, 1u);
    EXPECT_TRUE(entry.m_targetPath.empty());
  }
}

// A chained file lists with its first link's facts and the duration of
// all its links, a link at half the rate lasting twice its samples.
TEST_F(ProbeTest, ChainedOggListsTheFirstLinksFactsAndTheWholeLength) {
  test::TestOggSpec first, second;
  first.channels = 2;
  first.rate = 44100;
  first.frames = 44100;
  second.channels = 1;
  second.rate = 22050;
  // 44100 samples at 22050 Hz, two seconds.
  second.frames = 2 * 22050;
  const std::string path = dir.File("chain.ogg");
  ASSERT_TRUE(test::WriteTestOggChain(path, {first, second}));
  SourceEntry entry;
  std::string reason;
  ASSERT_TRUE(ProbeFile(path, entry, reason)) << reason;
  EXPECT_EQ(entry.m_sampleRate, 44100u);
  EXPECT_EQ(entry.m_channelInfo, 2u);
  // One second plus two, counted at the first link's rate: 132300, not the 88200 samples the links
  // really hold.
  EXPECT_EQ(entry.m_totalSamples, 3u * 44100);
}

// The list shows the length a conversion decodes, also for a chain whose
// links share a serial number, and one followed by bytes that are no page.
TEST_F(ProbeTest, OggChainOfOneSerialListsWhatItDecodes) {
  test::TestOggSpec spec;
  spec.channels = 1;
  spec.rate = 22050;
  spec.frames = 2 * 22050;
  std::string link;
  // Encoded once and written twice below, so both links carry the same serial number, 77.
  ASSERT_TRUE(test::EncodeTestOgg(spec, 77, link));
  // The second tail is 128 bytes beginning with TAG, the form of an ID3v1 tag; it must not change
  // the length.
  for (const std::string& tail : {std::string(), std::string("TAG") + std::string(125, 'x')}) {
    SCOPED_TRACE(tail.size());
    const std::string path = dir.File("same_serial.ogg");
    ASSERT_TRUE(test::WriteFileBytes(path, link + link + tail));
    SourceEntry entry;
    std::string reason;
    ASSERT_TRUE(ProbeFile(path, entry, reason)) << reason;
    // Both links have the same rate, so their samples simply add up to 88200.
    EXPECT_EQ(entry.m_totalSamples, 2 * spec.frames);

    COggReader reader;
    ASSERT_TRUE(reader.Open(path));
    // Room for the largest block ReadBlock can hand over; one buffer is enough because the file is
    // mono.
    std::vector<std::int16_t> buffer(COggReader::kMaxBlock);
    std::int16_t* const channels[] = {buffer.data()};
    std::uint64_t decoded = 0;
    // Stops at the first status other than data, be it the end or an error; an early error would
    // show as a count that is too small.
    for (std::uint32_t count = 0; reader.ReadBlock(channels, count) == ReadStatus::kData;)
      decoded += count;
    EXPECT_EQ(decoded, entry.m_totalSamples);
  }
}

TEST_F(ProbeTest, ExtensionChoosesTheReaderIgnoringCase) {
  // 96 kbps is a rate the checks below can recognise, which proves that the header was really
  // read.
  const std::string ogg = test::ReadFileBytes(MakeOgg("x.ogg", 96000));
  for (const char* name : {"UPPER.OGG", "Mixed.OgG", "two.dots.ogg"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(test::WriteFileBytes(dir.File(name), ogg));
    SourceEntry entry;
    std::string reason;
    EXPECT_TRUE(ProbeFile(dir.File(name), entry, reason));
    EXPECT_EQ(entry.m_bitRate, 96);
  }
  // Ogg Vorbis content under a name no reader claims, and a name whose only
  // dot is in a folder name, are refused and leave the entry alone.
  ASSERT_TRUE(test::WriteFileBytes(dir.File("tune.txt"), ogg));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("tune"), ogg));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("tune.ogg.bak"), ogg));
  // The first three hold good Ogg data and fail by name alone; the last has a good name and no
  // file.
  for (const char* name : {"tune.txt", "tune", "tune.ogg.bak", "missing.ogg"}) {
    SCOPED_TRACE(name);
    SourceEntry entry;
    entry.m_path = "unchanged";
    std::string reason;
    EXPECT_FALSE(ProbeFile(dir.File(name), entry, reason));
    EXPECT_FALSE(reason.empty());
    // A failed probe must leave the entry as it was, so a caller can go on using it.
    EXPECT_EQ(entry.m_path, "unchanged");
  }
}

std::vector<std::string> Paths(int n) {
  std::vector<std::string> paths;
  // Counts from 1, so the tenth path ends in file10.ogg.
  for (int i = 1; i <= n; ++i) paths.push_back("/in/file" + std::to_string(i) + ".ogg");
  return paths;
}

TEST(FailureSummaryTest, NamesTenPathsThenMore) {
  const std::string head = "Failed to load the following files.\n\n";
  const std::string tail = "\nTo get help, please contact <help@example.org>.";
  std::string ten;
  for (const std::string& p : Paths(10)) ten += p + "\n";

  // With nothing to report there is no message at all, not a heading without paths.
  EXPECT_EQ(FailureSummary({}, "help@example.org"), "");
  EXPECT_EQ(FailureSummary(Paths(1), "help@example.org"), head + "/in/file1.ogg\n" + tail);
  // Ten paths are still listed in full, without the line for more files.
  EXPECT_EQ(FailureSummary(Paths(10), "help@example.org"), head + ten + tail);
  // From the eleventh path on the text stays the same, whether one or fifteen are left out.
  const std::string more = head + ten + "<more files>...\n" + tail;
  EXPECT_EQ(FailureSummary(Paths(11), "help@example.org"), more);
  EXPECT_EQ(FailureSummary(Paths(25), "help@example.org"), more);
  // The address must appear between angle brackets and be followed by the full stop.
  EXPECT_NE(FailureSummary(Paths(1), kSupportAddress).find(std::string("<") + kSupportAddress + ">."),
            std::string::npos);
}

}  // namespace
}  // namespace tarnwick
