#include "formats/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/channel_layout.h"
#include "formats/wav_reader.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/riff_maker.h"
#include "support/riff_walker.h"
#include "support/temp_dir.h"
#include "support/wave_tools.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;
using test::Le64;
using test::ReadFileBytes;
using test::TempDir;

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

std::int16_t Le16s(const std::string& bytes, std::size_t at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(
      static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Checks that both size fields describe the file as it is.
void ExpectSizesMatch(const std::string& file) {
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(Le32(file, 4), file.size() - 8);
  EXPECT_EQ(Le32(file, 40), file.size() - 44);
}

struct HeaderCase {
  const char* name;
  CWavWriter::Format format;
  std::string header;  // the whole file after Open and Close with no data
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class WavWriterHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavWriterHeader, EmptyFileIsExactlyTheHeader) {
  const HeaderCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("out.wav");
  CWavWriter writer;
  ASSERT_TRUE(writer.Open(path, c.format));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(path), c.header);
  EXPECT_EQ(writer.FileBytesFor(0), c.header.size());
}

// The sub-format GUIDs of PCM and IEEE float samples.
#define PCM_GUID "\x01\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71"
#define FLOAT_GUID "\x03\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71"

INSTANTIATE_TEST_SUITE_P(
    Layouts, WavWriterHeader,
    ::testing::Values(
        // 16-bit stereo 44100 Hz: block align 4, 176400 bytes per second.
        HeaderCase{"Stereo16", {2, 16, 44100, {}},
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0"s},
        // 8-bit mono 22050 Hz: block align 1, 22050 bytes per second.
        HeaderCase{"Mono8", {1, 8, 22050, {}},
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x22\x56\0\0\x01\0\x08\0data\0\0\0\0"s},
        // 16-bit mono 8000 Hz: block align 2, 16000 bytes per second.
        HeaderCase{"Mono16", {1, 16, 8000, {}},
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0data\0\0\0\0"s},
        // 8-bit stereo 48000 Hz: block align 2, 96000 bytes per second.
        HeaderCase{"Stereo8", {2, 8, 48000, {}},
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xBB\0\0\x00\x77\x01\0\x02\0\x08\0data\0\0\0\0"s},
        // 24-bit stereo 48000 Hz: the extensible record (cbSize 22, 24 valid
        // bits, front left and right, PCM), 288000 bytes per second.
        HeaderCase{"Stereo24", {2, 24, 48000, {}},
                   "RIFF\x3C\0\0\0WAVEfmt \x28\0\0\0\xFE\xFF\x02\0\x80\xBB\0\0\x00\x65\x04\0\x06\0\x18\0"
                   "\x16\0\x18\0\x03\0\0\0" PCM_GUID "data\0\0\0\0"s},
        // 32-bit float stereo 44100 Hz: the float tag with an empty extension
        // and a fact chunk of no samples, 352800 bytes per second.
        HeaderCase{"StereoFloat", {2, 32, 44100, {}},
                   "RIFF\x32\0\0\0WAVEfmt \x12\0\0\0\x03\0\x02\0\x44\xAC\0\0\x20\x62\x05\0\x08\0\x20\0\0\0"
                   "fact\x04\0\0\0\0\0\0\0data\0\0\0\0"s},
        // Six 16-bit channels, 5.1 with side surrounds, 48000 Hz: extensible
        // with the given mask, block align 12, 576000 bytes per second.
        HeaderCase{"Surround16", {6, 16, 48000, 0x60Fu},
                   "RIFF\x3C\0\0\0WAVEfmt \x28\0\0\0\xFE\xFF\x06\0\x80\xBB\0\0\x00\xCA\x08\0\x0C\0\x10\0"
                   "\x16\0\x10\0\x0F\x06\0\0" PCM_GUID "data\0\0\0\0"s},
        // Three float channels without a mask: the usual front left, right
        // and centre (7), the float sub-format and the fact chunk.
        HeaderCase{"ThreeFloats", {3, 32, 8000, {}},
                   "RIFF\x48\0\0\0WAVEfmt \x28\0\0\0\xFE\xFF\x03\0\x40\x1F\0\0\x00\x77\x01\0\x0C\0\x20\0"
                   "\x16\0\x20\0\x07\0\0\0" FLOAT_GUID "fact\x04\0\0\0\0\0\0\0data\0\0\0\0"s}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

#undef PCM_GUID
#undef FLOAT_GUID

TEST(WavWriter, Stereo16RoundTripsInBlocksOfAnySize) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  const std::uint32_t frames = 3000;
  std::vector<std::int16_t> left(frames), right(frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    left[i] = static_cast<std::int16_t>(i * 37 - 32768);
    right[i] = static_cast<std::int16_t>(32767 - static_cast<int>(i * 11));
  }
  left[5] = -32768;
  right[5] = 32767;

  CWavWriter writer;
  ASSERT_TRUE(writer.Open(path, true, 16, 44100));
  // Blocks of changing size, including empty ones, then a large one.
  const std::uint32_t sizes[] = {1, 0, 1152, 7, 0, 1152, 688};
  std::uint32_t at = 0;
  for (std::uint32_t n : sizes) {
    ASSERT_TRUE(writer.WriteBlock16(left.data() + at, right.data() + at, n));
    at += n;
  }
  ASSERT_EQ(at, frames);
  ASSERT_TRUE(writer.Close());

  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 44u + 4u * frames);
  EXPECT_EQ(Le32(file, 4), 36u + 4u * frames);
  EXPECT_EQ(Le32(file, 40), 4u * frames);
  for (std::uint32_t i = 0; i < frames; ++i) {
    ASSERT_EQ(Le16s(file, 44 + 4 * i), left[i]) << "frame " << i;
    ASSERT_EQ(Le16s(file, 46 + 4 * i), right[i]) << "frame " << i;
  }
}

TEST(WavWriter, Mono16IgnoresTheRightBuffer) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  const std::int16_t left[] = {1, -2, 300, -32768, 32767};
  CWavWriter writer;
  ASSERT_TRUE(writer.Open(path, false, 16, 8000));
  ASSERT_TRUE(writer.WriteBlock16(left, nullptr, 5));
  ASSERT_TRUE(writer.Close());
  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 54u);
  ExpectSizesMatch(file);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Le16s(file, 44 + 2 * i), left[i]);
}

TEST(WavWriter, EightBitBlocksInterleaveAndKeepAnOddLength) {
  TempDir dir;
  const std::uint8_t left[] = {0, 128, 255, 1, 254};
  const std::uint8_t right[] = {10, 20, 30, 40, 50};

  const std::string stereoPath = dir.File("stereo.wav");
  CWavWriter stereo;
  ASSERT_TRUE(stereo.Open(stereoPath, true, 8, 22050));
  ASSERT_TRUE(stereo.WriteBlock8(left, right, 5));
  ASSERT_TRUE(stereo.WriteBlock8(left, right, 2));
  ASSERT_TRUE(stereo.Close());
  EXPECT_EQ(ReadFileBytes(stereoPath).substr(44),
            "\x00\x0A\x80\x14\xFF\x1E\x01\x28\xFE\x32\x00\x0A\x80\x14"s);
  ExpectSizesMatch(ReadFileBytes(stereoPath));

  // Mono 8-bit with an odd number of samples: an odd data size.
  const std::string monoPath = dir.File("mono.wav");
  CWavWriter mono;
  ASSERT_TRUE(mono.Open(monoPath, false, 8, 22050));
  ASSERT_TRUE(mono.WriteBlock8(left, nullptr, 5));
  ASSERT_TRUE(mono.Close());
  const std::string file = ReadFileBytes(monoPath);
  // The data chunk is followed by its pad byte, which the RIFF size counts.
  ASSERT_EQ(file.size(), 50u);
  EXPECT_EQ(Le32(file, 4), 42u);
  EXPECT_EQ(Le32(file, 40), 5u);
  EXPECT_EQ(file.substr(44), "\x00\x80\xFF\x01\xFE\0"s);
}

TEST(WavWriter, BlocksOfTheOtherWidthAreRefused) {
  TempDir dir;
  const std::int16_t s16[] = {1, 2};
  const std::uint8_t s8[] = {1, 2};
  CWavWriter wide;
  ASSERT_TRUE(wide.Open(dir.File("a.wav"), true, 16, 8000));
  EXPECT_FALSE(wide.WriteBlock8(s8, s8, 2));
  CWavWriter narrow;
  ASSERT_TRUE(narrow.Open(dir.File("b.wav"), true, 8, 8000));
  EXPECT_FALSE(narrow.WriteBlock16(s16, s16, 2));
  // Nothing reached either file.
  ASSERT_TRUE(wide.Close());
  ASSERT_TRUE(narrow.Close());
  EXPECT_EQ(ReadFileBytes(dir.File("a.wav")).size(), 44u);
  EXPECT_EQ(ReadFileBytes(dir.File("b.wav")).size(), 44u);
}

TEST(WavWriter, DestructionPatchesTheSizes) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  const std::int16_t samples[4] = {1, 2, 3, 4};
  {
    CWavWriter writer;
    ASSERT_TRUE(writer.Open(path, true, 16, 44100));
    ASSERT_TRUE(writer.WriteBlock16(samples, samples, 4));
  }
  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), 60u);
  ExpectSizesMatch(file);
}

TEST(WavWriter, OpenReplacesAnExistingFile) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  ASSERT_TRUE(test::WriteFileBytes(path, std::string(5000, 'x')));
  CWavWriter writer;
  ASSERT_TRUE(writer.Open(path, false, 16, 8000));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(path).size(), 44u);
}

TEST(WavWriter, OpenFailsWithoutLeavingTheWriterOpen) {
  TempDir dir;
  struct Case {
    std::string path;
    int bits;
  } cases[] = {
      {dir.File("missing/out.wav"), 16},  // folder does not exist
      {dir.path(), 16},                   // a folder, not a file
      {dir.File("bits12.wav"), 12},       // no way to write such samples
      {dir.File("bits0.wav"), 0},
  };
  for (const Case& c : cases) {
    CWavWriter writer;
    EXPECT_FALSE(writer.Open(c.path, true, c.bits, 44100)) << c.path << " " << c.bits;
    EXPECT_FALSE(writer.IsOpen());
    const std::int16_t s[1] = {0};
    EXPECT_FALSE(writer.WriteBlock16(s, s, 1));
  }
  EXPECT_FALSE(FileExists(dir.File("bits24.wav")));
}

TEST(WavWriter, CloseOnAClosedWriterDoesNothing) {
  TempDir dir;
  CWavWriter never;
  EXPECT_TRUE(never.Close());
  EXPECT_TRUE(never.Close());

  const std::string path = dir.File("out.wav");
  CWavWriter writer;
  ASSERT_TRUE(writer.Open(path, false, 8, 8000));
  const std::uint8_t s[3] = {1, 2, 3};
  ASSERT_TRUE(writer.WriteBlock8(s, nullptr, 3));
  ASSERT_TRUE(writer.Close());
  // A second close must not touch the file, even once it has changed.
  ASSERT_TRUE(test::WriteFileBytes(path, "other"));
  EXPECT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(path), "other");
}

// ---------------------------------------------------------------------------
// Files beyond the RIFF limit turn RF64. A lowered limit of 444 bytes holds
// exactly 100 stereo 16-bit frames as plain RIFF.

constexpr std::uint64_t kRiffLimit = 44 + 4 * 100;

// Frames whose every byte depends on its position, so that audio moved to
// the wrong place shows.
std::string StereoFrames(std::uint64_t frames, std::vector<std::int16_t>& left,
                         std::vector<std::int16_t>& right) {
  left.resize(frames);
  right.resize(frames);
  std::string bytes;
  for (std::uint64_t i = 0; i < frames; ++i) {
    left[i] = static_cast<std::int16_t>(i * 7 + 1);
    right[i] = static_cast<std::int16_t>(~(i * 13));
    bytes += test::Le16(static_cast<std::uint16_t>(left[i]));
    bytes += test::Le16(static_cast<std::uint16_t>(right[i]));
  }
  return bytes;
}

// The 16-bit stereo 44100 Hz file holding `data`, written out by hand.
std::string ExpectedFile(const std::string& data, bool rf64) {
  const std::string format = "fmt "s + test::Le32(16) + test::Le16(1) + test::Le16(2) +
                             test::Le32(44100) + test::Le32(176400) + test::Le16(4) +
                             test::Le16(16);
  if (!rf64) {
    return "RIFF" + test::Le32(static_cast<std::uint32_t>(36 + data.size())) + "WAVE" + format +
           "data" + test::Le32(static_cast<std::uint32_t>(data.size())) + data;
  }
  const std::uint64_t fileBytes = 80 + data.size();
  return "RF64\xFF\xFF\xFF\xFFWAVEds64"s + test::Le32(28) + Le64(fileBytes - 8) +
         Le64(data.size()) + Le64(data.size() / 4) + test::Le32(0) + format +
         "data\xFF\xFF\xFF\xFF"s + data;
}

// What an independent reader makes of `path`: its sample count and its raw
// samples, or nothing when sox is not installed.
struct SoxView {
  std::string samples;
  std::string raw;
};

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

SoxView ReadWithSox(const std::string& path) {
  SoxView view;
  view.samples = CommandOutput("sox --i -s '" + path + "' 2>/dev/null");
  view.raw = CommandOutput("sox '" + path + "' -t raw - 2>/dev/null");
  return view;
}

struct Rf64Case {
  const char* name;
  std::uint64_t frames;
  std::uint64_t expectedBytes;  // told to Open; 0 is unknown
};

void PrintTo(const Rf64Case& c, std::ostream* os) { *os << c.name; }

class WavWriterRf64 : public ::testing::TestWithParam<Rf64Case> {};

// The finished file depends on the audio alone: plain RIFF up to the limit,
// RF64 beyond it, whatever size was expected at open.
TEST_P(WavWriterRf64, LayoutFollowsTheFinalSizeOnly) {
  const Rf64Case& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("out.wav");
  std::vector<std::int16_t> left, right;
  const std::string data = StereoFrames(c.frames, left, right);

  CWavWriter writer(kRiffLimit);
  ASSERT_TRUE(writer.Open(path, true, 16, 44100, c.expectedBytes));
  for (std::uint64_t done = 0; done < c.frames;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.frames - done, 1152));
    ASSERT_TRUE(writer.WriteBlock16(&left[done], &right[done], n));
    done += n;
  }
  ASSERT_TRUE(writer.Close());

  const bool rf64 = 44 + data.size() > kRiffLimit;
  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), writer.FileBytesFor(data.size()));
  EXPECT_TRUE(file == ExpectedFile(data, rf64)) << "first bytes: " << file.substr(0, 80);

  CWavReader reader;
  ASSERT_TRUE(reader.Open(path)) << reader.m_error;
  EXPECT_EQ(reader.m_totalSamples, c.frames);
  EXPECT_EQ(reader.m_channels, 2u);

  if (rf64 && HaveSox()) {
    const SoxView sox = ReadWithSox(path);
    EXPECT_EQ(sox.samples, std::to_string(c.frames) + "\n");
    EXPECT_TRUE(sox.raw == data) << "sox decoded " << sox.raw.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WavWriterRf64,
    ::testing::Values(Rf64Case{"SmallAsExpected", 60, 240},
                      Rf64Case{"SmallExpectedLarge", 60, 4000},
                      Rf64Case{"AtTheLimit", 100, 0},
                      Rf64Case{"OneFrameBeyond", 101, 0},
                      Rf64Case{"LargeAsExpected", 3000, 12000},
                      Rf64Case{"LargeUnforeseen", 3000, 0},
                      Rf64Case{"LargeUnderestimated", 3000, 40},
                      // The audio moves in several pieces.
                      Rf64Case{"SeveralMegabytesUnforeseen", 700000, 0}),
    [](const ::testing::TestParamInfo<Rf64Case>& info) { return info.param.name; });

// The default limit is the largest file the 32-bit RIFF sizes describe; a
// data chunk's pad byte counts.
TEST(WavWriter, DefaultLimitIsTheLargestRiffFile) {
  const CWavWriter writer;
  const std::uint64_t mostData = 0xFFFFFFFFull + 8 - 44 - 1;  // even: no pad byte
  EXPECT_EQ(writer.FileBytesFor(mostData), CWavWriter::kMaxFileBytes - 1);
  EXPECT_EQ(writer.FileBytesFor(mostData + 1), mostData + 2 + 80);
  EXPECT_EQ(writer.FileBytesFor(mostData + 2), mostData + 2 + 80);
  EXPECT_EQ(writer.FileBytesFor(0), 44u);
  // A float file has the fact chunk and the longer record besides.
  const CWavWriter::Format floats{2, 32, 44100, {}};
  EXPECT_EQ(writer.FileBytesFor(floats, mostData - 14), CWavWriter::kMaxFileBytes - 1);
  EXPECT_EQ(writer.FileBytesFor(floats, mostData - 13), mostData - 12 + 58 + 36);
}

// A file that fails while the audio would have to move is reported failed.
TEST(WavWriter, FileThatCannotTurnRf64IsReportedFailed) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  const int code = test::RunWithFileSizeLimit(kRiffLimit + 20, [&]() {
    std::vector<std::int16_t> left, right;
    StereoFrames(105, left, right);  // fits the file-size limit, not the moved header
    CWavWriter writer(kRiffLimit);
    if (!writer.Open(path, true, 16, 44100)) return 1;
    if (!writer.WriteBlock16(left.data(), right.data(), 105)) return 2;
    return writer.Close() ? 3 : 0;
  });
  EXPECT_EQ(code, 0);
}

struct LimitCase {
  const char* name;
  std::uint64_t maxFileBytes;
  bool opens;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class WavWriterFileSizeLimit : public ::testing::TestWithParam<LimitCase> {};

// Exit codes of the child: 0 when every failure was reported as expected.
TEST_P(WavWriterFileSizeLimit, WriteFailureIsReported) {
  const LimitCase c = GetParam();
  TempDir dir;
  const std::string path = dir.File("out.wav");
  const int code = test::RunWithFileSizeLimit(c.maxFileBytes, [&]() {
    std::vector<std::int16_t> samples(1152, 1000);
    CWavWriter writer;
    if (!writer.Open(path, true, 16, 44100)) return c.opens ? 1 : 0;
    if (!c.opens) return 2;
    // Audio reaches the file in 64 KiB pieces: twenty blocks of 4.5 KiB
    // hand at least one piece over.
    bool refused = false;
    for (int i = 0; i < 20 && !refused; ++i) {
      refused = !writer.WriteBlock16(samples.data(), samples.data(), 1152);
    }
    if (!refused) return 3;
    return writer.Close() ? 4 : 0;
  });
  EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, WavWriterFileSizeLimit,
    ::testing::Values(LimitCase{"HeaderDoesNotFit", 20, false},
                      LimitCase{"HeaderOnly", 44, true},
                      LimitCase{"MidBlock", 10000, true}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });


// ---------------------------------------------------------------------------
// Every shape of file follows the format's rules, as a RIFF walk and the
// tools other programs are built on read it.

struct ShapeCase {
  const char* name;
  CWavWriter::Format format;
  std::uint32_t frames;
  bool info;                 // a LIST chunk after the audio
  std::uint64_t riffLimit;   // 0: the default
  const char* chunks;        // the identifiers in the order of the file
  unsigned tag;              // of the "fmt " record
  std::uint32_t mask;        // of an extensible record
  const char* ffprobe;       // codec, channels and layout as ffprobe names them
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class WavWriterShapes : public ::testing::TestWithParam<ShapeCase> {};

// Writes `frames` samples of `channels` planes whose every sample differs,
// through the writer's call for the width; returns the interleaved bytes the
// file must hold.
std::string WritePlanes(CWavWriter& writer, int channels, int bits, std::uint32_t frames) {
  std::string expected;
  std::vector<std::vector<std::uint8_t>> u8(channels);
  std::vector<std::vector<std::int16_t>> s16(channels);
  std::vector<std::vector<std::int32_t>> s32(channels);
  std::vector<std::vector<float>> f32(channels);
  for (std::uint32_t i = 0; i < frames; ++i) {
    for (int k = 0; k < channels; ++k) {
      const std::uint32_t v = i * 7919u + static_cast<std::uint32_t>(k) * 104729u + 1u;
      switch (bits) {
        case 8:
          u8[k].push_back(static_cast<std::uint8_t>(v));
          expected.push_back(static_cast<char>(v));
          break;
        case 16:
          s16[k].push_back(static_cast<std::int16_t>(v));
          expected += test::Le16(v & 0xFFFF);
          break;
        case 24:
          s32[k].push_back(static_cast<std::int32_t>(v << 8));
          expected += test::Le32(v).substr(0, 3);
          break;
        default: {
          const float f = static_cast<float>(static_cast<int>(v % 2001u) - 1000) / 1024.0f;
          f32[k].push_back(f);
          std::uint32_t word;
          std::memcpy(&word, &f, 4);
          expected += test::Le32(word);
        }
      }
    }
  }
  const auto planes = [channels](auto& storage) {
    using Sample = typename std::remove_reference_t<decltype(storage)>::value_type::value_type;
    std::vector<const Sample*> p;
    for (int k = 0; k < channels; ++k) p.push_back(storage[k].data());
    return p;
  };
  bool ok = false;
  switch (bits) {
    case 8: ok = writer.WritePlanes8(planes(u8).data(), frames); break;
    case 16: ok = writer.WritePlanes16(planes(s16).data(), frames); break;
    case 24: ok = writer.WritePlanesS32(planes(s32).data(), frames); break;
    default: ok = writer.WritePlanesF32(planes(f32).data(), frames);
  }
  EXPECT_TRUE(ok);
  return expected;
}

TEST_P(WavWriterShapes, FileFollowsTheFormatsRules) {
  const ShapeCase& c = GetParam();
  const CWavWriter::Format& f = c.format;
  TempDir dir;
  const std::string path = dir.File("out.wav");
  CWavWriter writer(c.riffLimit ? c.riffLimit : CWavWriter::kMaxFileBytes);
  ASSERT_TRUE(writer.Open(path, f));
  const std::string data = WritePlanes(writer, f.channels, f.bitsPerSample, c.frames);
  if (c.info) writer.SetInfoChunk("INFOINAM"s + test::Le32(4) + "abc\0"s);
  ASSERT_TRUE(writer.Close());

  const std::string file = ReadFileBytes(path);
  const test::RiffWalk walk = test::WalkRiff(file);
  ASSERT_EQ(walk.error, "");
  EXPECT_EQ(walk.Ids(), c.chunks);
  const test::RiffChunk* fmt = walk.Find("fmt ");
  const test::RiffChunk* body = walk.Find("data");
  ASSERT_TRUE(fmt && body);
  if (!c.info) {
    EXPECT_EQ(file.size(), writer.FileBytesFor(data.size()));
  }

  const test::FmtRecord r = test::ParseFmt(file.substr(fmt->body, fmt->size));
  const unsigned align = static_cast<unsigned>(f.channels * f.bitsPerSample / 8);
  EXPECT_EQ(r.tag, c.tag);
  EXPECT_EQ(r.channels, static_cast<unsigned>(f.channels));
  EXPECT_EQ(r.rate, static_cast<std::uint32_t>(f.sampleRate));
  EXPECT_EQ(r.blockAlign, align);
  EXPECT_EQ(r.bytesPerSecond, align * r.rate);
  EXPECT_EQ(r.bits, static_cast<unsigned>(f.bitsPerSample));
  const unsigned sampleTag = f.bitsPerSample == 32 ? 3 : 1;
  if (c.tag == 1) {
    EXPECT_EQ(fmt->size, 16u);
  } else if (c.tag == 3) {
    EXPECT_EQ(fmt->size, 18u);
    EXPECT_TRUE(r.hasExtraSize && r.extraSize == 0);
  } else {
    EXPECT_EQ(fmt->size, 40u);
    EXPECT_EQ(r.extraSize, 22u);
    EXPECT_EQ(r.validBits, r.bits);
    EXPECT_EQ(r.channelMask, c.mask);
    EXPECT_TRUE(r.subFormat == test::SubFormatGuid(sampleTag));
  }
  // Floats state their sample count (all ones where ds64 holds it).
  if (const test::RiffChunk* fact = walk.Find("fact")) {
    ASSERT_EQ(fact->size, 4u);
    EXPECT_EQ(test::ReadLe32(file, fact->body), walk.rf64 ? 0xFFFFFFFFu : c.frames);
  }
  EXPECT_EQ(body->size, data.size());
  EXPECT_TRUE(file.compare(body->body, body->size, data) == 0);

  CWavReader reader;
  const Status opened = reader.OpenSource(path);
  ASSERT_TRUE(opened) << opened.Reason();
  EXPECT_EQ(reader.Facts().length, c.frames);
  EXPECT_EQ(reader.Facts().layout.Channels(), f.channels);
  if (c.mask != 0) {
    EXPECT_EQ(WaveChannelMask(reader.Facts().layout), c.mask);
  }

  // Integers of up to 24 bits are what flac encodes; it remarks on a
  // record that breaks the rules ("legacy WAVE file").
  test::WaveToolReport tools = test::ReadWithTools(path, sampleTag == 1);
  // sox 14.4 looks for a second extension size after an extensible record
  // of any sub-format but PCM; the record holds none.
  if (c.tag == 0xFFFE && sampleTag == 3) {
    const std::string quirk = "WARN wav: wave header missing extended part of fmt chunk\n";
    for (std::size_t at; (at = tools.remarks.find(quirk)) != std::string::npos;) {
      const std::size_t line = tools.remarks.rfind('\n', at);
      const std::size_t from = line == std::string::npos ? 0 : line + 1;
      tools.remarks.erase(from, at + quirk.size() - from);
    }
  }
  EXPECT_EQ(tools.remarks, "");
  EXPECT_EQ(tools.soxSamples, c.frames);
  EXPECT_TRUE(tools.soxRaw == data) << "sox decoded " << tools.soxRaw.size() << " bytes";
  EXPECT_EQ(tools.ffprobe, c.ffprobe + ","s + std::to_string(c.frames));
}

// A RIFF limit at which 16-bit stereo turns RF64 above 10 frames.
constexpr std::uint64_t kSmallRiffLimit = 44 + 4 * 10;

INSTANTIATE_TEST_SUITE_P(
    Formats, WavWriterShapes,
    ::testing::Values(
        ShapeCase{"Mono8Odd", {1, 8, 22050, {}}, 3, false, 0, "fmt  data", 1, 0,
                  "pcm_u8,1,unknown"},
        ShapeCase{"Mono8OddWithInfo", {1, 8, 22050, {}}, 3, true, 0, "fmt  data LIST", 1, 0,
                  "pcm_u8,1,unknown"},
        ShapeCase{"Mono8OddRf64", {1, 8, 22050, {}}, 301, false, kSmallRiffLimit,
                  "ds64 fmt  data", 1, 0, "pcm_u8,1,unknown"},
        ShapeCase{"Stereo16", {2, 16, 44100, {}}, 100, false, 0, "fmt  data", 1, 0,
                  "pcm_s16le,2,unknown"},
        ShapeCase{"Mono24Odd", {1, 24, 44100, {}}, 5, false, 0, "fmt  data", 0xFFFE, 0x4,
                  "pcm_s24le,1,mono"},
        ShapeCase{"Mono24OddWithInfo", {1, 24, 44100, {}}, 5, true, 0, "fmt  data LIST", 0xFFFE,
                  0x4, "pcm_s24le,1,mono"},
        ShapeCase{"Stereo24", {2, 24, 96000, {}}, 1000, false, 0, "fmt  data", 0xFFFE, 0x3,
                  "pcm_s24le,2,stereo"},
        ShapeCase{"StereoFloat", {2, 32, 44100, {}}, 7, false, 0, "fmt  fact data", 3, 0,
                  "pcm_f32le,2,unknown"},
        ShapeCase{"MonoFloatWithInfo", {1, 32, 8000, {}}, 9, true, 0, "fmt  fact data LIST", 3, 0,
                  "pcm_f32le,1,unknown"},
        ShapeCase{"StereoFloatRf64", {2, 32, 44100, {}}, 40, false, kSmallRiffLimit,
                  "ds64 fmt  fact data", 3, 0, "pcm_f32le,2,unknown"},
        ShapeCase{"Surround16", {6, 16, 48000, 0x3Fu}, 500, false, 0, "fmt  data", 0xFFFE, 0x3F,
                  "pcm_s16le,6,5.1"},
        ShapeCase{"SideSurround16", {6, 16, 48000, 0x60Fu}, 500, false, 0, "fmt  data", 0xFFFE,
                  0x60F, "pcm_s16le,6,5.1(side)"},
        ShapeCase{"ThreeChannels8Odd", {3, 8, 8000, {}}, 11, false, 0, "fmt  data", 0xFFFE, 0x7,
                  "pcm_u8,3,3.0"},
        ShapeCase{"Surround24", {6, 24, 48000, {}}, 77, false, 0, "fmt  data", 0xFFFE, 0x3F,
                  "pcm_s24le,6,5.1"},
        ShapeCase{"SurroundFloat", {6, 32, 48000, {}}, 64, false, 0, "fmt  fact data", 0xFFFE,
                  0x3F, "pcm_f32le,6,5.1"}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

TEST(WavWriter, PlanesOfMissingChannelsAreRefused) {
  TempDir dir;
  CWavWriter writer;
  ASSERT_TRUE(writer.Open(dir.File("a.wav"), CWavWriter::Format{4, 16, 8000, {}}));
  const std::int16_t s[2] = {1, 2};
  const std::int16_t* three[4] = {s, s, s, nullptr};
  EXPECT_FALSE(writer.WritePlanes16(three, 2));
  EXPECT_FALSE(writer.WritePlanes16(nullptr, 2));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(dir.File("a.wav")).size(), 68u);
  // A frame wider than the record's 16-bit block align cannot be described.
  CWavWriter wide;
  EXPECT_FALSE(wide.Open(dir.File("b.wav"), CWavWriter::Format{16384, 32, 8000, {}}));
  EXPECT_FALSE(wide.Open(dir.File("c.wav"), CWavWriter::Format{0, 16, 8000, {}}));
  EXPECT_FALSE(FileExists(dir.File("b.wav")));
}

}  // namespace
}  // namespace tarnwick
