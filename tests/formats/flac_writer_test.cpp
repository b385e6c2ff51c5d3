// The FLAC writer, read back with libFLAC itself: every sample at every
// depth and channel count, and the metadata ahead of the audio (comments,
// picture, seek table, padding, channel mask).
#include <cstdint>
#include <string>
#include <vector>

#include <FLAC/format.h>
#include <gtest/gtest.h>

#include "formats/flac_writer.h"
#include "support/flac_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Writes interleaved `samples` through the writer in blocks of `block`.
bool WriteSamples(CFlacWriter& writer, const std::vector<std::int32_t>& samples, int channels,
                  std::size_t block) {
  // Counts samples per channel. The division drops an incomplete last frame, and `channels` must
  // not be 0.
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  // The channel buffers are made once at full block size and never resized, so the pointers
  // collected below stay valid for the whole loop.
  std::vector<std::vector<std::int32_t>> planar(channels, std::vector<std::int32_t>(block));
  std::vector<const std::int32_t*> pointers;
  for (const auto& p : planar) pointers.push_back(p.data());
  for (std::size_t at = 0; at < frames; at += block) {
    // Only the last block may be shorter: 20011 frames in blocks of 1152 are 17 full blocks and
    // one of 427. Older samples remain in the buffers behind it, so `n`, not `block`, has to go to
    // the writer.
    const std::size_t n = std::min(block, frames - at);
    for (std::size_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) planar[c][i] = samples[(at + i) * channels + c];
    // Stops at the first refused block, leaving the reason in writer.Error() for the caller to
    // print.
    if (!writer.WriteBlock(pointers.data(), static_cast<std::uint32_t>(n))) return false;
  }
  return true;
}

struct WriterCase {
  int channels;
  int bits;
  int rate;
  int level;
  bool verify;
};
// GoogleTest finds this by its name and argument type and shows the text for a failing case, where
// it would otherwise dump the struct's bytes.
void PrintTo(const WriterCase& c, std::ostream* os) {
  *os << c.channels << " ch, " << c.bits << " bits, " << c.rate << " Hz, level " << c.level
      << (c.verify ? ", verified" : "");
}

class FlacWriterSamples : public ::testing::TestWithParam<WriterCase> {};

TEST_P(FlacWriterSamples, KeepEverySampleBitForBit) {
  const WriterCase& c = GetParam();
  TempDir dir;
  // Not a multiple of the 1152 passed to WriteSamples, so each case also ends on a short block.
  const std::size_t frames = 20011;
  const std::vector<std::int32_t> samples = MakeFlacSamples(c.channels, c.rate, frames, c.bits);
  FlacSettings s;
  s.channels = c.channels;
  s.bitsPerSample = c.bits;
  s.rate = c.rate;
  s.level = c.level;
  s.verify = c.verify;
  // Counted per channel, not over the interleaved values: with 6 channels `samples` holds 120066
  // values, but this stays 20011.
  s.expectedSamples = frames;
  CFlacWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("out.flac")));
  ASSERT_TRUE(writer.Configure(s)) << writer.Error();
  ASSERT_TRUE(writer.Start()) << writer.Error();
  ASSERT_TRUE(WriteSamples(writer, samples, c.channels, 1152)) << writer.Error();
  // Has to come before decoding: the file is complete only once Close has succeeded, and its
  // result is part of the test.
  ASSERT_TRUE(writer.Close()) << writer.Error();

  DecodedFlac d;
  ASSERT_TRUE(DecodeFlacFile(dir.File("out.flac"), d));
  EXPECT_TRUE(d.clean);
  // The MD5 in STREAMINFO covers the unencoded audio, so it can be filled in only after the last
  // sample.
  EXPECT_TRUE(d.md5Set);
  EXPECT_EQ(d.channels, c.channels);
  EXPECT_EQ(d.bits, c.bits);
  EXPECT_EQ(d.rate, c.rate);
  EXPECT_EQ(d.statedSamples, frames);
  EXPECT_EQ(d.samples, samples);
}

// Covers 1 to 8 channels, 8 to 24 bits and levels 0 to 8, with and without verification. 705600 Hz
// is more than a FLAC frame header can express, so the rate must come back from STREAMINFO.
INSTANTIATE_TEST_SUITE_P(Formats, FlacWriterSamples,
                         ::testing::Values(WriterCase{1, 16, 8000, 0, false},
                                           WriterCase{2, 16, 44100, 5, true},
                                           WriterCase{2, 24, 96000, 8, false},
                                           WriterCase{6, 24, 48000, 5, false},
                                           WriterCase{8, 8, 22050, 5, true},
                                           WriterCase{2, 20, 44100, 3, false},
                                           WriterCase{2, 16, 705600, 5, false}));

TEST(FlacWriterTest, PutsTheTagSeekTableAndPaddingBeforeTheAudio) {
  TempDir dir;
  constexpr int kRate = 8000;
  // 25 seconds are 200000 samples, which puts seek points at 0, 10 and 20 seconds, the last one
  // well before the end.
  constexpr std::size_t kFrames = 25 * kRate;
  FlacSettings s;
  s.channels = 1;
  s.rate = kRate;
  s.expectedSamples = kFrames;
  CFlacWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("out.flac")));
  ASSERT_TRUE(writer.Configure(s));
  // Empty texts, a track of 0 and a text that is not UTF-8 are left out.
  writer.SetComments(TagTexts{"Tïtle", "Artist", "", "2024", "Rock", "\xC3\x28", "0"});
  // Added comments follow those of SetComments in call order, and a second ARTIST joins the first
  // instead of replacing it.
  writer.AddComment("COMPOSER", "Party 🎉");
  writer.AddComment("ARTIST", "Second");
  // The first "=" ends the key in a Vorbis comment, so a key containing one could not be read
  // back.
  writer.AddComment("BAD=KEY", "left out");
  // Missing from the list expected below: a mask passed as an ordinary comment is dropped. The
  // settings' channelMask is what puts one in the file.
  writer.AddComment("WAVEFORMATEXTENSIBLE_CHANNEL_MASK", "0x0004");
  writer.AddComment("EMPTY", "");
  const TagPicture front = MakePicture(100000, kFrontCover, 'f');
  writer.SetPicture(front);
  // Comments and picture are set before this call because their blocks precede the audio.
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(WriteSamples(writer, MakeFlacSamples(1, kRate, kFrames, 16), 1, 1152));
  ASSERT_TRUE(writer.Close());

  DecodedFlac d;
  ASSERT_TRUE(DecodeFlacFile(dir.File("out.flac"), d));
  EXPECT_TRUE(d.clean);
  // Compares the whole list, so an extra, missing or moved block fails here.
  EXPECT_EQ(d.blockTypes,
            (std::vector<int>{FLAC__METADATA_TYPE_STREAMINFO, FLAC__METADATA_TYPE_SEEKTABLE,
                              FLAC__METADATA_TYPE_VORBIS_COMMENT, FLAC__METADATA_TYPE_PICTURE,
                              FLAC__METADATA_TYPE_PADDING}));
  EXPECT_EQ(d.comments, (std::vector<std::string>{"TITLE=Tïtle", "ARTIST=Artist", "DATE=2024",
                                                  "GENRE=Rock", "COMPOSER=Party 🎉",
                                                  "ARTIST=Second"}));
  ASSERT_EQ(d.pictures.size(), 1u);
  EXPECT_EQ(d.pictures[0].data, front.data);
  EXPECT_EQ(d.pictures[0].type, kFrontCover);
  EXPECT_EQ(d.pictures[0].mime, front.mime);
  EXPECT_EQ(d.pictures[0].description, front.description);
  EXPECT_EQ(d.paddingBytes, CFlacWriter::kPaddingBytes);
  // A point every 10 seconds, at the frame that holds that sample.
  const std::uint64_t block = d.maxBlocksize;
  // Guards the division by `block` below.
  ASSERT_GT(block, 0u);
  std::vector<std::uint64_t> points;
  // Dividing and multiplying again rounds down to the start of a frame. With blocks of 4096, for
  // example, 80000 becomes 19 * 4096 = 77824 and 160000 becomes 159744.
  for (std::uint64_t at = 0; at < kFrames; at += 10 * kRate) points.push_back(at / block * block);
  EXPECT_EQ(d.seekPoints, points);
}

TEST(FlacWriterTest, SeekPointsBeyondTheAudioAreLeftEmpty) {
  TempDir dir;
  FlacSettings s;
  s.channels = 1;
  s.rate = 8000;
  s.expectedSamples = 60 * 8000;  // expected a minute, given 15 seconds
  CFlacWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("out.flac")));
  ASSERT_TRUE(writer.Configure(s));
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(WriteSamples(writer, MakeFlacSamples(1, 8000, 15 * 8000, 16), 1, 1000));
  ASSERT_TRUE(writer.Close());
  DecodedFlac d;
  ASSERT_TRUE(DecodeFlacFile(dir.File("out.flac"), d));
  EXPECT_TRUE(d.clean);
  // Points every 10 seconds of the expected minute would run from 0 to 50 seconds, but 15 seconds
  // of audio reach only those at 0 and 10.
  ASSERT_EQ(d.seekPoints.size(), 2u);
  EXPECT_EQ(d.seekPoints[0], 0u);
  // An upper bound is enough: the point names the first sample of the frame holding sample 80000,
  // which depends on the block size.
  EXPECT_LE(d.seekPoints[1], 80000u);
}

TEST(FlacWriterTest, StatesTheChannelMaskOfALayoutOtherThanFlacsOwn) {
  TempDir dir;
  // 0 states no mask and must add no comment. 0x60F has six bits set, one for each channel.
  for (const std::uint32_t mask : {0u, 0x60Fu}) {
    FlacSettings s;
    s.channels = 6;
    s.channelMask = mask;
    CFlacWriter writer;
    ASSERT_TRUE(writer.Open(dir.File("out.flac")));
    ASSERT_TRUE(writer.Configure(s));
    writer.AddComment("TITLE", "Six");
    ASSERT_TRUE(writer.Start());
    ASSERT_TRUE(WriteSamples(writer, MakeFlacSamples(6, 44100, 3000, 16), 6, 1152));
    ASSERT_TRUE(writer.Close());
    DecodedFlac d;
    ASSERT_TRUE(DecodeFlacFile(dir.File("out.flac"), d));
    // The mask is written with four hex digits, as 0x060F, and stands ahead of TITLE although
    // TITLE was added by hand.
    const std::vector<std::string> expected =
        mask == 0 ? std::vector<std::string>{"TITLE=Six"}
                  : std::vector<std::string>{"WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0x060F",
                                             "TITLE=Six"};
    EXPECT_EQ(d.comments, expected);
  }
}

TEST(FlacWriterTest, RefusesWhatFlacCannotHold) {
  TempDir dir;
  const FlacSettings good;
  // Changes one field in a copy of the defaults, so a refusal can only be due to that field. The
  // defaults themselves are accepted, as the next test shows.
  const auto with = [&](auto change) {
    FlacSettings s = good;
    change(s);
    return s;
  };
  // 0 and 9 channels lie on either side of the valid 1 to 8, and level 9 is one above the highest
  // level written in the sample tests. A rate of 2000000 does not fit the 20 bits STREAMINFO has
  // for it.
  const FlacSettings refused[] = {
      with([](FlacSettings& s) { s.channels = 9; }),
      with([](FlacSettings& s) { s.channels = 0; }),
      with([](FlacSettings& s) { s.bitsPerSample = 3; }),
      with([](FlacSettings& s) { s.bitsPerSample = 32; }),
      with([](FlacSettings& s) { s.rate = 0; }),
      with([](FlacSettings& s) { s.rate = 2000000; }),
      with([](FlacSettings& s) { s.level = 9; }),
  };
  for (const FlacSettings& s : refused) {
    // A fresh writer for each case keeps one refusal's error out of the next.
    CFlacWriter writer;
    ASSERT_TRUE(writer.Open(dir.File("out.flac")));
    EXPECT_FALSE(writer.Configure(s));
    EXPECT_NE(writer.Error().find("the FLAC encoder refuses"), std::string::npos)
        << writer.Error();
    // Close must fail as well, so a caller that checks only its result still learns that no usable
    // file was made.
    EXPECT_FALSE(writer.Close());
  }
}

// A file system that takes no byte fails the file at Close at the latest.
TEST(FlacWriterTest, AWriteThatFailsFailsTheFile) {
  CFlacWriter writer;
  // This Linux device opens normally but fails each write with "no space left", so Open succeeds
  // and the error comes later.
  ASSERT_TRUE(writer.Open("/dev/full"));
  ASSERT_TRUE(writer.Configure(FlacSettings()));
  // Buffering decides whether Start, a block or Close meets the error first, so the results are
  // gathered in `ok` and not asserted one by one.
  bool ok = writer.Start();
  ok = ok && WriteSamples(writer, MakeFlacSamples(2, 44100, 44100, 16), 2, 1152);
  // Close stands on the left so that it runs even when `ok` is already false; the other way round,
  // && would skip it.
  ok = writer.Close() && ok;
  EXPECT_FALSE(ok);
  EXPECT_EQ(writer.Error(), "the target could not be written");
}

}  // namespace
}  // namespace tarnwick
