// The FLAC reader on files made by libFLAC itself: samples at the stream's
// own depth, the channel layout, the tag with its pictures, and damaged
// files, which end in kError with their reason rather than in a short kEnd.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/flac_reader.h"
#include "support/flac_maker.h"
#include "support/riff_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;
using P = ChannelPosition;

// Everything the reader delivers, each sample shifted back to the stream's
// depth, and how the stream ended.
struct ReadBack {
  std::vector<std::int32_t> samples;  // interleaved
  ReadStatus last = ReadStatus::kData;
  std::string error;
  bool blocksFit = true;  // no block above kMaxBlock
};

// Needs a reader whose OpenSource has succeeded, because the channel count and sample format come
// from Facts(). It calls Read until the status is no longer kData, so the result describes one
// complete pass to kEnd or kError.
ReadBack ReadAll(CFlacReader& reader) {
  ReadBack r;
  const StreamFacts& f = reader.Facts();
  const int channels = f.bufferChannels;
  // Each cell is 32 bits wide, so the same storage serves both formats: a 16-bit stream simply
  // fills half of it. The buffers hold raw pointers into these vectors, which must therefore not
  // be resized during the loop.
  std::vector<std::vector<std::int32_t>> storage(channels,
                                                 std::vector<std::int32_t>(AudioReader::kMaxBlock));
  std::vector<void*> buffers;
  for (auto& b : storage) buffers.push_back(b.data());
  const bool narrow = f.sample.type == SampleType::kS16;
  // The reader hands samples over in the top bits of their container. A 12-bit stream comes in
  // 16-bit cells and needs 16 - 12 = 4, a 20-bit one in 32-bit cells needs 32 - 20 = 12, and full
  // 16 or 32 bits need 0.
  const int shift = (narrow ? 16 : 32) - f.sample.validBits;
  // The bound keeps a reader that never leaves kData from hanging the test. In that case last
  // stays kData and the caller's check of the final status fails.
  for (int guard = 0; guard < 1000000; ++guard) {
    std::uint32_t n = 0;
    r.last = reader.Read(buffers.data(), n);
    // One block that is too large leaves this false for the rest of the pass.
    r.blocksFit &= n <= AudioReader::kMaxBlock;
    for (std::uint32_t i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) {
        const std::int32_t v = narrow ? static_cast<const std::int16_t*>(buffers[c])[i]
                                      : static_cast<const std::int32_t*>(buffers[c])[i];
        // The right shift of a signed value keeps its sign, so negative samples come back at the
        // stream's depth as well.
        r.samples.push_back(v >> shift);
      }
    }
    // Tested only after the copy, so frames delivered together with kEnd or kError are still
    // counted.
    if (r.last != ReadStatus::kData) break;
  }
  r.error = reader.ReadError();
  return r;
}

struct DepthCase {
  int bits;
  int channels;
  long rate;
};
// GoogleTest finds this by argument type and uses it to describe a failing parameter in words.
void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.bits << " bits, " << c.channels << " channels";
}

class FlacReaderDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(FlacReaderDepth, DeliversEverySampleAtItsOwnDepth) {
  const DepthCase& c = GetParam();
  TempDir dir;
  TestFlacSpec spec;
  spec.bits = c.bits;
  spec.channels = c.channels;
  spec.rate = c.rate;
  spec.frames = 10007;  // several frames and a short last one
  // Kept in the spec because it is both what the encoder is given and what the decoded result is
  // compared with at the end.
  spec.samples = MakeFlacSamples(c.channels, c.rate, spec.frames, c.bits);
  ASSERT_TRUE(WriteTestFlac(dir.File("in.flac"), spec));

  CFlacReader reader;
  const Status opened = reader.OpenSource(dir.File("in.flac"));
  ASSERT_TRUE(opened) << opened.Reason();
  const StreamFacts& f = reader.Facts();
  EXPECT_EQ(f.rate, c.rate);
  EXPECT_EQ(f.layout.Channels(), c.channels);
  EXPECT_EQ(f.bufferChannels, c.channels);
  // Up to 16 bits the samples use the 16-bit container, above that the 32-bit one. validBits still
  // states the real depth, so 12 bits is kS16 with 12 valid bits.
  EXPECT_EQ(f.sample.type, c.bits <= 16 ? SampleType::kS16 : SampleType::kS32);
  EXPECT_EQ(f.sample.validBits, c.bits);
  EXPECT_EQ(f.length, spec.frames);
  EXPECT_EQ(reader.Info().bitsPerSample, c.bits);
  EXPECT_TRUE(reader.Info().md5Set);

  const ReadBack r = ReadAll(reader);
  EXPECT_EQ(r.last, ReadStatus::kEnd) << r.error;
  EXPECT_TRUE(r.blocksFit);
  // Comparing whole vectors also catches a missing tail, extra frames and swapped channels.
  EXPECT_EQ(r.samples, spec.samples);
}

// The depths lie on both sides of the 16-bit limit. 8, 12, 20 and 24 bits leave unused low bits in
// their container, while 16 and 32 fill it.
INSTANTIATE_TEST_SUITE_P(Depths, FlacReaderDepth,
                         ::testing::Values(DepthCase{8, 1, 8000}, DepthCase{12, 2, 22050},
                                           DepthCase{16, 1, 44100}, DepthCase{16, 2, 44100},
                                           DepthCase{16, 8, 48000}, DepthCase{20, 2, 96000},
                                           DepthCase{24, 2, 96000}, DepthCase{24, 6, 48000},
                                           DepthCase{32, 2, 44100}));

TEST(FlacReaderTest, LayoutFromTheChannelMaskElseFlacsOwnOrder) {
  struct Case {
    const char* name;
    int channels;
    const char* mask;  // the comment's value, or null
    std::vector<P> expected;
  };
  // A mask sets one bit per speaker: 0x003F has the six lowest, 0x060F the four front ones plus
  // side left and right, and decimal 263 is 0x107, three fronts and back centre. 0x3 names two
  // speakers for four channels, so it is ignored like the unreadable 0xZZ, and the default order
  // applies.
  const Case cases[] = {
      {"seven by default", 7, nullptr,
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackCentre,
        P::kSideLeft, P::kSideRight}},
      {"six by default, as flac and FFmpeg read them", 6, nullptr,
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kSideLeft,
        P::kSideRight}},
      {"five by default", 5, nullptr,
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kSideLeft, P::kSideRight}},
      {"six with back channels", 6, "0x003F",
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kBackLeft,
        P::kBackRight}},
      {"six with side channels", 6, "0x060F",
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kLowFrequency, P::kSideLeft,
        P::kSideRight}},
      {"four, decimal mask", 4, "263",
       {P::kFrontLeft, P::kFrontRight, P::kFrontCentre, P::kBackCentre}},
      {"a mask of the wrong count", 4, "0x3",
       {P::kFrontLeft, P::kFrontRight, P::kBackLeft, P::kBackRight}},
      {"not a number", 2, "0xZZ", {P::kFrontLeft, P::kFrontRight}},
      {"mono", 1, nullptr, {P::kFrontCentre}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFlacSpec spec;
    spec.channels = c.channels;
    spec.frames = 100;
    spec.comments = {"TITLE=Layout"};
    if (c.mask) spec.comments.push_back(std::string("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + c.mask);
    ASSERT_TRUE(WriteTestFlac(dir.File("in.flac"), spec));
    CFlacReader reader;
    ASSERT_TRUE(reader.OpenSource(dir.File("in.flac")));
    // The order of the positions matters too, since it says which speaker each buffer belongs to.
    EXPECT_EQ(reader.Facts().layout.positions, c.expected);
    // The mask describes the audio: it is no field of the tag.
    const SourceTag tag = reader.ReadTag();
    ASSERT_TRUE(tag.whole);
    // One field, TITLE, is expected both with and without a mask in the file.
    EXPECT_EQ(tag.whole->Fields().size(), 1u);
    EXPECT_EQ(tag.whole->First("TITLE"), "Layout");
  }
}

TEST(FlacReaderTest, TagHoldsEveryCommentAndPrefersTheFrontCover) {
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 1000;
  // ARTIST and artist must end up under one key, as keys ignore case. In the ALBUM value 0xC3
  // opens a two-byte UTF-8 sequence, but 0x28 cannot continue it.
  spec.comments = {"TITLE=Tïtle 坂本龍一", "ARTIST=First", "artist=Second", "TRACKNUMBER=3",
                   "TRACKTOTAL=12", "COMPOSER=Party 🎉", "NOEQUALSIGN", "ALBUM=\xC3\x28"};
  const TagPicture back = MakePicture(2000, 4, 'b');
  // Placed between the two others, so that taking simply the first or the last picture would fail
  // the checks below.
  const TagPicture front = MakePicture(70000, kFrontCover, 'f');
  const TagPicture later = MakePicture(3000, 6, 'm');
  spec.pictures = {back, front, later};
  ASSERT_TRUE(WriteTestFlac(dir.File("in.flac"), spec));

  CFlacReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("in.flac")));
  const SourceTag tag = reader.ReadTag();
  ASSERT_TRUE(tag.whole);
  const TagSet& set = *tag.whole;
  EXPECT_EQ(set.First("TITLE"), "Tïtle 坂本龍一");
  ASSERT_TRUE(set.Find("ARTIST"));
  EXPECT_EQ(set.Find("ARTIST")->values, (std::vector<std::string>{"First", "Second"}));
  EXPECT_EQ(set.First("TRACKTOTAL"), "12");
  EXPECT_EQ(set.First("COMPOSER"), "Party 🎉");
  EXPECT_FALSE(set.Has("ALBUM")) << "a text that is not UTF-8 is left out";
  ASSERT_TRUE(set.Picture());
  EXPECT_EQ(set.Picture()->type, kFrontCover);
  EXPECT_EQ(set.Picture()->data, front.data);
  EXPECT_EQ(set.Picture()->mime, front.mime);
  EXPECT_EQ(set.Picture()->description, front.description);
  // The seven texts as an Ogg file's: the last value of each key.
  ASSERT_TRUE(tag.seven);
  EXPECT_EQ(tag.seven->title, "Tïtle 坂本龍一");
  EXPECT_EQ(tag.seven->artist, "Second");
  EXPECT_EQ(tag.seven->track, "3");
  EXPECT_FALSE(tag.id3v1);
}

// How a damaged or unusual file reads: every sample and kEnd, or kError
// with a reason naming the fault and never a short kEnd.
struct DamageCase {
  // Also becomes the suffix of the test's name, so it must be unique and consist of letters,
  // digits or underscores.
  const char* name;
  // A plain function pointer: the helpers below fit it, and so does a lambda without captures.
  std::string (*damage)(const std::string& file);
  const char* reason;  // a part of the reason; null: the file reads whole
  // Passed to the encoder's spec. False gives a stream without a signature, so only the frames
  // themselves and the stated length can reveal damage.
  bool md5 = true;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Flips a single bit halfway through the audio. The header stays intact, so opening succeeds and
// the fault shows only when that frame's checksum is tested.
std::string FlipInTheAudio(const std::string& b) {
  std::string out = b;
  const std::size_t audio = FlacAudioOffset(b);
  out[audio + (b.size() - audio) / 2] ^= 0x10;
  return out;
}
// Keeps the whole header and two thirds of the audio: with audio from byte 100 to 400, the first
// 300 bytes remain.
std::string CutInTheAudio(const std::string& b) {
  const std::size_t audio = FlacAudioOffset(b);
  return b.substr(0, audio + (b.size() - audio) * 2 / 3);
}
// STREAMINFO: the MD5 signature at bytes 26..41, the 36-bit length in the
// low nibble of byte 21 and bytes 22..25.
std::string WrongSignature(const std::string& b) {
  std::string out = b;
  out[30] ^= 0x01;
  return out;
}
std::string LongerThanItHolds(const std::string& b) {
  std::string out = b;
  std::uint32_t low = 0;
  // The length is stored high byte first. The cast to unsigned char is needed where char is
  // signed, or a byte of 0x80 and above would set all the higher bits.
  for (int i = 22; i < 26; ++i) low = low << 8 | static_cast<unsigned char>(out[i]);
  low += 5000;
  // Writes back from the lowest byte. For the 30000 frames used below, 0x7530 becomes 35000,
  // 0x88B8, so bytes 24 and 25 change to 88 and B8.
  for (int i = 25; i >= 22; --i, low >>= 8) out[i] = static_cast<char>(low & 0xFF);
  return out;
}
std::string WithoutLength(const std::string& b) {
  std::string out = b;
  // Only the low nibble belongs to the length. The high one holds part of the bit depth and must
  // survive. A length of 0 means unknown in FLAC.
  out[21] = static_cast<char>(out[21] & 0xF0);
  for (int i = 22; i < 26; ++i) out[i] = 0;
  return out;
}
// 3 + 125 bytes make the 128 of an ID3v1 tag, placed after the last frame.
std::string TagAppended(const std::string& b) { return b + "TAG" + std::string(125, 'x'); }
std::string Id3v2Ahead(const std::string& b) {
  return RenderId3v2(3, {{"TIT2", "Ahead"}}) + b;
}
std::string Unchanged(const std::string& b) { return b; }

class FlacReaderDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(FlacReaderDamage, EndsWholeOrWithItsReason) {
  const DamageCase& c = GetParam();
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 30000;
  spec.md5 = c.md5;
  spec.samples = MakeFlacSamples(2, 44100, spec.frames, 16);
  const std::string file = MakeTestFlac(spec);
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(WriteFileBytes(dir.File("in.flac"), c.damage(file)));

  CFlacReader reader;
  const Status opened = reader.OpenSource(dir.File("in.flac"));
  // Even the damaged files must open, because their STREAMINFO is still readable. The fault has to
  // come out of Read.
  ASSERT_TRUE(opened) << opened.Reason();
  const ReadBack r = ReadAll(reader);
  if (!c.reason) {
    EXPECT_EQ(r.last, ReadStatus::kEnd) << r.error;
    EXPECT_EQ(r.samples, spec.samples);
    return;
  }
  EXPECT_EQ(r.last, ReadStatus::kError);
  EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
  // Reading on after the error gives nothing more.
  std::vector<std::int32_t> a(AudioReader::kMaxBlock), b(AudioReader::kMaxBlock);
  void* buffers[2] = {a.data(), b.data()};
  // Starts at a value other than 0, so the check below proves that Read itself sets the count when
  // it fails.
  std::uint32_t n = 7;
  EXPECT_EQ(reader.Read(buffers, n), ReadStatus::kError);
  EXPECT_EQ(n, 0u);
}

// In the cut file without length or signature there is nothing to compare a total with, so the
// broken-off frame alone must produce the error.
INSTANTIATE_TEST_SUITE_P(
    Files, FlacReaderDamage,
    ::testing::Values(
        DamageCase{"FlippedByteInAFrame", FlipInTheAudio, "FLAC"},
        DamageCase{"CutInAFrame", CutInTheAudio, "FLAC"},
        DamageCase{"WrongSignature", WrongSignature, "MD5 signature"},
        DamageCase{"LongerThanItHolds", LongerThanItHolds, "ends early"},
        DamageCase{"CutWithoutLengthOrSignature", [](const std::string& b) {
                     return CutInTheAudio(WithoutLength(b)); }, "FLAC", false},
        DamageCase{"WithoutLength", WithoutLength, nullptr},
        DamageCase{"WithoutSignature", Unchanged, nullptr, false},
        DamageCase{"TagAppended", TagAppended, nullptr},
        DamageCase{"Id3v2Ahead", Id3v2Ahead, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlacReaderTest, OpensOnlyFlacFiles) {
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 500;
  const std::string flac = MakeTestFlac(spec);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;
  };
  // 0x84 is a block header with the last-block flag and a type other than STREAMINFO, followed by
  // a three-byte length of 0. Cutting at 20 bytes leaves the marker, the block header and 12 of
  // STREAMINFO's 34 bytes.
  const Case cases[] = {
      {"empty", "", "not a FLAC file"},
      {"a WAV file", Riff(Chunk("fmt ", std::string(16, '\1'))), "not a FLAC file"},
      {"the marker alone", "fLaC", "damaged FLAC header"},
      {"the marker and no STREAMINFO", "fLaC" + std::string(1, '\x84') + Le32(0).substr(0, 3),
       "FLAC"},
      {"a cut STREAMINFO", flac.substr(0, 20), "FLAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(dir.File("x.flac"), c.bytes));
    CFlacReader reader;
    const Status s = reader.OpenSource(dir.File("x.flac"));
    EXPECT_FALSE(s);
    EXPECT_NE(s.Reason().find(c.reason), std::string::npos) << s.Reason();
  }
  CFlacReader reader;
  // A file that is not there is told apart by its code, not by its text as in the cases above.
  EXPECT_EQ(reader.OpenSource(dir.File("missing.flac")).code, Status::Code::CannotOpen);
}

TEST(FlacReaderTest, CountsTheFramesOfAStreamThatStatesNoLength) {
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 23456;
  ASSERT_TRUE(WriteFileBytes(dir.File("in.flac"), WithoutLength(MakeTestFlac(spec))));
  CFlacReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("in.flac")));
  // 0 stands for an unknown length here, not for an empty stream; CountFrames has to find the real
  // number.
  EXPECT_EQ(reader.Facts().length, 0u);
  EXPECT_EQ(reader.CountFrames(), 23456u);
}

// A last frame that runs past the length STREAMINFO states is cut there:
// the reader delivers what the header promises, as the list shows it.
TEST(FlacReaderTest, StopsAtTheStatedLengthInsideTheLastFrame) {
  TempDir dir;
  TestFlacSpec spec;
  spec.frames = 23456;
  std::string bytes = MakeTestFlac(spec);
  constexpr std::uint64_t kStated = 23000;  // inside the last frame
  bytes[21] = static_cast<char>((bytes[21] & 0xF0) | ((kStated >> 32) & 0x0F));
  // Stores 23000, 0x59D8, high byte first: the shifts 24, 16, 8 and 0 give 00, 00, 59 and D8. The
  // line above clears the top four bits, as 23000 needs none of them.
  for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<char>(kStated >> (24 - 8 * i));
  ASSERT_TRUE(WriteFileBytes(dir.File("in.flac"), bytes));
  CFlacReader reader;
  ASSERT_TRUE(reader.OpenSource(dir.File("in.flac")));
  EXPECT_EQ(reader.Facts().length, kStated);
  const ReadBack r = ReadAll(reader);
  // The signature in the header still covers all 23456 frames. A stream stopped at its stated
  // length must end in kEnd all the same.
  EXPECT_EQ(r.last, ReadStatus::kEnd) << r.error;
  const std::vector<std::int32_t> all = MakeFlacSamples(spec.channels, spec.rate, spec.frames, 16);
  // Must come before the comparison, which runs only over what was read: a result that is too
  // short would otherwise pass as a matching beginning.
  ASSERT_EQ(r.samples.size(), kStated * spec.channels);
  EXPECT_TRUE(std::equal(r.samples.begin(), r.samples.end(), all.begin()));
}

}  // namespace
}  // namespace tarnwick
