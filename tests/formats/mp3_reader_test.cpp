#include "formats/mp3_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "formats/mp3_frame_header.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::Mp3Mode;
using test::TempDir;
using test::TestMp3File;
using test::TestMp3Spec;

// The reader's buffers for a one- or two-channel stream.
std::array<std::int16_t*, 2> Pair(std::int16_t* left, std::int16_t* right) { return {left, right}; }

// Everything ReadBlock gave until the stream ended or failed.
struct Decoded {
  std::vector<std::int16_t> left, right;
  bool atEnd = false;   // ended with count 0, at-end set and true
  bool failed = false;  // a call returned false
  std::uint32_t largestBlock = 0;
};

// Reads to the end; a stream that never ends is reported as a failure of the
// test instead of hanging it.
Decoded DecodeAll(CMp3Reader& reader, std::size_t maxBlocks = 200000) {
  Decoded out;
  std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
  for (std::size_t block = 0; block < maxBlocks; ++block) {
    std::uint32_t count = 0;
    const ReadStatus status = reader.ReadBlock(Pair(left, right).data(), count);
    const bool atEnd = status == ReadStatus::kEnd;
    if (status == ReadStatus::kError) {
      EXPECT_EQ(count, 0u);
      out.failed = true;
      return out;
    }
    if (count == 0) {
      EXPECT_TRUE(atEnd);
      out.atEnd = true;
      return out;
    }
    EXPECT_LE(count, CMp3Reader::kMaxBlock);
    out.largestBlock = std::max(out.largestBlock, count);
    out.left.insert(out.left.end(), left, left + count);
    out.right.insert(out.right.end(), right, right + count);
  }
  ADD_FAILURE() << "the stream did not end after " << maxBlocks << " blocks";
  return out;
}

// 64 seconds of 128 kbps CBR at 44100 Hz without a VBR header, made once:
// long enough to cut files of about a million bytes from.
const std::string& LongCbrStream() {
  static const std::string stream = [] {
    TestMp3Spec spec;
    spec.channels = 1;
    spec.mode = Mp3Mode::kMono;
    spec.bitrate = 128;
    spec.frames = 64 * 44100;
    return test::EncodeTestMp3(spec);
  }();
  return stream;
}

// Bytes of the MPEG-1 Layer III frame whose header starts at `b`.
std::size_t Layer3FrameBytes(const std::uint8_t* b) {
  static const int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kRates[] = {44100, 48000, 32000};
  return static_cast<std::size_t>(144000 * kKbps[b[2] >> 4] / kRates[(b[2] >> 2) & 3] +
                                  ((b[2] >> 1) & 1));
}

class Mp3ReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.File(name);
    EXPECT_TRUE(test::WriteFileBytes(path, bytes));
    return path;
  }
  std::string Write(const std::string& name, const TestMp3File& file) {
    const std::string bytes = test::MakeTestMp3(file);
    EXPECT_FALSE(bytes.empty());
    return Write(name, bytes);
  }

  TempDir m_dir;
};

// What precedes the first frame, and the length estimated from the size.
struct LeadCase {
  const char* name;
  std::string prefix;
  std::size_t streamBytes;  // bytes of the CBR stream after the prefix
  std::uint64_t nsamp;
};

TEST_F(Mp3ReaderTest, FindsFirstFrameAndEstimatesLength) {
  ASSERT_GT(LongCbrStream().size(), 1000000u);
  const LeadCase cases[] = {
      // 1,000,000 bytes x 8 / 128,000 = 62.5 s, whole seconds only.
      {"plain", "", 1000000, 62 * 44100},
      // 991,000 stream bytes are 61.94 s; with the tag's 4096 bytes it would be 62.
      {"4 KiB ID3v2 tag", test::Id3v2Tag(4096), 991000, 61 * 44100},
      // Junk and an "AiD" header are not tags: they count (1,000 + 991,000 bytes = 62 s).
      {"junk", std::string(1000, 'j'), 991000, 62 * 44100},
      {"AiD header", test::AidHeader(1000), 991000, 62 * 44100},
      {"ID3v2 then AiD", test::Id3v2Tag(4096) + test::AidHeader(1000), 991000, 62 * 44100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("lead.mp3", c.prefix + LongCbrStream().substr(0, c.streamBytes));
    CMp3Reader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(reader.m_info.samplerate, 44100);
    EXPECT_EQ(reader.m_info.stereo, 1);
    EXPECT_EQ(reader.m_info.bitrate, 128);
    EXPECT_EQ(reader.m_info.framesize, 1152);
    EXPECT_EQ(reader.m_info.nsamp, c.nsamp);
    EXPECT_EQ(reader.m_info.totalframes, static_cast<int>(c.nsamp / 1152));
    // The first block is the start of the tone.
    std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
    std::uint32_t count = 0;
    ASSERT_EQ(reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kData);
    EXPECT_EQ(count, 1152u);
  }
}

// The first frame of `bytes` (after `prefix` bytes) with LAME's extension
// blanked: an Info frame as older encoders wrote it, without delay fields.
std::string WithoutLameExtension(std::string bytes, std::size_t prefix) {
  const std::size_t lame = bytes.find("LAME", prefix);
  EXPECT_LT(lame, prefix + 400);
  if (lame < bytes.size()) std::fill_n(bytes.begin() + lame, 36, '\0');
  return bytes;
}

struct GaplessCase {
  const char* name;
  int rate, channels, bitrate;
  bool vbr;
  bool withTags;       // ID3v2 ahead, ID3v1 behind
  bool lameExtension;  // false: the Info frame states no delay
};

// Noise of 2 s and 123 samples behind an Info frame, as `c` asks.
struct GaplessSource {
  TestMp3File file;
  std::string bytes;
};
GaplessSource MakeGaplessSource(const GaplessCase& c) {
  GaplessSource source;
  TestMp3File& file = source.file;
  file.audio.sampleRate = c.rate;
  file.audio.channels = c.channels;
  file.audio.bitrate = c.bitrate;
  file.audio.vbr = c.vbr;
  file.audio.infoHeader = true;
  file.audio.samples = test::MakePcm(1, c.rate, 2 * c.rate + 123, test::Signal::kNoise, 0.3);
  if (c.withTags) {
    file.prefix = test::Id3v2Tag(4096);
    file.id3v1 = test::MakeId3v1("t", "a", 1, 1);
  }
  source.bytes = test::MakeTestMp3(file);
  if (!c.lameExtension) source.bytes = WithoutLameExtension(source.bytes, file.prefix.size());
  return source;
}

// A source whose Info frame carries LAME's extension decodes to exactly the
// samples the encoder was given, in place; without the extension the frame
// still counts the frames and is not decoded as audio.
TEST_F(Mp3ReaderTest, InfoFrameGivesExactLengthAndAlignment) {
  const GaplessCase cases[] = {
      {"CBR MPEG-1 stereo", 44100, 2, 128, false, false, true},
      {"VBR MPEG-1 stereo, tagged", 44100, 2, 0, true, true, true},
      {"CBR MPEG-2 mono", 22050, 1, 64, false, false, true},
      {"CBR MPEG-2.5 stereo", 8000, 2, 32, false, false, true},
      {"Info frame without LAME's extension", 44100, 2, 128, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GaplessSource source = MakeGaplessSource(c);
    const TestMp3File& file = source.file;
    const std::string& bytes = source.bytes;
    CMp3Reader reader;
    ASSERT_TRUE(reader.Open(Write("gapless.mp3", bytes)));
    ASSERT_GT(reader.m_info.totalframes, 0);
    const std::uint64_t frames =
        std::uint64_t(reader.m_info.totalframes) * std::uint64_t(reader.m_info.framesize);
    EXPECT_EQ(reader.m_info.nsamp, c.lameExtension ? file.audio.samples.size() : frames);
    // A VBR stream's bit rate is the average of its audio frames.
    if (c.vbr) {
      std::uint64_t audioBytes = 0, count = 0;
      for (const auto& f : test::WalkMp3Frames(bytes).frames) {
        if (f.xingOrInfo) continue;
        audioBytes += f.size;
        ++count;
      }
      ASSERT_EQ(count, std::uint64_t(reader.m_info.totalframes));
      EXPECT_NEAR(reader.m_info.bitrate, audioBytes * 8.0 * c.rate / frames / 1000, 1.0);
    } else {
      EXPECT_EQ(reader.m_info.bitrate, c.bitrate);
    }
    const Decoded decoded = DecodeAll(reader);
    ASSERT_TRUE(decoded.atEnd);
    EXPECT_EQ(decoded.left.size(), reader.m_info.nsamp);
    // Encoder delay 576 and decoder delay 529 when nothing is cut.
    const long lag = test::BestLag(file.audio.samples, decoded.left, 1500);
    EXPECT_EQ(lag, c.lameExtension ? 0 : 576 + 529);
    if (c.channels == 2) {
      EXPECT_EQ(decoded.right, decoded.left);
    }
  }
}

// `reader` lists the frames, length and bit rate of `reference` and decodes
// to the same samples, as many as it lists.
void ExpectListsAndDecodesAs(CMp3Reader& reader, CMp3Reader& reference) {
  EXPECT_EQ(reader.m_info.totalframes, reference.m_info.totalframes);
  EXPECT_EQ(reader.m_info.nsamp, reference.m_info.nsamp);
  EXPECT_EQ(reader.m_info.bitrate, reference.m_info.bitrate);
  const Decoded expected = DecodeAll(reference);
  const Decoded decoded = DecodeAll(reader);
  ASSERT_TRUE(decoded.atEnd);
  EXPECT_EQ(decoded.left.size(), reader.m_info.nsamp);
  EXPECT_EQ(decoded.left, expected.left);
  EXPECT_EQ(decoded.right, expected.right);
}

// An Info frame that states no frame count lists and decodes as the same
// file with the count: the frames after it are counted, it is not one of
// them, and LAME's delay and padding are still cut.
TEST_F(Mp3ReaderTest, InfoFrameWithoutFrameCountCountsOnlyAudioFrames) {
  const GaplessCase cases[] = {
      {"CBR MPEG-1 stereo", 44100, 2, 128, false, false, true},
      {"VBR MPEG-1 stereo, tagged", 44100, 2, 0, true, true, true},
      {"CBR MPEG-2 mono", 22050, 1, 64, false, false, true},
      {"CBR without LAME's extension", 44100, 2, 128, false, false, false},
      {"VBR without LAME's extension", 44100, 2, 0, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const GaplessSource source = MakeGaplessSource(c);
    const TestMp3File& file = source.file;
    const std::string& intact = source.bytes;
    const std::string cleared = test::WithoutFrameCount(intact, file.prefix.size());
    ASSERT_FALSE(cleared.empty());
    const auto* frame = reinterpret_cast<const std::uint8_t*>(cleared.data()) + file.prefix.size();
    const std::optional<Mp3InfoFrame> parsed = ParseInfoFrame(frame, 2048);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->frames, 0u);
    ASSERT_EQ(parsed->gapless, c.lameExtension);

    CMp3Reader withCount, withoutCount;
    ASSERT_TRUE(withCount.Open(Write("intact.mp3", intact)));
    ASSERT_TRUE(withoutCount.Open(Write("cleared.mp3", cleared)));
    if (c.lameExtension) {
      EXPECT_EQ(withCount.m_info.nsamp, file.audio.samples.size());
    }
    ExpectListsAndDecodesAs(withoutCount, withCount);
  }
}

// `stream` (frames only) behind a VBRI frame that states its frames and bytes,
// as Fraunhofer's encoder writes it: the header of a frame large enough to
// hold it, zeros, the tag.
std::string WithVbriFrame(const std::string& stream) {
  const test::Mp3FrameWalk walk = test::WalkMp3Frames(stream);
  const auto large = std::find_if(walk.frames.begin(), walk.frames.end(),
                                  [](const test::Mp3Frame& f) { return f.size >= 64; });
  if (large == walk.frames.end()) {
    ADD_FAILURE() << "no frame can hold a VBRI header";
    return stream;
  }
  std::string frame(large->size, '\0');
  frame.replace(0, 4, stream, large->offset, 4);
  const auto be = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) frame[at + i] = static_cast<char>(v >> (8 * (n - 1 - i)));
  };
  frame.replace(36, 4, "VBRI");
  be(40, 1, 2);                                                      // version
  be(42, 0x4640, 2);                                                 // delay
  be(44, 75, 2);                                                     // quality
  be(46, static_cast<std::uint32_t>(stream.size() + frame.size()), 4);  // bytes
  be(50, static_cast<std::uint32_t>(walk.frames.size()), 4);            // frames
  return frame + stream;
}

struct VbriCase {
  const char* name;
  int rate, channels;
  bool tags;             // ID3v2 ahead, ID3v1 behind
  std::uint64_t limit;   // of the header count
};

// A VBRI frame is no audio: the stream lists and decodes as without it, its
// frame count standing for the header count, also beyond the count's limit.
TEST_F(Mp3ReaderTest, VbriFrameIsNotAudio) {
  const VbriCase cases[] = {
      {"VBR MPEG-1 stereo", 44100, 2, false, CMp3Reader::kFrameCountLimit},
      {"VBR MPEG-2 mono, tagged", 22050, 1, true, CMp3Reader::kFrameCountLimit},
      {"beyond the header count's limit", 44100, 2, false, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMp3Spec spec;
    spec.sampleRate = c.rate;
    spec.channels = c.channels;
    spec.vbr = true;
    spec.samples = test::MakePcm(1, c.rate, 3 * c.rate, test::Signal::kNoise, 0.3);
    std::fill_n(spec.samples.begin(), c.rate / 2, 0);
    const std::string stream = test::EncodeTestMp3(spec);
    std::string plain = stream, vbri = WithVbriFrame(stream);
    if (c.tags) {
      const Id3v1Record tag = test::MakeId3v1("t", "a", 1, 1);
      const std::string id3v1(reinterpret_cast<const char*>(tag.bytes.data()), tag.bytes.size());
      plain = test::Id3v2Tag(1000) + plain + id3v1;
      vbri = test::Id3v2Tag(1000) + vbri + id3v1;
    }
    CMp3Reader withoutVbri, withVbri(c.limit);
    ASSERT_TRUE(withoutVbri.Open(Write("plain.mp3", plain)));
    ASSERT_TRUE(withVbri.Open(Write("vbri.mp3", vbri)));
    const test::Mp3FrameWalk walk = test::WalkMp3Frames(stream);
    ASSERT_EQ(withoutVbri.m_info.totalframes, static_cast<int>(walk.frames.size()));
    ExpectListsAndDecodesAs(withVbri, withoutVbri);
  }
}

// An APE tag of no items, header and footer, as it stands before an ID3v1 record.
std::string ApeTag() {
  const auto part = [](std::uint32_t flags) {
    std::string b = "APETAGEX";
    for (const std::uint32_t v : {2000u, 32u, 0u, flags}) {
      for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return b + std::string(8, '\0');
  };
  return part(0xA0000000u) + part(0x80000000u);
}

struct FrameCountCase {
  const char* name;
  int rate, channels;
  int abrKbps;            // 0: VBR at quality 4
  bool tags;              // ID3v2 ahead; APE and ID3v1 behind
  bool junk;              // random bytes between two frames
  std::uint64_t limit;    // of the header count
  bool counted;           // false: the estimate from the size and first frame
};

// A VBR stream without an Info frame lists the length and average bit rate of
// all its frames; one longer than the limit keeps the estimate.
TEST_F(Mp3ReaderTest, FrameHeadersGiveVbrLengthAndAverage) {
  const FrameCountCase cases[] = {
      {"ABR 160 MPEG-1 stereo", 44100, 2, 160, false, false, CMp3Reader::kFrameCountLimit, true},
      {"VBR MPEG-2 mono, tagged", 22050, 1, 0, true, false, CMp3Reader::kFrameCountLimit, true},
      {"VBR MPEG-1 stereo, junk inside", 44100, 2, 0, false, true, CMp3Reader::kFrameCountLimit,
       true},
      {"beyond the limit", 44100, 2, 160, false, false, 20000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMp3Spec spec;
    spec.sampleRate = c.rate;
    spec.channels = c.channels;
    spec.vbr = c.abrKbps == 0;
    spec.abrKbps = c.abrKbps;
    // Noise; for VBR after a quiet start, so that the bit rate moves.
    spec.samples = test::MakePcm(1, c.rate, 4 * c.rate, test::Signal::kNoise, 0.3);
    if (spec.vbr) std::fill_n(spec.samples.begin(), c.rate / 2, 0);
    const std::string stream = test::EncodeTestMp3(spec);
    const test::Mp3FrameWalk walk = test::WalkMp3Frames(stream);
    ASSERT_EQ(walk.end, stream.size());
    std::uint64_t bytes = 0;
    std::set<int> rates;
    for (const auto& f : walk.frames) {
      bytes += f.size;
      rates.insert(f.bitRateKbps);
    }
    ASSERT_GT(rates.size(), 1u);
    const std::uint64_t samples = walk.frames.size() * walk.frames[0].samplesPerFrame;

    std::string file = stream;
    if (c.junk) {
      std::mt19937 random(3);
      std::string junk(777, '\0');
      for (char& j : junk) j = static_cast<char>(random());
      file.insert(walk.frames[walk.frames.size() / 2].offset, junk);
    }
    if (c.tags) {
      file = test::Id3v2Tag(1000) + file + ApeTag();
      const Id3v1Record tag = test::MakeId3v1("t", "a", 1, 1);
      file.append(reinterpret_cast<const char*>(tag.bytes.data()), tag.bytes.size());
    }
    CMp3Reader reader(c.limit);
    ASSERT_TRUE(reader.Open(Write("vbr.mp3", file)));
    if (!c.counted) {
      EXPECT_EQ(reader.m_info.bitrate, walk.frames[0].bitRateKbps);
      EXPECT_EQ(reader.m_info.nsamp,
                file.size() * 8 / (walk.frames[0].bitRateKbps * 1000) * std::uint64_t(c.rate));
      continue;
    }
    EXPECT_EQ(reader.m_info.nsamp, samples);
    EXPECT_EQ(reader.m_info.totalframes, static_cast<int>(walk.frames.size()));
    const double seconds = static_cast<double>(samples) / c.rate;
    EXPECT_EQ(reader.m_info.bitrate, std::lround(bytes * 8 / seconds / 1000));
    if (!c.junk) {
      EXPECT_EQ(DecodeAll(reader).left.size(), samples);
    }
  }
}

struct ModeCase {
  const char* name;
  int channels;
  Mp3Mode mode;
  bool patchDual;  // the encoder makes no dual-channel frames: relabel stereo ones
  int expected;
};

TEST_F(Mp3ReaderTest, ChannelModes) {
  const ModeCase cases[] = {
      {"stereo", 2, Mp3Mode::kStereo, false, 0},
      {"joint stereo", 2, Mp3Mode::kJointStereo, false, 1},
      {"dual channel", 2, Mp3Mode::kStereo, true, 2},
      {"mono", 1, Mp3Mode::kMono, false, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMp3Spec spec;
    spec.channels = c.channels;
    spec.mode = c.mode;
    spec.frames = 11025;
    std::string bytes = test::EncodeTestMp3(spec);
    ASSERT_FALSE(bytes.empty());
    if (c.patchDual) {
      ASSERT_EQ(static_cast<std::uint8_t>(bytes[3]) >> 6, 0);
      bytes[3] = static_cast<char>((bytes[3] & 0x3F) | 0x80);
    }
    CMp3Reader reader;
    ASSERT_TRUE(reader.Open(Write("mode.mp3", bytes)));
    EXPECT_EQ(reader.GetChannelMode(), c.expected);
    EXPECT_EQ(reader.m_info.stereo, c.channels);
    if (c.channels == 1) {
      // Only the left buffer is written.
      std::int16_t left[CMp3Reader::kMaxBlock];
      std::vector<std::int16_t> right(CMp3Reader::kMaxBlock, 0x5A5A);
      std::uint32_t count = 0;
      ASSERT_EQ(reader.ReadBlock(Pair(left, right.data()).data(), count), ReadStatus::kData);
      EXPECT_GT(count, 0u);
      EXPECT_TRUE(
          std::all_of(right.begin(), right.end(), [](std::int16_t s) { return s == 0x5A5A; }));
    }
  }
}

struct ToneCase {
  const char* name;
  int rate, bitrate, channels;
  std::uint32_t frameSamples;  // per frame: 1152 for MPEG-1, 576 for MPEG-2 and 2.5
};

TEST_F(Mp3ReaderTest, DecodesToneOfRightLengthAndLevel) {
  const ToneCase cases[] = {
      {"MPEG-1 44100 Hz stereo", 44100, 128, 2, 1152},
      {"MPEG-2 22050 Hz mono", 22050, 64, 1, 576},
      {"MPEG-2.5 8000 Hz stereo", 8000, 32, 2, 576},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestMp3File file;
    file.audio.sampleRate = c.rate;
    file.audio.bitrate = c.bitrate;
    file.audio.channels = c.channels;
    file.audio.frames = static_cast<std::size_t>(2 * c.rate);
    file.audio.toneHz = 500.0;
    file.audio.amplitude = 0.5;
    CMp3Reader reader;
    ASSERT_TRUE(reader.Open(Write("tone.mp3", file)));
    EXPECT_EQ(reader.m_info.samplerate, c.rate);
    EXPECT_EQ(reader.m_info.framesize, static_cast<int>(c.frameSamples));
    const Decoded decoded = DecodeAll(reader);
    ASSERT_TRUE(decoded.atEnd);
    EXPECT_EQ(decoded.largestBlock, c.frameSamples);
    // The encoder adds its delay and pads the last frame: at most 3 frames more.
    EXPECT_GE(decoded.left.size(), file.audio.frames);
    EXPECT_LE(decoded.left.size(), file.audio.frames + 3 * 1152);
    // Past the encoder's delay the tone is there at its level.
    const std::vector<std::int16_t> body(decoded.left.begin() + 2400, decoded.left.end() - 2400);
    EXPECT_NEAR(test::EstimateFrequency(body, c.rate), 500.0, 5.0);
    EXPECT_NEAR(test::ToneLevel(body, c.rate, 500.0), 0.5, 0.05);
    if (c.channels == 2) {
      const std::vector<std::int16_t> right(decoded.right.begin() + 2400,
                                            decoded.right.end() - 2400);
      EXPECT_NEAR(test::ToneLevel(right, c.rate, 500.0), 0.5, 0.05);
    }
  }
}

TEST_F(Mp3ReaderTest, ReadId3v1KeepsThePosition) {
  TestMp3File plain;
  plain.audio.frames = 44100;
  TestMp3File tagged = plain;
  tagged.id3v1 = test::MakeId3v1("Title", "Artist", 17, 5);
  const std::string plainPath = Write("plain.mp3", plain);
  const std::string taggedPath = Write("tagged.mp3", tagged);

  CMp3Reader untouched;
  ASSERT_TRUE(untouched.Open(plainPath));
  const Decoded reference = DecodeAll(untouched);
  ASSERT_TRUE(reference.atEnd);

  struct Case {
    const char* name;
    const std::string& path;
    bool hasTag;
  } cases[] = {{"no tag", plainPath, false}, {"tag", taggedPath, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMp3Reader reader;
    ASSERT_TRUE(reader.Open(c.path));
    Id3v1Record record;
    EXPECT_EQ(reader.ReadId3v1(record), c.hasTag);  // before the first block
    // Half-way through, again: decoding goes on where it was.
    std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
    std::vector<std::int16_t> got;
    for (int i = 0; i < 20; ++i) {
      std::uint32_t count = 0;
      ASSERT_NE(reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kError);
      got.insert(got.end(), left, left + count);
    }
    Id3v1Record again;
    EXPECT_EQ(reader.ReadId3v1(again), c.hasTag);
    if (c.hasTag) {
      EXPECT_EQ(record.bytes, tagged.id3v1->bytes);
      EXPECT_EQ(again.bytes, record.bytes);
    }
    const Decoded rest = DecodeAll(reader);
    EXPECT_TRUE(rest.atEnd);
    got.insert(got.end(), rest.left.begin(), rest.left.end());
    EXPECT_EQ(got, reference.left);
  }
}

// Input that must end in a clean refusal or a clean end, never a hang.
struct BadCase {
  const char* name;
  std::string bytes;
  bool opens;
};

TEST_F(Mp3ReaderTest, BadInputEndsCleanly) {
  TestMp3Spec spec;
  spec.frames = 5 * 44100;
  const std::string stream = test::EncodeTestMp3(spec);
  ASSERT_GT(stream.size(), 60000u);
  TestMp3Spec xing = spec;
  xing.infoHeader = true;
  const std::string xingStream = test::EncodeTestMp3(xing);
  const std::size_t xingFrame =
      Layer3FrameBytes(reinterpret_cast<const std::uint8_t*>(xingStream.data()));
  TestMp3Spec freeSpec = spec;
  freeSpec.freeFormat = true;
  freeSpec.bitrate = 200;

  std::string damaged = stream;
  std::mt19937 random(7);
  for (std::size_t i = 30000; i < 32000; ++i) damaged[i] = static_cast<char>(random());

  const BadCase cases[] = {
      {"empty", "", false},
      {"zero bytes", std::string(65536, '\0'), false},
      {"junk without a frame", std::string(100000, 'x'), false},
      {"a lone frame header", stream.substr(0, 4), false},
      {"ID3v2 tag larger than the file", test::Id3v2Tag(1 << 20).substr(0, 5000) + stream, false},
      {"AiD length past the end", test::AidHeader(60000).substr(0, 6) + stream.substr(0, 1000),
       false},
      {"AiD length shorter than itself", test::AidHeader(2) + stream, false},
      // A VBR header frame and then nothing the decoder can sync to.
      {"VBR header then zeros", xingStream.substr(0, xingFrame) + std::string(4 << 20, '\0'),
       false},
      {"truncated last frame", stream.substr(0, stream.size() - 200), true},
      {"damaged middle", damaged, true},
      {"zeros to the end", stream.substr(0, 20000) + std::string(4 << 20, '\0'), true},
      {"free format", test::EncodeTestMp3(freeSpec), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMp3Reader reader;
    const bool opened = reader.Open(Write("bad.mp3", c.bytes));
    EXPECT_EQ(opened, c.opens);
    if (!opened) {
      EXPECT_EQ(reader.m_info.samplerate, 0);
      std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
      std::uint32_t count = 7;
      EXPECT_EQ(reader.ReadBlock(Pair(left, right).data(), count), ReadStatus::kError);
      EXPECT_EQ(count, 0u);
      continue;
    }
    const Decoded decoded = DecodeAll(reader);
    EXPECT_TRUE(decoded.atEnd || decoded.failed);
  }
}

TEST_F(Mp3ReaderTest, DecodingResumesAfterALongRunOfZeros) {
  TestMp3Spec spec;
  spec.frames = 3 * 44100;
  const std::string stream = test::EncodeTestMp3(spec);
  const std::size_t cut = stream.size() / 2;
  const std::string path =
      Write("hole.mp3", stream.substr(0, cut) + std::string(4 << 20, '\0') + stream.substr(cut));

  CMp3Reader whole, holed;
  ASSERT_TRUE(whole.Open(Write("whole.mp3", stream)));
  ASSERT_TRUE(holed.Open(path));
  const Decoded reference = DecodeAll(whole);
  const Decoded decoded = DecodeAll(holed);
  ASSERT_TRUE(decoded.atEnd);
  // Both halves are there, give or take the frames next to the hole.
  EXPECT_GE(decoded.left.size() + 4 * 1152, reference.left.size());
  EXPECT_LE(decoded.left.size(), reference.left.size());
  const std::vector<std::int16_t> tail(decoded.left.end() - 44100, decoded.left.end() - 4000);
  EXPECT_NEAR(test::ToneLevel(tail, 44100, 1000.0), 0.5, 0.05);
}

TEST_F(Mp3ReaderTest, OpenStreamReadsOnlyItsRange) {
  TestMp3Spec inner;
  inner.frames = 2 * 44100;
  inner.toneHz = 1000.0;
  const std::string stream = test::EncodeTestMp3(inner);
  // Another stream after the range: read past the range, it would decode.
  TestMp3Spec after = inner;
  after.toneHz = 3000.0;
  const std::string head(300, 'h');
  const std::string path = Write("holder.bin", head + stream + test::EncodeTestMp3(after));

  CMp3Reader plain;
  ASSERT_TRUE(plain.Open(Write("inner.mp3", stream)));
  const std::uint64_t plainLength = plain.m_info.nsamp;
  const Decoded reference = DecodeAll(plain);

  std::FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  {
    CMp3Reader reader;
    ASSERT_TRUE(reader.OpenStream(file, head.size(), stream.size()));
    EXPECT_EQ(reader.m_info.nsamp, plainLength);  // the estimate counts the range only
    const Decoded decoded = DecodeAll(reader);
    EXPECT_TRUE(decoded.atEnd);
    EXPECT_EQ(decoded.left, reference.left);
    reader.Close();
  }
  // The caller's stream is still open and usable.
  EXPECT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  EXPECT_EQ(std::fgetc(file), 'h');

  // A range running past the end of the file is cut there.
  CMp3Reader longRange;
  EXPECT_TRUE(longRange.OpenStream(file, head.size(), 1ull << 40));
  EXPECT_TRUE(DecodeAll(longRange).atEnd);
  CMp3Reader beyond;
  EXPECT_FALSE(beyond.OpenStream(file, 1ull << 30, 1000));
  CMp3Reader none;
  EXPECT_FALSE(none.OpenStream(nullptr, 0, 1000));
  std::fclose(file);
}

TEST_F(Mp3ReaderTest, TwoReadersDecodeIndependently) {
  TestMp3File a, b;
  a.audio.frames = 44100;
  a.audio.toneHz = 1000.0;
  b.audio.sampleRate = 22050;
  b.audio.bitrate = 64;
  b.audio.channels = 1;
  b.audio.frames = 22050;
  b.audio.toneHz = 440.0;
  b.audio.infoHeader = true;
  const std::string pathA = Write("a.mp3", a);
  const std::string pathB = Write("b.mp3", b);

  Decoded aloneA, aloneB;
  {
    CMp3Reader ra, rb;
    ASSERT_TRUE(ra.Open(pathA));
    aloneA = DecodeAll(ra);
    ASSERT_TRUE(rb.Open(pathB));
    aloneB = DecodeAll(rb);
  }

  // Both open at once, their calls interleaved.
  CMp3Reader ra, rb;
  ASSERT_TRUE(ra.Open(pathA));
  ASSERT_TRUE(rb.Open(pathB));
  EXPECT_EQ(ra.m_info.samplerate, 44100);
  EXPECT_EQ(rb.m_info.samplerate, 22050);
  Decoded both[2];
  bool ended[2] = {false, false};
  CMp3Reader* readers[2] = {&ra, &rb};
  std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
  for (int step = 0; step < 10000 && !(ended[0] && ended[1]); ++step) {
    const int i = step % 2;
    if (ended[i]) continue;
    std::uint32_t count = 0;
    ASSERT_NE(readers[i]->ReadBlock(Pair(left, right).data(), count), ReadStatus::kError);
    ended[i] = count == 0;
    both[i].left.insert(both[i].left.end(), left, left + count);
  }
  EXPECT_EQ(both[0].left, aloneA.left);
  EXPECT_EQ(both[1].left, aloneB.left);
}

// Two readers on two threads, many times over: each decodes exactly what it
// decodes alone. The decoder library keeps one frame buffer for the whole
// process, which the reader must not share between two decodes.
TEST_F(Mp3ReaderTest, ReadersOnTwoThreadsDecodeAsAlone) {
  TestMp3File a, b;
  a.audio.frames = 44100 * 2;
  a.audio.toneHz = 1000.0;
  b.audio.frames = 44100 * 2;
  b.audio.toneHz = 440.0;
  b.audio.bitrate = 192;
  b.audio.mode = Mp3Mode::kStereo;
  const std::string paths[2] = {Write("a.mp3", a), Write("b.mp3", b)};
  Decoded alone[2];
  for (int i = 0; i < 2; ++i) {
    CMp3Reader reader;
    ASSERT_TRUE(reader.Open(paths[i]));
    alone[i] = DecodeAll(reader);
    ASSERT_TRUE(alone[i].atEnd);
  }
  ASSERT_NE(alone[0].left, alone[1].left);

  std::atomic<int> differing{0};
  const auto decodeMany = [&](int i) {
    for (int round = 0; round < 25; ++round) {
      CMp3Reader reader;
      if (!reader.Open(paths[i])) {
        ++differing;
        continue;
      }
      const Decoded d = DecodeAll(reader);
      if (!d.atEnd || d.left != alone[i].left || d.right != alone[i].right) ++differing;
    }
  };
  std::thread first(decodeMany, 0), second(decodeMany, 1);
  first.join();
  second.join();
  EXPECT_EQ(differing.load(), 0);
}

// Files joined end to end, as tools that concatenate MP3 files make them:
// each part is read as a file of its own (its Info frame's delay and
// padding cut, its frames decoded at its own rate and channels), the blocks
// say which part they come from, and the facts count every part.
TEST_F(Mp3ReaderTest, JoinedFilesAreReadPartByPart) {
  struct PartSpec {
    int rate, channels, kbps;
    double seconds, toneHz;
    bool info;
  };
  struct Case {
    const char* name;
    PartSpec first, second;
  };
  const Case cases[] = {
      {"mono 22.05 kHz, then stereo 44.1 kHz", {22050, 1, 64, 1, 500, true},
       {44100, 2, 128, 2, 1500, true}},
      {"stereo 44.1 kHz, then mono 22.05 kHz", {44100, 2, 128, 2, 1500, true},
       {22050, 1, 64, 1, 500, true}},
      {"two parts of one format", {44100, 2, 128, 0.5, 500, true},
       {44100, 2, 128, 1, 1500, true}},
      {"no Info frames", {22050, 1, 32, 1, 500, false}, {44100, 2, 128, 2, 1500, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    std::uint64_t fed[2] = {};
    int index = 0;
    for (const PartSpec& part : {c.first, c.second}) {
      TestMp3File file;
      file.audio.sampleRate = part.rate;
      file.audio.channels = part.channels;
      file.audio.mode = part.channels == 1 ? Mp3Mode::kMono : Mp3Mode::kJointStereo;
      file.audio.bitrate = part.kbps;
      file.audio.frames = static_cast<std::size_t>(part.seconds * part.rate) + 123;
      file.audio.toneHz = part.toneHz;
      file.audio.infoHeader = part.info;
      // Each file's own tags stay between the parts.
      if (part.info) file.prefix = test::Id3v2Tag(300);
      if (part.info) file.id3v1 = test::MakeId3v1("t", "a", 1, 1);
      fed[index++] = file.audio.frames;
      const std::string one = test::MakeTestMp3(file);
      ASSERT_FALSE(one.empty());
      bytes += one;
    }
    CMp3Reader reader;
    ASSERT_TRUE(reader.OpenSource(Write("joined.mp3", bytes)));
    const StreamFacts& facts = reader.Facts();
    EXPECT_EQ(facts.rate, c.first.rate);
    EXPECT_EQ(facts.layout.Channels(), c.first.channels);
    EXPECT_EQ(facts.bufferChannels, 2);
    if (c.first.info) {
      EXPECT_EQ(facts.blockSamples, fed[0] + fed[1]);
      const double duration =
          fed[0] + static_cast<double>(fed[1]) * c.first.rate / c.second.rate;
      EXPECT_NEAR(static_cast<double>(facts.length), duration, 0.5);
      EXPECT_EQ(reader.m_info.nsamp, facts.length);
    }

    // The blocks, split where their rate or layout changes.
    std::vector<std::int16_t> parts[2][2];
    int rates[2] = {}, layouts[2] = {};
    int part = -1;
    std::int16_t left[CMp3Reader::kMaxBlock], right[CMp3Reader::kMaxBlock];
    for (std::size_t block = 0; block < 100000; ++block) {
      std::uint32_t count = 0;
      const ReadStatus status = reader.ReadBlock(Pair(left, right).data(), count);
      ASSERT_NE(status, ReadStatus::kError);
      if (status == ReadStatus::kEnd) break;
      if (part < 0 || reader.BlockRate() != rates[part] ||
          reader.BlockLayout().Channels() != layouts[part]) {
        ASSERT_LT(++part, 2);
        rates[part] = reader.BlockRate();
        layouts[part] = reader.BlockLayout().Channels();
      }
      parts[part][0].insert(parts[part][0].end(), left, left + count);
      parts[part][1].insert(parts[part][1].end(), right, right + count);
    }
    const bool sameFormat = c.first.rate == c.second.rate;
    ASSERT_EQ(part, sameFormat ? 0 : 1);
    if (sameFormat) {
      // One run of blocks: both parts, the first one's padding and the
      // second one's delay and Info frame left out.
      EXPECT_EQ(parts[0][0].size(), fed[0] + fed[1]);
      continue;
    }
    const PartSpec* specs[2] = {&c.first, &c.second};
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("part " + std::to_string(k));
      const PartSpec& spec = *specs[k];
      EXPECT_EQ(rates[k], spec.rate);
      EXPECT_EQ(layouts[k], spec.channels);
      if (spec.info) {
        EXPECT_EQ(parts[k][0].size(), fed[k]);
      } else {
        // Without an Info frame the encoder's delay and padding stay.
        EXPECT_GE(parts[k][0].size(), fed[k]);
        EXPECT_LE(parts[k][0].size(), fed[k] + 3 * 1152);
      }
      const std::size_t from = parts[k][0].size() / 5;
      const std::vector<std::int16_t> middle(parts[k][0].begin() + from,
                                             parts[k][0].end() - from);
      EXPECT_NEAR(test::EstimateFrequency(middle, spec.rate), spec.toneHz, 5.0);
      // A mono part sounds on both sides.
      if (spec.channels == 1) {
        EXPECT_EQ(parts[k][1], parts[k][0]);
      }
    }
  }
}

TEST_F(Mp3ReaderTest, MissingFileAndClosedReader) {
  CMp3Reader reader;
  EXPECT_FALSE(reader.Open(m_dir.File("missing.mp3")));
  Id3v1Record record;
  EXPECT_FALSE(reader.ReadId3v1(record));
  reader.Close();
  reader.Close();
}

}  // namespace
}  // namespace tarnwick
