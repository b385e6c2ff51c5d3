#include "formats/opus_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/opus_maker.h"
#include "support/temp_dir.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

using test::DecodedOpus;
using test::TestOpusSpec;

// Everything a reader delivered, channel by channel, and how it ended.
struct Delivered {
  std::vector<std::vector<float>> channels;
  std::vector<int> layoutChannels;  // BlockLayout's count per block
  ReadStatus last = ReadStatus::kData;
  std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

Delivered ReadAll(COpusReader& reader) {
  Delivered d;
  const int buffers = reader.Facts().bufferChannels;
  std::vector<std::vector<float>> blocks(static_cast<std::size_t>(buffers),
                                         std::vector<float>(AudioReader::kMaxBlock));
  std::vector<void*> pointers;
  for (auto& b : blocks) pointers.push_back(b.data());
  d.channels.resize(static_cast<std::size_t>(buffers));
  for (int call = 0; call < 1000000; ++call) {
    std::uint32_t n = 0;
    d.last = reader.Read(pointers.data(), n);
    EXPECT_LE(n, AudioReader::kMaxBlock);
    for (int k = 0; k < buffers; ++k)
      d.channels[k].insert(d.channels[k].end(), blocks[k].begin(), blocks[k].begin() + n);
    if (n > 0) d.layoutChannels.push_back(reader.BlockLayout().Channels());
    if (d.last != ReadStatus::kData) break;
  }
  return d;
}

// The length at 48 kHz of `frames` at `rate`: rounded up, so a decoder that
// resamples back (rounding down) gives `frames` again.
std::size_t At48k(std::size_t frames, long rate) {
  return (frames * 48000 + static_cast<std::size_t>(rate) - 1) / static_cast<std::size_t>(rate);
}

// ---- Lengths and samples -------------------------------------------------

struct LengthCase {
  long rate;
  int channels;
};

class OpusReaderLength : public ::testing::TestWithParam<LengthCase> {};

// Facts and decoded audio of files libopusenc made: 48 kHz, the channels in
// Vorbis order, the exact length (pre-skip and end trimming honoured), and
// the very samples libopusfile gives on its own.
TEST_P(OpusReaderLength, IsExactAndMatchesLibopusfile) {
  const LengthCase c = GetParam();
  test::TempDir dir;
  const std::string path = dir.File("tone.opus");
  TestOpusSpec spec;
  spec.rate = c.rate;
  spec.channels = c.channels;
  spec.frames = static_cast<std::size_t>(c.rate) * 3 / 4 + 17;
  ASSERT_TRUE(test::WriteTestOpus(path, spec));

  COpusReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  const StreamFacts& facts = reader.Facts();
  EXPECT_EQ(facts.rate, 48000);
  EXPECT_EQ(facts.layout.positions, VorbisLayout(c.channels).positions);
  EXPECT_EQ(facts.sample, (SampleFormat{SampleType::kF32, 32}));
  EXPECT_EQ(facts.length, At48k(spec.frames, c.rate));
  EXPECT_EQ(facts.blockSamples, facts.length);

  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kEnd);
  ASSERT_EQ(d.Frames(), facts.length);

  DecodedOpus reference;
  ASSERT_TRUE(test::DecodeOpusFile(path, reference));
  EXPECT_EQ(reference.pcmTotal, static_cast<std::int64_t>(facts.length));
  for (int k = 0; k < c.channels; ++k) EXPECT_EQ(d.channels[k], reference.Channel(k)) << k;
}

INSTANTIATE_TEST_SUITE_P(Rates, OpusReaderLength,
                         ::testing::Values(LengthCase{8000, 1}, LengthCase{22050, 2},
                                           LengthCase{44100, 2}, LengthCase{48000, 1},
                                           LengthCase{96000, 2}, LengthCase{44100, 6},
                                           LengthCase{48000, 8}));

// The header's output gain is applied: +6.02 dB doubles the level.
TEST(OpusReader, AppliesOutputGain) {
  test::TempDir dir;
  TestOpusSpec spec;
  spec.amplitude = 0.2;
  ASSERT_TRUE(test::WriteTestOpus(dir.File("plain.opus"), spec));
  spec.outputGainQ8 = 1541;  // 20 log10(2) dB in Q8
  ASSERT_TRUE(test::WriteTestOpus(dir.File("gain.opus"), spec));
  COpusReader plain, gained;
  ASSERT_TRUE(plain.OpenSource(dir.File("plain.opus")));
  ASSERT_TRUE(gained.OpenSource(dir.File("gain.opus")));
  const Delivered a = ReadAll(plain), b = ReadAll(gained);
  ASSERT_EQ(a.Frames(), b.Frames());
  double ea = 0, eb = 0;
  for (std::size_t i = 0; i < a.Frames(); ++i) {
    ea += a.channels[0][i] * a.channels[0][i];
    eb += b.channels[0][i] * b.channels[0][i];
  }
  EXPECT_NEAR(std::sqrt(eb / ea), 2.0, 0.01);
}

// A chained file: every link decoded, at its own channel count (a mono link
// in a stereo file repeats its channel), the length the sum of the links',
// the tag the first link's.
TEST(OpusReader, FollowsChainedLinks) {
  test::TempDir dir;
  const std::string path = dir.File("chain.opus");
  TestOpusSpec first, second, third;
  first.rate = 44100;
  first.frames = 30000;
  first.comments = {"TITLE=first"};
  second.channels = 1;
  second.frames = 20000;
  second.comments = {"TITLE=second"};
  third.channels = 6;
  third.frames = 10000;
  ASSERT_TRUE(test::WriteTestOpusChain(path, {first, second, third}));

  COpusReader reader;
  ASSERT_TRUE(reader.OpenSource(path));
  const std::size_t expected = At48k(30000, 44100) + 20000 + 10000;
  EXPECT_EQ(reader.Facts().length, expected);
  EXPECT_EQ(reader.Facts().layout.Channels(), 2);
  EXPECT_EQ(reader.Facts().bufferChannels, 6);
  EXPECT_EQ(reader.ReadTag().whole->First("TITLE"), "first");
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kEnd);
  EXPECT_EQ(d.Frames(), expected);
  EXPECT_EQ(d.layoutChannels.front(), 2);
  EXPECT_NE(std::find(d.layoutChannels.begin(), d.layoutChannels.end(), 1), d.layoutChannels.end());
  EXPECT_EQ(d.layoutChannels.back(), 6);
  // In the mono link, the second buffer repeats the first.
  const std::size_t inMono = At48k(30000, 44100) + 10000;
  EXPECT_EQ(d.channels[1][inMono], d.channels[0][inMono]);
  EXPECT_NE(d.channels[0][inMono], 0.0f);
}

// ---- Tags ----------------------------------------------------------------

TEST(OpusReader, ReadsEveryCommentAndThePicture) {
  TagPicture cover;
  cover.mime = "image/png";
  cover.description = "Vorderseite";
  cover.data = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x07');
  TestOpusSpec spec;
  spec.frames = 4800;
  spec.comments = {"TITLE=Ünïcødé ☃", "ARTIST=One", "ARTIST=Two", "MOOD=calm",
                   "METADATA_BLOCK_PICTURE=" + EncodeBase64(BuildPictureBlock(cover))};
  test::TempDir dir;
  ASSERT_TRUE(test::WriteTestOpus(dir.File("tags.opus"), spec));
  COpusReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("tags.opus")));
  const SourceTag tag = reader.ReadTag();
  ASSERT_TRUE(tag.whole);
  EXPECT_EQ(tag.whole->First("TITLE"), "Ünïcødé ☃");
  EXPECT_EQ(tag.whole->Find("ARTIST")->values, (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(tag.whole->First("MOOD"), "calm");
  ASSERT_TRUE(tag.whole->Picture());
  EXPECT_EQ(tag.whole->Picture()->data, cover.data);
  EXPECT_EQ(tag.whole->Picture()->description, "Vorderseite");
  ASSERT_TRUE(tag.seven);
  EXPECT_EQ(tag.seven->artist, "Two");  // the last value, as for Ogg Vorbis
}

// A comment header of 40 MiB, its picture over the cap: the picture is
// passed over, every other comment kept, and the audio decodes whole.
TEST(OpusReader, PassesOverAnOversizedPicture) {
  TagPicture huge;
  huge.mime = "image/jpeg";
  huge.data.assign(30u << 20, '\xEE');
  TestOpusSpec spec;
  spec.frames = 9600;
  spec.comments = {"TITLE=before", "METADATA_BLOCK_PICTURE=" + EncodeBase64(BuildPictureBlock(huge)),
                   "ALBUM=after"};
  huge.data.clear();
  test::TempDir dir;
  ASSERT_TRUE(test::WriteTestOpus(dir.File("huge.opus"), spec));
  spec.comments.clear();
  COpusReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("huge.opus")));
  const SourceTag tag = reader.ReadTag();
  EXPECT_EQ(tag.whole->First("TITLE"), "before");
  EXPECT_EQ(tag.whole->First("ALBUM"), "after");
  EXPECT_FALSE(tag.whole->Picture());
  EXPECT_FALSE(tag.whole->Has("METADATA_BLOCK_PICTURE"));
  EXPECT_EQ(ReadAll(reader).Frames(), 9600u);
}

// ---- Files refused and damaged streams -----------------------------------

// The bytes of a small Opus file as its pages.
std::vector<std::string> OpusPages(int channels = 1, std::size_t frames = 48000) {
  TestOpusSpec spec;
  spec.channels = channels;
  spec.frames = frames;
  std::string bytes;
  EXPECT_TRUE(test::EncodeTestOpus(spec, 77, bytes));
  return test::SplitOggPages(bytes);
}

std::string Join(const std::vector<std::string>& pages) {
  std::string all;
  for (const std::string& p : pages) all += p;
  return all;
}

std::string OpusTagsPacket(std::uint32_t count, const std::string& rest) {
  std::string packet = "OpusTags";
  packet += std::string("\x03\0\0\0abc", 7);
  for (int k = 0; k < 4; ++k) packet += static_cast<char>(count >> (8 * k));
  return packet + rest;
}

struct RefusedCase {
  const char* name;
  std::string (*bytes)();
  const char* reason;
};

std::string NotOgg() { return std::string(5000, 'x'); }
std::string Vorbis() {
  std::string bytes;
  test::TestOggSpec spec;
  spec.frames = 4410;
  EXPECT_TRUE(test::EncodeTestOgg(spec, 5, bytes));
  return bytes;
}
std::string Family255() {
  std::vector<std::string> pages = OpusPages();
  // OpusHead of one channel in family 255: one stream, none coupled, channel 0.
  std::string head = pages[0].substr(28, 19);
  head[18] = '\xFF';
  head += std::string("\x01\x00\x00", 3);
  pages[0] = test::MakeOggPage(77, 0, 0, true, false, head);
  return Join(pages);
}
std::string Multiplexed() {
  std::vector<std::string> opus = OpusPages();
  const std::vector<std::string> vorbis = test::SplitOggPages(Vorbis());
  std::vector<std::string> pages = {opus[0], vorbis[0]};
  pages.insert(pages.end(), opus.begin() + 1, opus.end());
  pages.insert(pages.end(), vorbis.begin() + 1, vorbis.end());
  return Join(pages);
}
std::string TwoToTheThirtyTwoComments() {
  std::vector<std::string> pages = OpusPages();
  pages[1] = test::MakeOggPage(77, 1, 0, false, false,
                               OpusTagsPacket(0xFFFFFFFFu, std::string("\x05\0\0\0A=bcd", 9)));
  return Join(pages);
}
std::string HeadCut() {
  std::vector<std::string> pages = OpusPages();
  pages[0] = test::MakeOggPage(77, 0, 0, true, false, pages[0].substr(28, 10));
  return Join(pages);
}
std::string TagsPageMissing() {
  std::vector<std::string> pages = OpusPages();
  pages.erase(pages.begin() + 1);
  return Join(pages);
}

class OpusReaderRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(OpusReaderRefuses, WithItsReason) {
  test::TempDir dir;
  const std::string path = dir.File("bad.opus");
  ASSERT_TRUE(test::WriteFileBytes(path, GetParam().bytes()));
  COpusReader reader;
  const Status opened = reader.OpenSource(path);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.Reason(), GetParam().reason);
  std::uint32_t n = 7;
  EXPECT_EQ(reader.Read(nullptr, n), ReadStatus::kEnd);
  EXPECT_EQ(n, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpusReaderRefuses,
    ::testing::Values(
        RefusedCase{"NotOgg", NotOgg, "not an Ogg Opus stream"},
        RefusedCase{"Vorbis", Vorbis, "an Ogg Vorbis stream, not Opus"},
        RefusedCase{"Family255", Family255,
                    "unsupported Opus channel mapping family 255 (0 and 1 are read)"},
        RefusedCase{"Multiplexed", Multiplexed, "an Opus stream multiplexed with another stream"},
        RefusedCase{"CommentCount", TwoToTheThirtyTwoComments, "damaged Opus header"},
        RefusedCase{"HeadCut", HeadCut, "damaged Opus header"},
        RefusedCase{"TagsMissing", TagsPageMissing, "damaged Opus header"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// A page lost in the middle (its checksum broken) fails the read: no short
// stream passes for a whole one.
TEST(OpusReader, FailsAtAHole) {
  std::vector<std::string> pages = OpusPages(2, 4 * 48000);
  ASSERT_GT(pages.size(), 4u);
  pages[3][pages[3].size() / 2] ^= 0x55;
  test::TempDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir.File("hole.opus"), Join(pages)));
  COpusReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("hole.opus")));
  const Delivered d = ReadAll(reader);
  EXPECT_EQ(d.last, ReadStatus::kError) << d.Frames() << " of " << reader.Facts().length;
  EXPECT_LT(d.Frames(), reader.Facts().length);
}

// A later link of family 255 stops the read where it begins.
TEST(OpusReader, FailsAtALinkItCannotRead) {
  std::string bytes = Join(OpusPages(2));
  std::vector<std::string> second = test::SplitOggPages(Family255());
  for (std::string& page : second) {
    page[14] = '\x78';  // another serial number
    test::FixOggChecksum(page);
  }
  bytes += Join(second);
  test::TempDir dir;
  ASSERT_TRUE(test::WriteFileBytes(dir.File("chain.opus"), bytes));
  COpusReader reader;
  const Status opened = reader.OpenSource(dir.File("chain.opus"));
  // The links are walked for the length, so the open finds it.
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.Reason(), "unsupported Opus channel mapping family 255 (0 and 1 are read)");
}

}  // namespace
}  // namespace tarnwick
