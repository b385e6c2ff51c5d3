// FFmpeg's error codes in our words: every code the table names gives its
// sentence at each stage, any other code the generic sentence (with its
// number only where neither FFmpeg nor the system names it), and a bare -1
// says the file refers to other files only when a demuxer truly asked to
// open one.
#include "formats/av_reasons.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <string>

#include "formats/av_demuxer.h"
#include "formats/av_input.h"
#include "support/av_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;
using Code = Status::Code;

struct ReasonCase {
  const char* name;
  int error;
  AvStage stage;
  Code code;
  const char* reason;
};
void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

constexpr char kHeader[] = "damaged file, or not the kind of file its name says";
constexpr char kGeneric[] = "the file is damaged or cannot be decoded";
constexpr char kFeature[] = "the file uses a feature of its codec that is not supported";

const ReasonCase kReasonCases[] = {
    {"EofInHeader", AVERROR_EOF, AvStage::kOpen, Code::Damaged, "the file ends inside its header"},
    {"EofInAudio", AVERROR_EOF, AvStage::kRead, Code::Damaged,
     "the file ends before its audio does (cut short)"},
    {"InvalidHeader", AVERROR_INVALIDDATA, AvStage::kOpen, Code::Damaged, kHeader},
    {"InvalidPacket", AVERROR_INVALIDDATA, AvStage::kRead, Code::Damaged, "damaged container data"},
    {"InvalidAudio", AVERROR_INVALIDDATA, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"BufferTooSmall", AVERROR_BUFFER_TOO_SMALL, AvStage::kDecode, Code::Damaged,
     "damaged audio data"},
    // The AC-3 and AAC header parser's codes, as their decoders return them.
    {"Ac3Sync", -16976906, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"Ac3Version", -0x2030c0a, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"Ac3Rate", -0x3030c0a, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"Ac3FrameSize", -0x4030c0a, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"Ac3FrameType", -0x5030c0a, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"Ac3Crc", -0x6030c0a, AvStage::kDecode, Code::Damaged, "damaged audio data"},
    {"Ac3Channels", -0x7030c0a, AvStage::kOpen, Code::Damaged, kHeader},
    {"NoDemuxer", AVERROR_DEMUXER_NOT_FOUND, AvStage::kOpen, Code::Unsupported,
     "not an audio file of a kind this program reads"},
    {"NoDecoder", AVERROR_DECODER_NOT_FOUND, AvStage::kOpen, Code::Unsupported,
     "no decoder for the file's audio codec"},
    {"NoStream", AVERROR_STREAM_NOT_FOUND, AvStage::kOpen, Code::Unsupported,
     "the file holds no audio stream"},
    {"PatchWelcome", AVERROR_PATCHWELCOME, AvStage::kDecode, Code::Unsupported, kFeature},
    {"Experimental", AVERROR_EXPERIMENTAL, AvStage::kOpen, Code::Unsupported, kFeature},
    {"NotImplemented", AVERROR(ENOSYS), AvStage::kDecode, Code::Unsupported, kFeature},
    {"InputChanged", AVERROR_INPUT_CHANGED, AvStage::kDecode, Code::Unsupported,
     "the audio changes its form inside the stream"},
    {"OutOfMemory", AVERROR(ENOMEM), AvStage::kRead, Code::Refused, "out of memory"},
    {"ShortReadInHeader", AVERROR(EIO), AvStage::kOpen, Code::Damaged, kHeader},
    {"ShortReadOfPacket", AVERROR(EIO), AvStage::kRead, Code::Damaged, "damaged container data"},
    {"InvalidValueInHeader", AVERROR(EINVAL), AvStage::kOpen, Code::Damaged,
     "invalid values in the file"},
    {"InvalidValueInAudio", AVERROR(EINVAL), AvStage::kDecode, Code::Damaged,
     "damaged audio data"},
    // Codes with a name but no words of their own: the generic sentence.
    {"BareMinusOne", -1, AvStage::kDecode, Code::Damaged, kGeneric},
    {"BareMinusOneInHeader", AVERROR(EPERM), AvStage::kOpen, Code::Damaged, kGeneric},
    {"Bug", AVERROR_BUG, AvStage::kDecode, Code::Damaged, kGeneric},
    {"External", AVERROR_EXTERNAL, AvStage::kDecode, Code::Damaged, kGeneric},
    {"Unknown", AVERROR_UNKNOWN, AvStage::kRead, Code::Damaged, kGeneric},
    {"SystemRange", AVERROR(ERANGE), AvStage::kDecode, Code::Damaged, kGeneric},
    // A code nothing names: its number after the words.
    {"Unnamed", -12345678, AvStage::kDecode, Code::Damaged,
     "the file is damaged or cannot be decoded (error -12345678)"},
};

class AvReasons : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(AvReasons, NameEachCodeInOurWords) {
  const ReasonCase& c = GetParam();
  const Status status = AvFailure(c.stage, c.error);
  EXPECT_EQ(status.code, c.code);
  EXPECT_EQ(status.Reason(), c.reason);
  // A failed read of the file and a cut file come first, whatever the code.
  EXPECT_EQ(AvReadFailure(c.stage, c.error, EACCES, true).Reason(),
            "cannot read the file: Permission denied");
  EXPECT_EQ(AvReadFailure(AvStage::kRead, c.error, 0, true).Reason(),
            "the file ends before its audio does (cut short)");
  EXPECT_EQ(AvReadFailure(c.stage, c.error, 0, false).Reason(), c.reason);
}

INSTANTIATE_TEST_SUITE_P(Codes, AvReasons, ::testing::ValuesIn(kReasonCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The refusal of a nested open returns -1 (EPERM); only then does the file's
// reason say it refers to other files.
TEST(AvReasonsTest, ANestedOpenIsNamedOnlyWhenOneWasRefused) {
  TempDir dir;
  AvTestSpec spec;
  spec.muxer = "aiff";
  spec.codec = "pcm_s16be";
  const std::string path = dir.File("plain.aiff");
  ASSERT_TRUE(WriteAvTestFile(path, spec));
  AvInput input;
  ASSERT_TRUE(input.OpenFile(path));
  AvDemuxer demuxer;
  ASSERT_TRUE(demuxer.Open(input, "plain.aiff"));
  EXPECT_EQ(demuxer.Failure(AvStage::kRead, AVERROR(EPERM), input).Reason(), kGeneric);

  AVFormatContext* context = demuxer.Context();
  AVIOContext* nested = nullptr;
  EXPECT_EQ(context->io_open(context, &nested, "other.aiff", AVIO_FLAG_READ, nullptr),
            AVERROR(EPERM));
  EXPECT_EQ(nested, nullptr);
  const Status refused = demuxer.Failure(AvStage::kRead, AVERROR(EPERM), input);
  EXPECT_EQ(refused.code, Code::Refused);
  EXPECT_EQ(refused.Reason(), "the file refers to other files or addresses, which are never opened");
}

}  // namespace
}  // namespace tarnwick
