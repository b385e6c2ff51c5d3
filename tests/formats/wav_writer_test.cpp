#include "formats/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace std::string_literals;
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
      {dir.File("bits24.wav"), 24},       // no way to write such samples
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

// The size fields are 32-bit: a block that would make the file longer than
// they can describe is refused whole, and the file keeps a true header.
TEST(WavWriter, BlockBeyondTheLargestDescribableFileIsRefused) {
  TempDir dir;
  const std::string path = dir.File("out.wav");
  const std::uint64_t limit = 44 + 4 * 100;  // room for exactly 100 stereo frames
  std::vector<std::int16_t> samples(100, 7);
  CWavWriter writer(limit);
  ASSERT_TRUE(writer.Open(path, true, 16, 44100));
  ASSERT_TRUE(writer.WriteBlock16(samples.data(), samples.data(), 60));
  ASSERT_TRUE(writer.WriteBlock16(samples.data(), samples.data(), 40));
  EXPECT_FALSE(writer.WriteBlock16(samples.data(), samples.data(), 1));
  EXPECT_FALSE(writer.Close()) << "a refused block makes the file incomplete";
  const std::string file = ReadFileBytes(path);
  ASSERT_EQ(file.size(), limit);
  ExpectSizesMatch(file);
}

// Without a smaller limit the writer stops where the 32-bit RIFF size would
// overflow: one 8-bit mono block of 2^32 - 1 samples cannot follow the header
// and is refused whole. The block is readable zero pages; a child process with
// a 1 MiB file-size limit keeps a writer that tried to write it from filling
// the disk, and the file length shows that nothing was written.
TEST(WavWriter, BlockThatWouldOverflowTheSizeFieldsIsRefused) {
  TempDir dir;
  const std::size_t blockBytes = 0xFFFFFFFFu;
  const std::uint64_t limits[] = {0, CWavWriter::kMaxFileBytes, std::uint64_t{1} << 34};
  for (std::uint64_t limit : limits) {
    const std::string path = dir.File("out.wav");
    const int code = test::RunWithFileSizeLimit(1 << 20, [&]() {
      void* zeros = ::mmap(nullptr, blockBytes, PROT_READ,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (zeros == MAP_FAILED) return 1;
      CWavWriter limited(limit);
      CWavWriter plain;
      CWavWriter& writer = limit == 0 ? plain : limited;
      if (!writer.Open(path, false, 8, 8000)) return 2;
      const auto* block = static_cast<const std::uint8_t*>(zeros);
      if (writer.WriteBlock8(block, nullptr, 0xFFFFFFFFu)) return 3;
      return writer.Close() ? 4 : 0;
    });
    EXPECT_EQ(code, 0) << limit;
    EXPECT_EQ(ReadFileBytes(path).size(), 44u) << limit;
  }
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
    bool refused = false;
    for (int i = 0; i < 10 && !refused; ++i) {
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
