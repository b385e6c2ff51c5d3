// Surround and 8-bit files made by the command-line encoders as sources of
// FLAC targets, read back with flac, metaflac and ffprobe: a layout other
// than the one every FLAC decoder assumes is stated by its channel mask, so
// back surrounds stay back ones; an 8-bit WavPack gives an 8-bit FLAC.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/format_registry.h"
#include "engine/pipelines.h"
#include "options/conv_options.h"
#include "platform/files.h"
#include "support/decoder_tools.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

// The source of `path` converted to `target` (FLAC) with the default
// options, which keep every channel.
void ConvertToFlac(const std::string& path, const std::string& target) {
  const FormatRow* source = FormatOfPath(path);
  ASSERT_NE(source, nullptr) << path;
  TestRow row;
  ASSERT_TRUE(ConvertFile(*source, *FormatOf(FMT_FLAC), path, target, ConvOptions(), row))
      << row.control.Reason();
}

std::string Output(const std::string& program, const std::vector<std::string>& args) {
  const ProgramResult r = RunProgram(FindProgram(program), args);
  EXPECT_EQ(r.exitCode, 0) << program << ": " << r.err;
  return r.out;
}

// The channel mask of a WAVE_FORMAT_EXTENSIBLE file's fmt chunk; 0 when
// the file has none.
std::uint32_t WaveMask(const std::string& bytes) {
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const auto byte = [&](std::size_t i) {
      return std::uint32_t{static_cast<std::uint8_t>(bytes[i])};
    };
    const std::uint32_t size =
        byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
    if (bytes.compare(at, 4, "fmt ") == 0) {
      if (size < 40 || (byte(at + 8) | byte(at + 9) << 8) != 0xFFFE) return 0;
      return byte(at + 28) | byte(at + 29) << 8 | byte(at + 30) << 16 | byte(at + 31) << 24;
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

struct LayoutCase {
  const char* name;
  const char* file;
  const char* layout;              // FFmpeg's name, as the source is made
  std::vector<std::string> codec;  // ffmpeg's encoder and its options
  const char* comment;             // the target's mask comment
  std::uint32_t mask;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class FlacTargetLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FlacTargetLayout, IsStatedSoEveryDecoderReadsIt) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  const std::string source = dir.File(c.file);
  std::vector<std::string> args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                                   "anoisesrc=r=48000:a=0.3:d=0.5", "-af"};
  args.push_back(std::string("aformat=channel_layouts=") + c.layout);
  args.insert(args.end(), c.codec.begin(), c.codec.end());
  args.push_back(source);
  ASSERT_TRUE(RunTool("ffmpeg", args));
  const std::string target = dir.File("target.flac");
  ConvertToFlac(source, target);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Output("metaflac", {"--export-tags-to=-", target}),
            std::string("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + c.comment + "\n");
  EXPECT_EQ(Output("ffprobe", {"-v", "error", "-show_entries", "stream=channel_layout", "-of",
                               "csv=p=0", target}),
            std::string(c.layout) + "\n");
  const std::string decoded = dir.File("decoded.wav");
  Output("flac", {"-s", "-d", "-f", target, "-o", decoded});
  EXPECT_EQ(WaveMask(ReadFileBytes(decoded)), c.mask);
}

const LayoutCase kLayoutCases[] = {
    {"AacBackSurround", "source.m4a", "5.1", {"-c:a", "aac"}, "0x003F", 0x3F},
    {"FlacBackSurround", "source.flac", "5.1", {"-c:a", "flac"}, "0x003F", 0x3F},
    {"FlacInMatroskaBackSurround", "source.mka", "5.1", {"-c:a", "flac"}, "0x003F", 0x3F},
    {"AlacFiveWithBackSurround", "source.m4a", "5.0", {"-c:a", "alac"}, "0x0037", 0x37},
    {"OpusBackSurround", "source.opus", "5.1", {"-c:a", "libopus"}, "0x003F", 0x3F},
    // No mask in the source: side surrounds, as flac and FFmpeg read it.
    {"FlacWithoutMask", "source.flac", "5.1(side)", {"-c:a", "flac"}, "0x060F", 0x60F},
    {"WavPackSideSurround", "source.wv", "5.1(side)", {"-c:a", "wavpack"}, "0x060F", 0x60F},
};
INSTANTIATE_TEST_SUITE_P(Sources, FlacTargetLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderSourcesTest, AnEightBitWavPackGivesAnEightBitFlac) {
  TempDir dir;
  const std::string wav = dir.File("eight.wav");
  ASSERT_TRUE(
      RunTool("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=r=44100:a=0.3:d=0.5",
                         "-ac", "2", "-c:a", "pcm_u8", wav}));
  ASSERT_TRUE(RunTool("wavpack", {"-q", "-y", wav, "-o", dir.File("eight.wv")}));
  const std::string target = dir.File("eight.flac");
  ConvertToFlac(dir.File("eight.wv"), target);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Output("metaflac", {"--show-bps", target}), "8\n");
  // Sample for sample the source's.
  const std::string decoded = dir.File("decoded.wav");
  Output("flac", {"-s", "-d", "-f", target, "-o", decoded});
  const std::string a = ReadFileBytes(wav), b = ReadFileBytes(decoded);
  ASSERT_NE(a.find("data"), std::string::npos);
  ASSERT_NE(b.find("data"), std::string::npos);
  EXPECT_EQ(a.substr(a.find("data")), b.substr(b.find("data")));
}

}  // namespace
}  // namespace tarnwick
