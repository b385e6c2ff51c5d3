#include "formats/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "formats/wav_reader.h"
#include "platform/files.h"
#include "support/child_process.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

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
  bool stereo;
  int bits;
  int rate;
  std::string header;  // the whole file after Open and Close with no data
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class WavWriterHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(WavWriterHeader, EmptyFileIsExactlyTheHeader) {
  const HeaderCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.File("out.wav");
  CWavWriter writer;
  ASSERT_TRUE(writer.Open(path, c.stereo, c.bits, c.rate));
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(ReadFileBytes(path), c.header);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WavWriterHeader,
    ::testing::Values(
        // 16-bit stereo 44100 Hz: block align 4, 176400 bytes per second.
        HeaderCase{"Stereo16", true, 16, 44100,
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0\x10\xB1\x02\0\x04\0\x10\0data\0\0\0\0"s},
        // 8-bit mono 22050 Hz: block align 1, 22050 bytes per second.
        HeaderCase{"Mono8", false, 8, 22050,
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x22\x56\0\0\x01\0\x08\0data\0\0\0\0"s},
        // 16-bit mono 8000 Hz: block align 2, 16000 bytes per second.
        HeaderCase{"Mono16", false, 16, 8000,
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1F\0\0\x80\x3E\0\0\x02\0\x10\0data\0\0\0\0"s},
        // 8-bit stereo 48000 Hz: block align 2, 96000 bytes per second.
        HeaderCase{"Stereo8", true, 8, 48000,
                   "RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x80\xBB\0\0\x00\x77\x01\0\x02\0\x08\0data\0\0\0\0"s}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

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
  ASSERT_EQ(file.size(), 49u);
  EXPECT_EQ(Le32(file, 4), 41u);
  EXPECT_EQ(Le32(file, 40), 5u);
  EXPECT_EQ(file.substr(44), "\x00\x80\xFF\x01\xFE"s);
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

// The default limit is the largest file the 32-bit RIFF sizes describe.
TEST(WavWriter, DefaultLimitIsTheLargestRiffFile) {
  const CWavWriter writer;
  const std::uint64_t mostData = 0xFFFFFFFFull + 8 - 44;
  EXPECT_EQ(writer.FileBytesFor(mostData), CWavWriter::kMaxFileBytes);
  EXPECT_EQ(writer.FileBytesFor(mostData + 1), mostData + 1 + 80);
  EXPECT_EQ(writer.FileBytesFor(0), 44u);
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

}  // namespace
}  // namespace tarnwick
