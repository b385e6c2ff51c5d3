// Sources that are cut, damaged or empty: a conversion either fails with its
// reason and leaves no target, or writes a target that says exactly what
// the source held. Never an empty or short target reported as a success.
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/file_list.h"
#include "engine/pipeline_common.h"
#include "formats/mp3_frame_header.h"
#include "formats/mp3_reader.h"
#include "formats/ogg_reader.h"
#include "formats/wav_reader.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/pair_pipelines.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

const char* ExtensionOf(AudioFormat format) { return FormatOf(format)->extension; }

// Converts `source` to a target of `to` beside it, with every pair offered.
struct Converted {
  bool ok = false;
  std::string reason, target;
};
Converted Convert(AudioFormat from, AudioFormat to, const std::string& source,
                  const ConvOptions& options = ConvOptions(),
                  const std::function<void()>& onPump = {}) {
  Converted c;
  c.target = source + ".target" + ExtensionOf(to);
  TestRow row;
  row.onPump = onPump;
  c.ok = ConvertFile(*FormatOf(from), *FormatOf(to), source, c.target, options, row);
  c.reason = row.control.Reason();
  return c;
}

// The samples per channel a reader delivers to the end; -1 when it does not
// open or fails to read.
template <typename Reader>
long long ReadAll(const std::string& path, bool* holdsNoAudio = nullptr) {
  Reader reader;
  if (!reader.OpenSource(path)) return -1;
  if (holdsNoAudio) *holdsNoAudio = reader.Facts().holdsNoAudio;
  std::vector<std::vector<std::uint8_t>> storage(
      static_cast<std::size_t>(reader.Facts().bufferChannels),
      std::vector<std::uint8_t>(AudioReader::kMaxBlock * 8));
  std::vector<void*> buffers;
  for (auto& s : storage) buffers.push_back(s.data());
  long long total = 0;
  for (;;) {
    std::uint32_t n = 0;
    const ReadStatus status = reader.Read(buffers.data(), n);
    if (status == ReadStatus::kError) return -1;
    total += n;
    if (status == ReadStatus::kEnd) return total;
  }
}

std::string MakeSource(const TempDir& dir, AudioFormat format, double seconds) {
  const long rate = 44100;
  const auto frames = static_cast<std::size_t>(seconds * rate);
  const std::string path = dir.File(std::string("source") + ExtensionOf(format));
  bool written = false;
  if (format == FMT_WAV) {
    written = WriteTestWav16(path, 2, rate, MakePcm(2, rate, frames, Signal::kNoise, 0.3));
  } else if (format == FMT_OGG) {
    TestOggSpec spec;
    spec.frames = frames;
    spec.signal = Signal::kNoise;
    written = WriteTestOgg(path, spec);
  } else {
    TestMp3File file;
    file.audio.frames = frames;
    written = WriteTestMp3(path, file);
  }
  EXPECT_TRUE(written);
  return path;
}

// --- A source that shrinks while it is converted -----------------------------

class ShrinkingSource : public ::testing::TestWithParam<AudioFormat> {
 protected:
  TempDir m_dir;
};

TEST_P(ShrinkingSource, CutDuringTheRunFailsTheRowAndLeavesNoTarget) {
  const std::string source = MakeSource(m_dir, GetParam(), 20.0);
  const std::uint64_t size = GetFileSize(source).value_or(0);
  int blocks = 0;
  const Converted c = Convert(GetParam(), FMT_WAV, source, ConvOptions(), [&] {
    if (++blocks == 1) {
      ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(size / 3)), 0);
    }
  });
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.reason, kSourceChanged);
  EXPECT_FALSE(FileExists(c.target));
}

TEST_P(ShrinkingSource, CutBeforeTheRunConvertsWhatItHolds) {
  const std::string source = MakeSource(m_dir, GetParam(), 20.0);
  const std::uint64_t size = GetFileSize(source).value_or(0);
  ASSERT_EQ(::truncate(source.c_str(), static_cast<off_t>(size / 3)), 0);
  const Converted c = Convert(GetParam(), FMT_WAV, source);
  EXPECT_TRUE(c.ok) << c.reason;
  bool empty = true;
  const long long frames = ReadAll<CWavReader>(c.target, &empty);
  // A third of the source, give or take what a cut page or frame loses.
  EXPECT_GT(frames, 44100 * 5);
  EXPECT_LT(frames, 44100 * 8);
  EXPECT_FALSE(empty);
}

INSTANTIATE_TEST_SUITE_P(Sources, ShrinkingSource, ::testing::Values(FMT_WAV, FMT_OGG, FMT_MP3),
                         [](const auto& info) { return std::string(FormatOf(info.param)->name); });

// --- Sources that hold audio of which nothing decodes, and truly empty ones ---

// The bytes of an Ogg Vorbis file and where its header pages end.
struct OggBytes {
  std::string bytes;
  std::size_t headersEnd = 0;
};
OggBytes TestOgg(std::size_t frames) {
  TestOggSpec spec;
  spec.frames = frames;
  spec.comments = {"TITLE=damaged"};
  OggBytes ogg;
  EXPECT_TRUE(EncodeTestOgg(spec, 7, ogg.bytes));
  const std::vector<std::string> pages = SplitOggPages(ogg.bytes);
  EXPECT_GE(pages.size(), 2u);
  for (std::size_t i = 0; i < 2 && i < pages.size(); ++i) ogg.headersEnd += pages[i].size();
  return ogg;
}

// One byte flipped every 1,499 bytes from offset 6,000 of a 20-second stereo
// file: every page after the headers fails its checksum.
std::string AllPagesDamaged() {
  OggBytes ogg = TestOgg(20 * 44100);
  EXPECT_LT(ogg.headersEnd, 6000u);
  for (std::size_t at = 6000; at < ogg.bytes.size(); at += 1499) ogg.bytes[at] ^= 0x5A;
  return ogg.bytes;
}

std::string OggHeadersOnly() {
  const OggBytes ogg = TestOgg(0);
  return ogg.bytes.substr(0, ogg.headersEnd);
}

std::string OggCutInFirstAudioPage() {
  const OggBytes ogg = TestOgg(44100);
  return ogg.bytes.substr(0, ogg.headersEnd + 300);
}

std::string WavRecord(unsigned channels, unsigned bits) {
  const unsigned align = channels * bits / 8;
  return Le16(1) + Le16(channels) + Le32(48000) + Le32(48000 * align) + Le16(align) + Le16(bits);
}

// A plain 24-bit six-channel WAV cut to its first 60 bytes: the data chunk
// promises 6.9 MB and holds 16 bytes, less than one frame.
std::string WavCutBeforeFirstFrame() {
  const std::string whole = "RIFF" + Le32(6900036) + "WAVE" + Chunk("fmt ", WavRecord(6, 24)) +
                            "data" + Le32(6900000) + std::string(16, '\x11');
  EXPECT_EQ(whole.size(), 60u);
  return whole;
}

std::string WavDataPromisedAbsent() {
  return "RIFF" + Le32(36 + 4000) + "WAVE" + Chunk("fmt ", WavRecord(2, 16)) + "data" + Le32(4000);
}

std::string WavOfNoBytes() { return Riff(Chunk("fmt ", WavRecord(2, 16)) + Chunk("data", "")); }

struct NoSampleCase {
  const char* name;
  AudioFormat format;
  std::string (*bytes)();
  bool holdsAudio;  // bytes of audio that do not decode: the row fails
};

class NoSampleSource : public ::testing::TestWithParam<NoSampleCase> {
 protected:
  TempDir m_dir;
};

TEST_P(NoSampleSource, FailsWhenItHeldAudioElseConvertsToAnEmptyTarget) {
  const NoSampleCase& c = GetParam();
  const std::string source = m_dir.File(std::string("source") + ExtensionOf(c.format));
  ASSERT_TRUE(WriteFileBytes(source, c.bytes()));
  for (const AudioFormat to : {FMT_OGG, FMT_MP3, FMT_WAV}) {
    SCOPED_TRACE(FormatOf(to)->name);
    const Converted converted = Convert(c.format, to, source);
    EXPECT_EQ(converted.ok, !c.holdsAudio);
    EXPECT_EQ(converted.reason, c.holdsAudio ? kNoAudioDecoded : "");
    EXPECT_EQ(FileExists(converted.target), !c.holdsAudio);
    RemoveFile(converted.target);
  }
  // An Ogg file of no decodable audio is not listed with a length of 00:00;
  // a WAV file lists what its header states.
  if (c.format == FMT_OGG) {
    SourceEntry entry;
    std::string reason;
    EXPECT_EQ(ProbeFile(source, entry, reason), !c.holdsAudio);
    EXPECT_EQ(reason, c.holdsAudio ? kNoAudioDecoded : "");
  }
}

std::string OggOfNoSamples() { return TestOgg(0).bytes; }

INSTANTIATE_TEST_SUITE_P(
    Sources, NoSampleSource,
    ::testing::Values(NoSampleCase{"OggAllPagesDamaged", FMT_OGG, AllPagesDamaged, true},
                      NoSampleCase{"OggCutInFirstAudioPage", FMT_OGG, OggCutInFirstAudioPage, true},
                      NoSampleCase{"OggOfNoSamples", FMT_OGG, OggOfNoSamples, false},
                      NoSampleCase{"OggHeadersOnly", FMT_OGG, OggHeadersOnly, false},
                      NoSampleCase{"WavCutBeforeFirstFrame", FMT_WAV, WavCutBeforeFirstFrame, true},
                      NoSampleCase{"WavDataPromisedAbsent", FMT_WAV, WavDataPromisedAbsent, true},
                      NoSampleCase{"WavOfNoBytes", FMT_WAV, WavOfNoBytes, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Targets of a source without audio ----------------------------------------

// An MP3 of no samples: its Info frame, stating that every sample of the
// frames after it is delay or padding, and two such frames, so that decoders
// find the stream; nothing after them but the ID3v1 record.
void ExpectEmptyMp3(const std::string& bytes) {
  const Mp3FrameWalk walk = WalkMp3Frames(bytes);
  ASSERT_GE(walk.frames.size(), 3u);
  const Mp3Frame& first = walk.frames.front();
  EXPECT_TRUE(first.xingOrInfo);
  const std::size_t audioFrames = walk.frames.size() - 1;
  const std::size_t tail = bytes.size() - walk.end;
  EXPECT_TRUE(tail == 0 || (tail == 128 && bytes.compare(walk.end, 3, "TAG") == 0)) << tail;
  const auto* frame = reinterpret_cast<const std::uint8_t*>(bytes.data() + first.offset);
  const std::optional<Mp3InfoFrame> info = ParseInfoFrame(frame, first.size);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->frames, audioFrames);
  ASSERT_TRUE(info->gapless);
  EXPECT_EQ(static_cast<std::size_t>(info->encoderDelay + info->padding),
            audioFrames * static_cast<std::size_t>(first.samplesPerFrame));
}

struct EmptyTargetCase {
  const char* name;
  AudioFormat to;
  int channels;
  long rate;
  bool automatic;     // automatic encoding parameters
  bool mp3InfoFrame;  // the WriteMp3InfoFrame option
};

class EmptyTarget : public ::testing::TestWithParam<EmptyTargetCase> {
 protected:
  TempDir m_dir;
};

TEST_P(EmptyTarget, IsAFileOfItsFormatThatReadsAsNoSamples) {
  const EmptyTargetCase& c = GetParam();
  const std::string source = m_dir.File("empty.wav");
  ASSERT_TRUE(WriteTestWav16(source, c.channels, c.rate, {}));
  ConvOptions options;
  options.AutoDestMP3EncodingParam = options.AutoDestWAVEncodingParam = c.automatic ? 1 : 0;
  options.MP3BitRate = 32;
  options.MP3SampleRate = static_cast<std::int32_t>(c.rate);
  options.WriteMp3InfoFrame = c.mp3InfoFrame ? 1 : 0;
  const Converted converted = Convert(FMT_WAV, c.to, source, options);
  ASSERT_TRUE(converted.ok) << converted.reason;
  const std::string bytes = ReadFileBytes(converted.target);

  bool holdsNoAudio = false;
  switch (c.to) {
    case FMT_WAV:
      ASSERT_EQ(bytes.size(), 44u);
      EXPECT_EQ(bytes.substr(36, 8), "data" + Le32(0));
      EXPECT_EQ(ReadAll<CWavReader>(converted.target, &holdsNoAudio), 0);
      break;
    case FMT_OGG: {
      DecodedOgg decoded;
      ASSERT_TRUE(DecodeOggFile(converted.target, decoded));
      EXPECT_EQ(decoded.Frames(), 0u);
      EXPECT_EQ(ReadAll<COggReader>(converted.target, &holdsNoAudio), 0);
      break;
    }
    default:
      ExpectEmptyMp3(bytes);
      EXPECT_EQ(ReadAll<CMp3Reader>(converted.target, &holdsNoAudio), 0);
      break;
  }
  EXPECT_TRUE(holdsNoAudio);

  // Converted again, it is a source without audio in its turn.
  const Converted again = Convert(c.to, FMT_WAV, converted.target);
  EXPECT_TRUE(again.ok) << again.reason;
  EXPECT_EQ(ReadFileBytes(again.target).size(), 44u);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, EmptyTarget,
    ::testing::Values(EmptyTargetCase{"Wav", FMT_WAV, 2, 44100, true, true},
                      EmptyTargetCase{"Ogg", FMT_OGG, 2, 44100, true, true},
                      EmptyTargetCase{"Mp3Stereo44100", FMT_MP3, 2, 44100, true, true},
                      EmptyTargetCase{"Mp3Mono32000", FMT_MP3, 1, 32000, true, true},
                      EmptyTargetCase{"Mp3Mono22050", FMT_MP3, 1, 22050, true, true},
                      EmptyTargetCase{"Mp3Mono8000", FMT_MP3, 1, 8000, true, true},
                      EmptyTargetCase{"Mp3ManualNoInfoFrame", FMT_MP3, 2, 48000, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// An MP3 stream whose Info frame counts every sample as delay and padding,
// as LAME ends a stream it was given none, holds no audio.
TEST(EmptyMp3Source, InfoFrameStatingNoSamplesReadsAsNone) {
  TempDir dir;
  TestMp3File file;
  file.audio.frames = 0;
  file.audio.infoHeader = true;
  const std::string path = dir.File("lame.mp3");
  ASSERT_TRUE(WriteTestMp3(path, file));
  bool holdsNoAudio = false;
  EXPECT_EQ(ReadAll<CMp3Reader>(path, &holdsNoAudio), 0);
  EXPECT_TRUE(holdsNoAudio);
}

}  // namespace
}  // namespace tarnwick
