/*
 * Runs the conversion functions from source files made in a temporary folder to real target files,
 * then decodes or parses each target to check its format, length, pitch, level and tags. A fixture
 * supplies the folder, the options and a progress row. The tests change options between runs, and
 * a change stays in force for the later runs of the same test. The failure tests use a cancel, a
 * file size limit, damaged input or refused settings, and look at the result, the reason text and
 * whether a target file is left.
 */
#include "engine/pipelines.h"
#include "support/pair_pipelines.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "support/test_row.h"

#include <ogg/ogg.h>

#include "engine/file_list.h"
#include "engine/plain_window.h"
#include "engine/probe_mp3.h"
#include "support/decoder_tools.h"
#include "platform/files.h"
#include "formats/wav_writer.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/child_process.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/riff_walker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Each byte goes through unsigned char first; a plain char of 0x80 or more could be negative and
// would spread ones over the higher bytes. The bytes 44 AC 00 00 give 44100. The string must reach
// at least to at + 3.
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// Returns the value unsigned; callers that want a signed sample cast it to std::int16_t
// themselves, so 0xFFFF becomes -1.
std::uint32_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

// The facts of a 44-byte-header PCM WAV file, checked for consistency.
struct WavFacts {
  // All fields stay 0 when the file is too short for a header.
  std::uint32_t channels = 0, rate = 0, bits = 0, frames = 0;
};
// Demands that the data chunk reaches to the end of the file, so it does not suit a target with
// chunks behind the audio. The checks are EXPECTs, so a wrong field is reported and the facts are
// still returned.
WavFacts CheckWavHeader(const std::string& bytes) {
  WavFacts f;
  EXPECT_GE(bytes.size(), 44u);
  // Reading on would go past the end of the string.
  if (bytes.size() < 44) return f;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes. For 100 frames of 16-bit stereo the file has 444
  // bytes, this field holds 436 and the data size holds 400.
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(bytes, 16), 16u);
  EXPECT_EQ(Le16(bytes, 20), 1u);
  f.channels = Le16(bytes, 22);
  f.rate = Le32(bytes, 24);
  f.bits = Le16(bytes, 34);
  // Bytes per frame: 2 channels x 16 bits / 8 = 4. The byte rate and the block size stored in the
  // header must both follow from it.
  const std::uint32_t align = f.channels * f.bits / 8;
  EXPECT_EQ(Le32(bytes, 28), f.rate * align);
  EXPECT_EQ(Le16(bytes, 32), align);
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(Le32(bytes, 40), bytes.size() - 44);
  // The guard avoids a division by zero when the header claims no channels or no bits.
  f.frames = align ? static_cast<std::uint32_t>((bytes.size() - 44) / align) : 0;
  return f;
}

// Picks one channel from interleaved 16-bit samples after a 44-byte header: channel 1 of 2 is read
// at bytes 46, 50, 54 and so on. It runs to the end of the string, so callers cut off later chunks
// first; an odd last byte is ignored.
std::vector<std::int16_t> WavChannel16(const std::string& bytes, int channels, int channel) {
  std::vector<std::int16_t> out;
  for (std::size_t at = 44 + 2 * channel; at + 1 < bytes.size(); at += 2 * channels) {
    out.push_back(static_cast<std::int16_t>(Le16(bytes, at)));
  }
  return out;
}

// googletest builds a new fixture for each test, so the folder, options and row are not shared
// between tests, only between the runs inside one.
class PipelinesTest : public ::testing::Test {
 protected:
  std::string MakeOgg(const std::string& name, int channels, long rate, std::size_t frames,
                      std::vector<std::string> comments = {}, double amplitude = 0.5) {
    TestOggSpec spec;
    spec.channels = channels;
    spec.rate = rate;
    spec.frames = frames;
    spec.amplitude = amplitude;
    spec.comments = std::move(comments);
    const std::string path = dir.File(name);
    // An EXPECT, because ASSERT macros need a function that returns void. The path is returned
    // even if writing failed.
    EXPECT_TRUE(WriteTestOgg(path, spec));
    return path;
  }

  TempDir dir;
  ConvOptions options;
  // The name given here is the one that appears in the progress text checked by the tests.
  TestRow progress{"in.ogg"};
};

TEST_F(PipelinesTest, OggToMp3AutomaticParametersGiveConstantBitRate) {
  // The Info frame by the option; where the audio frames are too small for
  // it, it has the least bit rate that holds it.
  struct Case { long rate; int channels; int kbps; std::int32_t infoOption; bool info;
                int infoKbps; };
  // In the lower-rate cases an audio frame is small: at 22050 Hz, 32 kbps makes 72 x 32000 / 22050
  // = 104 bytes, while 56 kbps makes 182. That is why the Info frame's rate differs from that of
  // the audio there.
  for (const Case c : {Case{48000, 2, 128, 1, true, 128}, Case{48000, 2, 128, 0, false, 0},
                       Case{22050, 1, 32, 1, true, 56}, Case{8000, 1, 16, 1, true, 24}}) {
    SCOPED_TRACE(c.rate);
    SCOPED_TRACE(c.infoOption);
    options.WriteMp3InfoFrame = c.infoOption;
    // As many frames as the rate, so each source lasts one second.
    const std::string src = MakeOgg("in.ogg", c.channels, c.rate, c.rate);
    const std::string dst = dir.File("out.mp3");
    ASSERT_TRUE(ConvertOggToMp3(src, dst, options, progress));
    Mp3Decoded decoded;
    ASSERT_TRUE(DecodeMp3File(dst, decoded));
    EXPECT_EQ(decoded.sampleRate, c.rate);
    EXPECT_EQ(decoded.channels, c.channels);
    // The decoder adds the encoder's delay and frame padding, never loses audio.
    EXPECT_GE(decoded.totalSamples, static_cast<std::uint64_t>(c.rate));
    EXPECT_LE(decoded.totalSamples, static_cast<std::uint64_t>(c.rate) + 3 * 1152);
    const Mp3FrameWalk walk = WalkMp3Frames(ReadFileBytes(dst));
    ASSERT_FALSE(walk.frames.empty());
    for (std::size_t i = 0; i < walk.frames.size(); ++i) {
      // Exactly the first frame may be an Info frame, and only if the option asks for it; all
      // others must be audio at the one constant bit rate.
      EXPECT_EQ(walk.frames[i].xingOrInfo, c.info && i == 0) << i;
      EXPECT_EQ(walk.frames[i].bitRateKbps, c.info && i == 0 ? c.infoKbps : c.kbps);
    }
    // The row's text must have reached 100% by the time the pipeline returns.
    EXPECT_EQ(progress.window.m_upperText, "Converting in.ogg...100%");
  }
}

TEST_F(PipelinesTest, OggToMp3TagByOption) {
  // The comment names come in mixed case and the track number does not fit a byte, so the kept tag
  // shows how both are handled.
  const std::string src = MakeOgg("Song Name.ogg", 2, 44100, 4410,
                                  {"title=Kept Title", "GENRE=rock", "TRACKNUMBER=300", "FOO=bar"});
  // With 0 the stored title is used as it is and not replaced by the source's file name.
  options.ID3Tag.nameAsFileName = 0;
  std::strcpy(options.ID3Tag.title, "Stored");
  options.ID3Tag.genre = 144;
  options.ID3Tag.hasTrack = 1;
  options.ID3Tag.track = 5;
  struct Case { std::int32_t opt; const char* title; int genre; int track; };
  // When the source's tag is kept, "rock" becomes genre 17 and track 300 is stored in one byte as
  // 300 - 256 = 44. The last row shows that an option value outside the known three writes no tag.
  const Case cases[] = {{TAG_ADD, "Stored", 144, 5}, {TAG_KEEP, "Kept Title", 17, 44},
                        {TAG_NONE, nullptr, 0, 0}, {7, nullptr, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opt);
    options.ID3TagOpt = c.opt;
    const std::string dst = dir.File("out.mp3");
    ASSERT_TRUE(ConvertOggToMp3(src, dst, options, progress));
    const std::string bytes = ReadFileBytes(dst);
    // An ID3v1 tag is the last 128 bytes of the file and begins with "TAG".
    const std::string tail = bytes.substr(bytes.size() - 128);
    if (c.title == nullptr) {
      EXPECT_NE(tail.substr(0, 3), "TAG");
      continue;
    }
    ASSERT_EQ(tail.substr(0, 3), "TAG");
    // Reading from the third byte as a C string stops at the first zero, so the padding of the
    // title field is not compared.
    EXPECT_EQ(std::string(tail.c_str() + 3), c.title);
    // A zero at byte 125 marks the form of the tag that holds the track number at byte 126; the
    // genre is the last byte.
    EXPECT_EQ(tail[125], 0);
    EXPECT_EQ(static_cast<unsigned char>(tail[126]), c.track);
    EXPECT_EQ(static_cast<unsigned char>(tail[127]), c.genre);
  }
}

TEST_F(PipelinesTest, OggToWavHeadersAndDurations) {
  const long srcRate = 44100;
  const std::size_t frames = 30000;
  const std::string src = MakeOgg("in.ogg", 2, srcRate, frames);
  struct Case {
    const char* name;
    int autoFlag, rate, bits, channels;
    std::uint32_t expectRate, expectBits, expectChannels;
  };
  // The first row sets a manual format that differs from the source in all three values, so a
  // target that heeded it despite the automatic flag would fail.
  const Case cases[] = {
      {"automatic ignores the manual format", 1, 22050, 8, 1, 44100, 16, 2},
      {"manual, same format: no stage", 0, 44100, 16, 2, 44100, 16, 2},
      {"width only", 0, 44100, 8, 2, 44100, 8, 2},
      {"resampling down", 0, 22050, 16, 2, 22050, 16, 2},
      {"resampling up", 0, 48000, 16, 2, 48000, 16, 2},
      {"mixing to mono", 0, 44100, 16, 1, 44100, 16, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All four options are set for each case, because they would otherwise carry over from the one
    // before.
    options.AutoDestWAVEncodingParam = c.autoFlag;
    options.WAVSampleRate = c.rate;
    options.WAVBitsPerSample = c.bits;
    options.WAVChannelNum = c.channels;
    const std::string dst = dir.File("out.wav");
    ASSERT_TRUE(ConvertOggToWav(src, dst, options, progress));
    const WavFacts f = CheckWavHeader(ReadFileBytes(dst));
    EXPECT_EQ(f.rate, c.expectRate);
    EXPECT_EQ(f.bits, c.expectBits);
    EXPECT_EQ(f.channels, c.expectChannels);
    // 30000 frames at 44100 Hz become 15000 at 22050 Hz and 32653 at 48000 Hz.
    const double expected = std::round(frames * double(c.expectRate) / srcRate);
    EXPECT_NEAR(f.frames, expected, 1.0);
  }
}

TEST_F(PipelinesTest, OggToWavResampledToneKeepsPitchAndLevel) {
  const std::string src = MakeOgg("in.ogg", 1, 22050, 22050);
  options.AutoDestWAVEncodingParam = 0;
  options.WAVSampleRate = 48000;
  options.WAVChannelNum = 2;
  options.WAVBitsPerSample = 16;
  const std::string dst = dir.File("out.wav");
  ASSERT_TRUE(ConvertOggToWav(src, dst, options, progress));
  const std::string bytes = ReadFileBytes(dst);
  const auto left = WavChannel16(bytes, 2, 0);
  // One source channel goes to both outputs, so the two must be equal sample by sample and not
  // just similar in level.
  EXPECT_EQ(left, WavChannel16(bytes, 2, 1));
  EXPECT_NEAR(EstimateFrequency(left, 48000), ToneFrequency(0), 5.0);
  // The source has amplitude 0.5, so its RMS is about 0.354 and must survive the rate change.
  EXPECT_NEAR(RmsLevel(left), 0.5 / std::sqrt(2.0), 0.05);
}

// A chained source whose second link halves the rate and has one channel:
// every target has the whole length at its own rate, and the second link's
// tone keeps its pitch (played at the first link's rate it would sound an
// octave up, in half the time).
TEST_F(PipelinesTest, ChainedOggWithRateChangeConvertsEveryLinkAtItsOwnRate) {
  // Both links last one second at their own rate, so at any target rate they fill equal halves.
  TestOggSpec first;
  first.channels = 2;
  first.rate = 44100;
  first.frames = 44100;
  TestOggSpec second;
  second.channels = 1;
  second.rate = 22050;
  second.frames = 22050;
  const std::string src = dir.File("chain.ogg");
  ASSERT_TRUE(WriteTestOggChain(src, {first, second}));

  enum Target { kWav, kOgg, kMp3 };
  struct Case {
    const char* name;
    Target target;
    int manualWavRate;  // 0: automatic
    int rate, channels;
    double slack;       // more frames the target may hold (encoder delay, padding)
  };
  const Case cases[] = {
      {"WAV, automatic", kWav, 0, 44100, 2, 2},
      {"WAV at 48 kHz mono", kWav, 48000, 48000, 1, 2},
      {"Ogg, automatic", kOgg, 0, 44100, 2, 1152},
      {"MP3, automatic", kMp3, 0, 44100, 2, 3 * 1152},
  };
  // This array and the one of file names are indexed by Target, so their order must follow the
  // enum: WAV, Ogg, MP3.
  const Pipeline pipelines[] = {ConvertOggToWav, ConvertOggToOgg, ConvertOggToMp3};
  const char* const names[] = {"out.wav", "out.ogg", "out.mp3"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A manual rate of 0 switches the automatic format on; the stored sample rate of 0 then plays
    // no part.
    options.AutoDestWAVEncodingParam = c.manualWavRate == 0;
    options.WAVSampleRate = c.manualWavRate;
    options.WAVChannelNum = c.channels;
    options.WAVBitsPerSample = 16;
    const std::string dst = dir.File(names[c.target]);
    ASSERT_TRUE(pipelines[c.target](src, dst, options, progress));
    EXPECT_EQ(progress.window.m_upperText, "Converting in.ogg...100%");

    // Each target kind is decoded in its own way into the same three values, so the checks below
    // are shared by all of them.
    std::vector<std::int16_t> left;
    int rate = 0, channels = 0;
    if (c.target == kWav) {
      const std::string bytes = ReadFileBytes(dst);
      const WavFacts f = CheckWavHeader(bytes);
      rate = static_cast<int>(f.rate);
      channels = static_cast<int>(f.channels);
      left = WavChannel16(bytes, channels, 0);
    } else if (c.target == kOgg) {
      DecodedOgg decoded;
      ASSERT_TRUE(DecodeOggFile(dst, decoded));
      rate = static_cast<int>(decoded.rate);
      channels = decoded.channels;
      left = decoded.Channel(0);
    } else {
      Mp3Decoded decoded;
      ASSERT_TRUE(DecodeMp3File(dst, decoded));
      rate = decoded.sampleRate;
      channels = decoded.channels;
      left = ChannelOf(decoded.pcm, channels, 0);
    }
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(channels, c.channels);
    // One second per link.
    const double frames = 2.0 * c.rate;
    // The lower bound is tight, as audio must not be lost, while the upper bound leaves room for
    // the padding an encoder may add.
    EXPECT_GE(static_cast<double>(left.size()), frames - 2);
    EXPECT_LE(static_cast<double>(left.size()), frames + c.slack);
    for (int link = 0; link < 2; ++link) {
      SCOPED_TRACE("link " + std::to_string(link));
      // Takes 0.7 s from within each link, from 0.15 s to 0.85 s of it, so the join and the edges
      // do not disturb the estimate. For the second link at 44100 Hz it starts near sample 50715.
      const auto from = left.begin() + static_cast<long>((link + 0.15) * c.rate);
      const std::vector<std::int16_t> part(from, from + static_cast<long>(0.7 * c.rate));
      EXPECT_NEAR(EstimateFrequency(part, c.rate), ToneFrequency(0), 5.0);
    }
  }
}

// Two MP3 files joined end to end, 1 s of mono at 22.05 kHz then 2 s of
// stereo at 44.1 kHz, each with its own tags and Info frame: every target
// (automatic: the first part's rate and channels) holds all 3 s, the second
// part resampled to keep its pitch, and the list shows that length.
TEST_F(PipelinesTest, JoinedMp3WithRateChangeConvertsEveryPart) {
  // These arrays are indexed by part, so one index gives a part's rate, channels, bit rate, length
  // and tone.
  const int rates[2] = {22050, 44100}, channels[2] = {1, 2}, kbps[2] = {64, 128};
  const double seconds[2] = {1, 2}, tones[2] = {500, 1500};
  std::string bytes;
  for (int k = 0; k < 2; ++k) {
    TestMp3File file;
    file.prefix = Id3v2Tag(300);
    file.id3v1 = MakeId3v1("t", "a", 1, 1);
    file.audio.sampleRate = rates[k];
    file.audio.channels = channels[k];
    file.audio.mode = channels[k] == 1 ? Mp3Mode::kMono : Mp3Mode::kJointStereo;
    file.audio.bitrate = kbps[k];
    file.audio.frames = static_cast<std::size_t>(seconds[k] * rates[k]);
    file.audio.toneHz = tones[k];
    file.audio.infoHeader = true;
    const std::string one = MakeTestMp3(file);
    ASSERT_FALSE(one.empty());
    // Tags and Info frame are part of each piece, so the second part's sit in the middle of the
    // joined file and must not be taken for audio or for its end.
    bytes += one;
  }
  const std::string src = dir.File("joined.mp3");
  ASSERT_TRUE(WriteFileBytes(src, bytes));
  const double frames = 3.0 * rates[0];

  SourceEntry listed;
  std::string reason;
  ASSERT_TRUE(ProbeMp3File(src, listed, reason));
  // The listed length is counted at the first part's rate: 22050 samples, plus 88200 at 44100 Hz
  // which become 44100, make 66150.
  EXPECT_EQ(listed.m_totalSamples, static_cast<std::uint32_t>(frames));
  EXPECT_EQ(listed.m_sampleRate, static_cast<std::uint32_t>(rates[0]));

  enum Target { kWav, kMp3, kOgg };
  struct Case {
    const char* name;
    Target kind;
    Pipeline pipeline;
    const char* target;
  };
  const Case cases[] = {
      {"WAV", kWav, ConvertMp3ToWav, "out.wav"},
      {"MP3", kMp3, ConvertMp3ToMp3, "out.mp3"},
      {"Ogg", kOgg, ConvertMp3ToOgg, "out.ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = dir.File(c.target);
    ASSERT_TRUE(c.pipeline(src, dst, options, progress));
    std::vector<std::int16_t> left;
    int rate = 0, count = 0;
    if (c.kind == kWav) {
      // The data chunk, then the LIST chunk with the source's tag.
      const std::string wav = ReadFileBytes(dst);
      // The fields are read directly because CheckWavHeader expects the file to end with the data
      // chunk.
      rate = static_cast<int>(Le32(wav, 24));
      count = static_cast<int>(Le16(wav, 22));
      ASSERT_EQ(wav.substr(36, 4), "data");
      // Cut after the data chunk, or the bytes of the tag chunk would be read as samples.
      left = WavChannel16(wav.substr(0, 44 + Le32(wav, 40)), count, 0);
    } else if (c.kind == kOgg) {
      DecodedOgg decoded;
      ASSERT_TRUE(DecodeOggFile(dst, decoded));
      rate = static_cast<int>(decoded.rate);
      count = decoded.channels;
      left = decoded.Channel(0);
    } else {
      // Gapless: what other players decode is the target's length.
      Mp3Decoded decoded;
      ASSERT_TRUE(DecodeMp3File(dst, decoded));
      rate = decoded.sampleRate;
      count = decoded.channels;
      // The count is optional; when none is returned this check is skipped and the rest still
      // runs.
      if (const auto played = FfmpegDecodedSamples(dst, count)) {
        EXPECT_NEAR(static_cast<double>(*played), frames, 2);
      }
      left = ChannelOf(decoded.pcm, count, 0);
    }
    EXPECT_EQ(rate, rates[0]);
    EXPECT_EQ(count, channels[0]);
    const double slack = c.kind == kWav ? 2 : 3 * 1152;
    EXPECT_GE(static_cast<double>(left.size()), frames - 2);
    EXPECT_LE(static_cast<double>(left.size()), frames + slack);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE("part " + std::to_string(k));
      // The second part begins after the first one's second, and the window of 0.7 s lies well
      // inside either part.
      const double start = k == 0 ? 0 : seconds[0];
      const auto from = left.begin() + static_cast<long>((start + 0.15) * rate);
      const std::vector<std::int16_t> part(from, from + static_cast<long>(0.7 * rate));
      // Had the second part been written without resampling, its 1500 Hz tone would come out at
      // 750 Hz, far outside the tolerance.
      EXPECT_NEAR(EstimateFrequency(part, rate), tones[k], 5.0);
    }
  }
}

TEST_F(PipelinesTest, AmplificationScalesTheLevel) {
  // Amplitude 0.2 leaves headroom: scaled by 2.5 it reaches about 0.5, so clipping cannot lower
  // the measured ratio.
  const std::string src = MakeOgg("in.ogg", 2, 44100, 22050, {}, 0.2);
  const std::string plain = dir.File("plain.wav"), loud = dir.File("loud.wav");
  options.AmplifyWAV = 1;
  options.AmplifyWAVCoeff = 100;  // 100 switches scaling off
  ASSERT_TRUE(ConvertOggToWav(src, plain, options, progress));
  options.AmplifyWAVCoeff = 250;
  ASSERT_TRUE(ConvertOggToWav(src, loud, options, progress));
  // Dividing two levels measured in the same way removes the source's own level and the codec's
  // small change to it.
  const double ratio = RmsLevel(WavChannel16(ReadFileBytes(loud), 2, 0)) /
                       RmsLevel(WavChannel16(ReadFileBytes(plain), 2, 0));
  EXPECT_NEAR(ratio, 2.5, 0.02);
}

// With MixSurroundDown off, a six-channel source keeps its channels in an
// automatic WAV target (in WAVE order: Vorbis's front right is its third)
// and converts as its first two channels to MP3.
TEST_F(PipelinesTest, SixChannelSourceConvertsAsItsFirstTwoChannels) {
  options.MixSurroundDown = 0;
  const std::string src = MakeOgg("six.ogg", 6, 44100, 44100);
  const std::string wav = dir.File("six.wav");
  ASSERT_TRUE(ConvertOggToWav(src, wav, options, progress));
  const std::string bytes = ReadFileBytes(wav);
  // The chunks are looked up by name, so the test does not depend on where the audio starts in a
  // six-channel file.
  const test::RiffWalk walk = test::WalkRiff(bytes);
  const test::RiffChunk* fmt = walk.Find("fmt ");
  const test::RiffChunk* data = walk.Find("data");
  ASSERT_TRUE(fmt && data) << walk.error;
  EXPECT_EQ(test::ParseFmt(bytes.substr(fmt->body, fmt->size)).channels, 6u);
  // The audio as a plain file would hold it, for the channel reader.
  const std::string audio = std::string(44, '\0') + bytes.substr(data->body, data->size);
  // Each source channel has its own tone. Vorbis orders the front channels left, centre, right and
  // WAVE left, right, centre, so the WAV's second channel must carry the source's third tone.
  EXPECT_NEAR(EstimateFrequency(WavChannel16(audio, 6, 0), 44100), ToneFrequency(0), 5.0);
  EXPECT_NEAR(EstimateFrequency(WavChannel16(audio, 6, 1), 44100), ToneFrequency(2), 5.0);
  const std::string mp3 = dir.File("six.mp3");
  ASSERT_TRUE(ConvertOggToMp3(src, mp3, options, progress));
  for (const auto& frame : WalkMp3Frames(ReadFileBytes(mp3)).frames) {
    // The automatic bit rate must be the one for two channels, not one scaled up for six.
    EXPECT_EQ(frame.bitRateKbps, 128);
  }
}

// With MixSurroundDown off, six-channel Ogg and WAV sources encoded to Ogg
// keep their first two channels.
TEST_F(PipelinesTest, SixChannelSourcesToOggKeepTheirFirstTwoChannels) {
  options.MixSurroundDown = 0;
  const std::string wav = dir.File("six.wav");
  // Each channel carries its own tone, so the frequencies below tell which source channels were
  // kept.
  ASSERT_TRUE(WriteTestWav16(wav, 6, 44100, MakePcm(6, 44100, 44100, Signal::kTone)));
  struct Case { const char* name; Pipeline pipeline; std::string source; };
  const Case cases[] = {{"ogg to ogg", ConvertOggToOgg, MakeOgg("six.ogg", 6, 44100, 44100)},
                        {"wav to ogg", ConvertWavToOgg, wav}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = dir.File("six-target.ogg");
    ASSERT_TRUE(c.pipeline(c.source, dst, options, progress));
    DecodedOgg decoded;
    ASSERT_TRUE(DecodeOggFile(dst, decoded));
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_NEAR(EstimateFrequency(decoded.Channel(0), 44100), ToneFrequency(0), 5.0);
    // The second channel must hold the tone with index 1 in both cases. For the Ogg source that is
    // the second channel in Vorbis order, so no reordering is expected on this route.
    EXPECT_NEAR(EstimateFrequency(decoded.Channel(1), 44100), ToneFrequency(1), 5.0);
  }
}

// Every pipeline: Cancel in the middle fails the run and removes the target.
TEST_F(PipelinesTest, CancelInTheMiddleRemovesTheTarget) {
  // Three seconds of audio keep the Ogg and WAV sources busy beyond the fifth pump, where the
  // cancel comes.
  const std::string ogg = MakeOgg("in.ogg", 2, 44100, 44100 * 3);
  const std::string mp3 = dir.File("in.mp3");
  ASSERT_TRUE(WriteTestMp3(mp3, TestMp3File{}));
  const std::string wav = dir.File("in.wav");
  ASSERT_TRUE(WriteTestWav16(wav, 2, 44100, MakePcm(2, 44100, 44100 * 3, Signal::kTone)));
  struct Case { const char* name; Pipeline pipeline; std::string source; };
  const Case cases[] = {{"ogg to mp3", ConvertOggToMp3, ogg}, {"ogg to wav", ConvertOggToWav, ogg},
                        {"ogg to ogg", ConvertOggToOgg, ogg}, {"mp3 to ogg", ConvertMp3ToOgg, mp3},
                        {"wav to ogg", ConvertWavToOgg, wav}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new row for each case, since a cancelled one cannot serve the next run.
    TestRow window;
    int pumps = 0;
    // The callback counts the pipeline's pumps and cancels on the fifth. Expecting exactly 5
    // afterwards means that the run stopped without pumping again.
    window.onPump = [&] {
      if (++pumps == 5) window.Cancel();
    };
    // The neutral extension serves all cases, as the function called decides the format and not
    // the file name.
    const std::string dst = dir.File("target.out");
    EXPECT_FALSE(c.pipeline(c.source, dst, options, window));
    EXPECT_EQ(pumps, 5);
    EXPECT_FALSE(FileExists(dst));
  }
}

// A file-size limit makes writes fail: the run fails and leaves no target.
TEST_F(PipelinesTest, WriteFailureFailsTheRunAndRemovesTheTarget) {
  const std::string ogg = MakeOgg("in.ogg", 2, 44100, 44100 * 4);
  struct Case { const char* name; Pipeline pipeline; std::uint64_t limit; };
  // The WAV would need 4 x 44100 x 4 = 705600 bytes of audio, far above 100000. A limit of 44
  // bytes has room for the plain header and no sample.
  const Case cases[] = {{"wav, mid-file", ConvertOggToWav, 100000},
                        {"wav, header patch only", ConvertOggToWav, 44},
                        {"mp3, mid-file", ConvertOggToMp3, 20000},
                        {"ogg, mid-file", ConvertOggToOgg, 8000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = dir.File("limited.out");
    const int code = RunWithFileSizeLimit(c.limit, [&] {
      TestRow window;
      const bool ok = c.pipeline(ogg, dst, options, window);
      // The three outcomes are told apart by number: only a run that reports failure and leaves no
      // file gives 0.
      return ok ? 10 : (FileExists(dst) ? 11 : 0);
    });
    EXPECT_EQ(code, 0) << "10: reported success, 11: target left behind";
  }
}

// Lengths a header lies about (an Info frame's count of 2^32 - 1 frames, a
// last Ogg granule far past the data) are not what a WAV target of the
// source needs: it converts under a limit far below the claim, and the MP3
// source lists its true length.
TEST_F(PipelinesTest, WavTargetOfALyingLengthConvertsUnderALimit) {
  TestMp3File mp3File;
  mp3File.audio.infoHeader = true;
  std::string mp3 = MakeTestMp3(mp3File);  // 1 s, 44.1 kHz stereo, 128 kbps
  // The patch below writes bytes 44 to 47, so the file has to be longer than that.
  ASSERT_GT(mp3.size(), 48u);
  // Four bytes replace four, so nothing behind them moves. The offset is 4 for the frame header,
  // 32 for the side info of MPEG-1 stereo, 4 for "Info" and 4 for the flags.
  mp3.replace(44, 4, "\xFF\xFF\xFF\xFF");  // the frame count after header, side info, "Info", flags
  ASSERT_TRUE(WriteFileBytes(dir.File("lying.mp3"), mp3));

  std::string ogg;
  TestOggSpec spec;
  ASSERT_TRUE(EncodeTestOgg(spec, 7, ogg));  // 1 s, 44.1 kHz stereo
  std::vector<std::string> pages = SplitOggPages(ogg);
  std::string& last = pages.back();
  // An Ogg page header is 27 bytes plus one length byte per segment, and byte 26 holds the number
  // of segments.
  const auto header = static_cast<long>(27 + static_cast<unsigned char>(last[26]));
  ogg_page p{reinterpret_cast<unsigned char*>(last.data()), header,
             reinterpret_cast<unsigned char*>(last.data()) + header,
             static_cast<long>(last.size()) - header};
  const std::uint64_t far = std::uint64_t{1} << 32;  // 27 hours
  // The granule position lies in bytes 6 to 13, lowest byte first.
  for (int i = 0; i < 8; ++i) last[6 + i] = static_cast<char>(far >> (8 * i));
  // The page checksum covers the header, so it is computed again after the change; with the old
  // one libogg would drop the page. The struct points into the page's own bytes, so this has to
  // come before the pages are joined.
  ogg_page_checksum_set(&p);
  std::string lyingOgg;
  for (const std::string& page : pages) lyingOgg += page;
  ASSERT_TRUE(WriteFileBytes(dir.File("lying.ogg"), lyingOgg));

  SourceEntry listed;
  std::string reason;
  ASSERT_TRUE(ProbeFile(dir.File("lying.mp3"), listed, reason)) << reason;
  // The list must show about one second, within two frames, and not the count claimed by the
  // header.
  EXPECT_NEAR(listed.m_totalSamples, 44100, 1152 * 2);

  struct Case { const char* name; Pipeline pipeline; std::string source; };
  const Case cases[] = {{"mp3", ConvertMp3ToWav, dir.File("lying.mp3")},
                        {"ogg", ConvertOggToWav, dir.File("lying.ogg")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = dir.File("out.wav");
    // The limit is 1048576 bytes. One second of audio needs 44 + 176400 = 176444, while a target
    // sized from the claimed length would need gigabytes.
    const int code = RunWithFileSizeLimit(1 << 20, [&] {
      TestRow window;
      if (!c.pipeline(c.source, dst, options, window)) return 10;
      const std::optional<std::uint64_t> size = GetFileSize(dst);
      // Accepts from one second up to 192043 bytes, which leaves 3900 frames for decoder delay and
      // padding. A missing file also counts as a failure.
      return size && *size >= 44 + 44100 * 4 && *size < 44 + 48000 * 4 ? 0 : 11;
    });
    EXPECT_EQ(code, 0) << "10: refused, 11: not the source's length";
  }
}

// A WAV target that would outgrow a limit known before the work fails at
// once, naming the limit, with no sample converted and no target left.
TEST_F(PipelinesTest, WavTargetBeyondAKnownLimitFailsBeforeTheWork) {
  const std::string ogg = MakeOgg("in.ogg", 2, 44100, 44100 * 4);
  const std::string dst = dir.File("limited.wav");
  // The target would take 705644 bytes, over three times the limit, so the refusal can be made
  // from the source's length alone.
  const int code = RunWithFileSizeLimit(200000, [&] {
    TestRow window;
    if (ConvertOggToWav(ogg, dst, options, window)) return 10;
    if (FileExists(dst)) return 11;
    if (window.control.Reason().find("file size limit") == std::string::npos) return 12;
    // Done counts the progress made; 0 shows that the refusal came before any conversion.
    return window.control.Done() == 0 ? 0 : 13;
  });
  EXPECT_EQ(code, 0) << "10: success, 11: target left, 12: limit not named, 13: work done";
}

TEST_F(PipelinesTest, UnreadableSourceOrUnwritableTargetFailsWithNoFile) {
  const std::string ogg = MakeOgg("in.ogg", 1, 8000, 8000);
  ASSERT_TRUE(WriteFileBytes(dir.File("junk.ogg"), "not audio at all"));
  // Here the source cannot be opened as Ogg; in the WAV case below the source is good and the
  // target's folder does not exist.
  EXPECT_FALSE(ConvertOggToMp3(dir.File("junk.ogg"), dir.File("a.mp3"), options, progress));
  EXPECT_FALSE(FileExists(dir.File("a.mp3")));
  EXPECT_FALSE(ConvertOggToWav(ogg, dir.File("no/such/folder.wav"), options, progress));
  // Settings LAME refuses fail at Start with no file left behind.
  options.AutoDestMP3EncodingParam = 0;
  // 1234 Hz is not an MPEG audio rate. Manual mode has to be switched on first, or this value
  // would be ignored.
  options.MP3SampleRate = 1234;
  EXPECT_FALSE(ConvertOggToMp3(ogg, dir.File("b.mp3"), options, progress));
  EXPECT_FALSE(FileExists(dir.File("b.mp3")));
}

TEST_F(PipelinesTest, ToOggAutomaticAndManualFormats) {
  const std::string ogg = MakeOgg("in.ogg", 2, 48000, 48000);
  TestMp3File mp3File;
  mp3File.audio.sampleRate = 48000;
  mp3File.audio.frames = 48000;
  const std::string mp3 = dir.File("in.mp3");
  ASSERT_TRUE(WriteTestMp3(mp3, mp3File));
  Mp3Decoded mp3Decoded;
  // The MP3 is decoded once to learn its real length, which includes the delay and padding added
  // when it was encoded. That, not 48000, is what its Ogg target is compared with.
  ASSERT_TRUE(DecodeMp3File(mp3, mp3Decoded));

  struct Case { const char* name; Pipeline pipeline; std::string source; double sourceFrames; };
  const Case cases[] = {{"ogg", ConvertOggToOgg, ogg, 48000.0},
                        {"mp3", ConvertMp3ToOgg, mp3, double(mp3Decoded.totalSamples)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dst = dir.File("out.ogg");
    // Set again in each round, because the manual half of the round before has switched it off.
    options.AutoDestOGGEncodingParam = 1;
    ASSERT_TRUE(c.pipeline(c.source, dst, options, progress));
    DecodedOgg decoded;
    ASSERT_TRUE(DecodeOggFile(dst, decoded));
    EXPECT_EQ(decoded.rate, 48000);
    EXPECT_EQ(decoded.channels, 2);
    EXPECT_EQ(decoded.bitRateNominal, 128000);
    // One MP3 frame of 1152 samples is the tolerance in both modes.
    EXPECT_NEAR(double(decoded.Frames()), c.sourceFrames, 1152.0);

    options.AutoDestOGGEncodingParam = 0;
    options.OGGSampleRate = 22050;
    options.OGGChannels = 1;
    options.OGGBitRate = 48000;
    ASSERT_TRUE(c.pipeline(c.source, dst, options, progress));
    ASSERT_TRUE(DecodeOggFile(dst, decoded));
    EXPECT_EQ(decoded.rate, 22050);
    EXPECT_EQ(decoded.channels, 1);
    // The length scales with the rate: 48000 source frames become 22050.
    EXPECT_NEAR(double(decoded.Frames()), c.sourceFrames * 22050 / 48000, 1152.0);
  }
}

TEST_F(PipelinesTest, ToOggCommentsByOption) {
  // Mixed-case names and one comment outside the usual fields let the cases show the order and the
  // spelling of what is carried over.
  const std::string ogg = MakeOgg("Tune.ogg", 2, 44100, 4410,
                                  {"TITLE=Own", "artist=Band", "EXTRA=carried"});
  TestMp3File tagged;
  tagged.id3v1 = MakeId3v1("Mp3 Title", "Mp3 Artist", 144, 7);
  const std::string mp3 = dir.File("tagged.mp3");
  ASSERT_TRUE(WriteTestMp3(mp3, tagged));
  const std::string bare = dir.File("bare.mp3");
  ASSERT_TRUE(WriteTestMp3(bare, TestMp3File{}));
  // WAV is a source without a tag, to show that keeping yields an empty list instead of the stored
  // values.
  const std::string wav = dir.File("in.wav");
  ASSERT_TRUE(WriteTestWav16(wav, 2, 44100, MakePcm(2, 44100, 4410, Signal::kTone)));

  using Comments = std::vector<std::string>;
  struct Case { const char* name; std::int32_t opt; Pipeline pipeline; std::string source; Comments expected; };
  const Case cases[] = {
      {"add: stored tag, title from file name", TAG_ADD, ConvertOggToOgg, ogg, {"TITLE=Tune"}},
      {"keep: ogg's seven texts first, then the rest", TAG_KEEP, ConvertOggToOgg, ogg,
       {"TITLE=Own", "ARTIST=Band", "EXTRA=carried"}},
      {"keep: mp3 record", TAG_KEEP, ConvertMp3ToOgg, mp3,
       {"TITLE=Mp3 Title", "ARTIST=Mp3 Artist", "GENRE=Trash Metal", "TRACKNUMBER=7"}},
      {"keep: mp3 without record", TAG_KEEP, ConvertMp3ToOgg, bare, {}},
      {"keep: wav has no tag", TAG_KEEP, ConvertWavToOgg, wav, {}},
      {"none", TAG_NONE, ConvertOggToOgg, ogg, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Ogg targets have their own tag option, separate from the one that governs MP3 targets.
    options.OGGID3TagOpt = c.opt;
    const std::string dst = dir.File("out.ogg");
    ASSERT_TRUE(c.pipeline(c.source, dst, options, progress));
    DecodedOgg decoded;
    ASSERT_TRUE(DecodeOggFile(dst, decoded));
    // The lists are compared whole, so order, spelling and extra entries all count: "artist=Band"
    // has to come back as "ARTIST=Band", after the title.
    EXPECT_EQ(decoded.comments, c.expected);
  }
}

TEST_F(PipelinesTest, WavToOggFormats) {
  // An 8-bit mono 22050 Hz source gets a widening stage even in automatic mode.
  const std::string wav8 = dir.File("eight.wav");
  {
    CWavWriter writer;
    ASSERT_TRUE(writer.Open(wav8, false, 8, 22050));
    std::vector<std::uint8_t> block(1000);
    // 22 blocks of 1000 samples make 22000 in all, a little under one second.
    for (int i = 0; i < 22; ++i) {
      for (std::size_t k = 0; k < block.size(); ++k) {
        // The phase uses i * 1000 + k, the position in the whole file, so the tone has no break
        // between blocks. The values stay within 68..188 around silence at 128.
        block[k] = static_cast<std::uint8_t>(128 + 60 * std::sin(2 * M_PI * 440 * (i * 1000 + k) / 22050.0));
      }
      ASSERT_TRUE(writer.WriteBlock8(block.data(), nullptr, 1000));
    }
    // The writer must be closed before the pipeline opens the file it wrote.
    ASSERT_TRUE(writer.Close());
  }
  const std::string dst = dir.File("out.ogg");
  ASSERT_TRUE(ConvertWavToOgg(wav8, dst, options, progress));
  DecodedOgg decoded;
  ASSERT_TRUE(DecodeOggFile(dst, decoded));
  EXPECT_EQ(decoded.rate, 22050);
  EXPECT_EQ(decoded.channels, 1);
  EXPECT_EQ(decoded.bitRateNominal, 32000);
  // The length is exact: neither the widening stage nor the encoder may add or lose a sample.
  EXPECT_EQ(decoded.Frames(), 22000u);
  EXPECT_NEAR(EstimateFrequency(decoded.samples, 22050), 440.0, 5.0);

  // 16-bit stereo with one channel asked for: a mono Ogg file.
  const std::string wav16 = dir.File("stereo.wav");
  ASSERT_TRUE(WriteTestWav16(wav16, 2, 44100, MakePcm(2, 44100, 44100, Signal::kTone)));
  options.AutoDestOGGEncodingParam = 0;
  options.OGGSampleRate = 44100;
  options.OGGChannels = 1;
  options.OGGBitRate = 64000;
  ASSERT_TRUE(ConvertWavToOgg(wav16, dst, options, progress));
  ASSERT_TRUE(DecodeOggFile(dst, decoded));
  EXPECT_EQ(decoded.channels, 1);
  // The rate is unchanged, so mixing two channels into one must leave the number of frames as it
  // was.
  EXPECT_EQ(decoded.Frames(), 44100u);
}

TEST_F(PipelinesTest, ToOggRefusalsLeaveNoFile) {
  // IEEE float of 24 bits: the WAV reader has no decoder for it.
  std::string wav = "RIFF" + std::string(4, '\0') + "WAVEfmt ";
  const unsigned char fmt[] = {16, 0, 0, 0, 3, 0, 1, 0, 0x44, 0xAC, 0, 0,
                               0x8C, 0xE3, 1, 0, 3, 0, 24, 0};
  wav.append(reinterpret_cast<const char*>(fmt), sizeof fmt);
  wav += "data";
  // 0x012C is 300, the number of zero bytes appended below as audio.
  const unsigned char size[] = {0x2C, 0x01, 0, 0};
  wav.append(reinterpret_cast<const char*>(size), 4);
  wav.append(300, '\0');
  ASSERT_TRUE(WriteFileBytes(dir.File("float24.wav"), wav));
  EXPECT_FALSE(ConvertWavToOgg(dir.File("float24.wav"), dir.File("a.ogg"), options, progress));
  EXPECT_FALSE(FileExists(dir.File("a.ogg")));

  // A bit rate the encoder refuses for the rate.
  const std::string ogg = MakeOgg("in.ogg", 1, 8000, 8000);
  options.AutoDestOGGEncodingParam = 0;
  options.OGGSampleRate = 8000;
  options.OGGChannels = 1;
  // 480 kbps for one channel at 8000 Hz; the source itself is good, so the refusal comes from the
  // settings.
  options.OGGBitRate = 480000;
  EXPECT_FALSE(ConvertOggToOgg(ogg, dir.File("b.ogg"), options, progress));
  EXPECT_FALSE(FileExists(dir.File("b.ogg")));
}

// A source above 48 kHz in automatic mode: an Ogg target keeps its rate,
// encoded in quality mode (the Vorbis encoder has no bit-rate settings above
// 50 kHz) at about the average the same noise gets at 48 kHz, and lists that
// average; MPEG audio has no rate above 48 kHz, so an MP3 target is made at
// 48 kHz with the automatic bit rate, same length and pitch. Manual settings
// the encoder refuses still fail, with the reason.
TEST_F(PipelinesTest, HighRateSourcesKeepTheirRateInOggAndBecome48kHzInMp3) {
  // Set by the first rate in the loop and used by all later ones, so 48000 must stay first in the
  // list.
  double kbpsAt48 = 0;
  for (const long rate : {48000L, 88200L, 96000L, 192000L}) {
    SCOPED_TRACE(rate);
    const std::string wav = dir.File("in" + std::to_string(rate) + ".wav");
    // Noise rather than a tone gives the encoder a steady load, so that average bit rates can be
    // compared between rates.
    ASSERT_TRUE(WriteTestWav16(wav, 2, rate, MakePcm(2, rate, rate, Signal::kNoise, 0.3)));
    const std::string target = dir.File("a.ogg");
    ASSERT_TRUE(ConvertWavToOgg(wav, target, options, progress)) << progress.control.Reason();
    DecodedOgg ogg;
    ASSERT_TRUE(DecodeOggFile(target, ogg));
    EXPECT_EQ(ogg.rate, rate);
    EXPECT_EQ(ogg.channels, 2);
    EXPECT_EQ(ogg.Frames(), static_cast<std::size_t>(rate));
    // The audio's bytes: the pages after the headers' (whose granule is 0).
    double audioKbps = 0;
    for (const std::string& page : SplitOggPages(ReadFileBytes(target))) {
      std::int64_t granule = 0;
      std::memcpy(&granule, page.data() + 6, sizeof granule);
      // The source lasts one second, so the kilobits summed over the pages are also the kilobits
      // per second.
      if (granule != 0) audioKbps += 8.0 * page.size() / 1000;
    }
    SourceEntry entry;
    std::string reason;
    ASSERT_TRUE(ProbeFile(target, entry, reason)) << reason;
    if (rate == 48000) {
      EXPECT_EQ(ogg.bitRateNominal, 128000);
      kbpsAt48 = audioKbps;
      // The 48 kHz run only supplies the baseline; the comparisons below are for the higher rates.
      continue;
    }
    // A nominal rate of 0 or less means that the file states none, as expected in quality mode.
    EXPECT_LE(ogg.bitRateNominal, 0);
    EXPECT_GT(audioKbps, 0.75 * kbpsAt48);
    EXPECT_LT(audioKbps, 1.5 * kbpsAt48);
    // With no nominal rate to show, the listed bit rate has to come from the size of the file,
    // here within 1 kbps of the sum above.
    EXPECT_NEAR(entry.m_bitRate, audioKbps, 1.0);
  }

  constexpr long kRate = 96000;
  ASSERT_TRUE(WriteTestWav16(dir.File("in.wav"), 2, kRate, MakePcm(2, kRate, kRate, Signal::kTone)));
  // Every source to MP3: Ogg Vorbis and WAV.
  const std::pair<Pipeline, std::string> toMp3[] = {
      {ConvertOggToMp3, MakeOgg("in.ogg", 2, kRate, kRate)},
      {ConvertWavToMp3, dir.File("in.wav")}};
  for (const auto& [pipeline, src] : toMp3) {
    SCOPED_TRACE(src);
    // A fresh row for each source, so the reason printed on failure belongs to this run.
    TestRow mp3Row;
    ASSERT_TRUE(pipeline(src, dir.File("b.mp3"), options, mp3Row)) << mp3Row.control.Reason();
    Mp3Decoded mp3;
    ASSERT_TRUE(DecodeMp3File(dir.File("b.mp3"), mp3));
    EXPECT_EQ(mp3.sampleRate, 48000);
    EXPECT_EQ(mp3.channels, 2);
    EXPECT_EQ(mp3.bitRateKbps, 128);
    EXPECT_GE(mp3.totalSamples, 48000u);
    EXPECT_LE(mp3.totalSamples, 48000u + 3 * 1152);
    // The second channel is examined, which also shows that the channels were not swapped or mixed
    // on the way from 96 kHz.
    EXPECT_NEAR(EstimateFrequency(ChannelOf(mp3.pcm, 2, 1), 48000), ToneFrequency(1), 3.0);
  }

  options.AutoDestOGGEncodingParam = 0;
  options.OGGSampleRate = kRate;
  options.OGGChannels = 2;
  options.OGGBitRate = 128000;
  TestRow manual;
  EXPECT_FALSE(ConvertWavToOgg(dir.File("in.wav"), dir.File("c.ogg"), options, manual));
  // The whole text is compared, so rate, bit rate and channel count must all be named in this
  // wording.
  EXPECT_EQ(manual.control.Reason(), "the Vorbis encoder refuses 96000 Hz at 128 kbps (2 channels)");
  EXPECT_FALSE(FileExists(dir.File("c.ogg")));
}

// MPEG audio with damaged frames in the middle converts alike from an .mp3
// file and from the data chunk of a WAV file: the row either fails in both
// or converts the same audio in both (a decoding error is never taken for
// the end of the source).
TEST_F(PipelinesTest, DamagedMpegFramesGiveTheSameOutcomeInMp3AndWav) {
  TestMp3Spec spec;
  spec.frames = 5 * 44100;
  std::string frames = EncodeTestMp3(spec);
  // The damaged range ends at byte 32000, so this leaves plenty of intact frames on both sides of
  // it.
  ASSERT_GT(frames.size(), 60000u);
  struct Case { const char* name; std::size_t from, to; };
  const Case cases[] = {{"random bytes", 30000, 32000}, {"zeroed frames", 30000, 30600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = frames;
    unsigned seed = 7;
    for (std::size_t i = c.from; i < c.to; ++i) {
      // A small generator with a fixed start value makes the same "random" bytes on each run;
      // unsigned overflow wraps and is well defined.
      seed = seed * 1103515245u + 12345u;
      // The range tells the cases apart: the one ending at 32000 gets generated bytes, the other
      // zeros. A change to the ranges in the table has to be repeated here.
      damaged[i] = c.from == 30000 && c.to == 32000 ? static_cast<char>(seed >> 16) : '\0';
    }
    // Writes the low `bytes` bytes of v, lowest first: le(417, 2) gives A1 01.
    const auto le = [](std::uint32_t v, int bytes) {
      std::string out;
      for (int b = 0; b < bytes; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
      return out;
    };
    // WAVE_FORMAT_MPEGLAYER3 record, then the frames as the data chunk.
    const std::string fmt = le(0x55, 2) + le(2, 2) + le(44100, 4) + le(16000, 4) + le(1, 2) +
                            le(0, 2) + le(12, 2) + le(1, 2) + le(2, 4) + le(417, 2) + le(1, 2) +
                            le(1393, 2);
    // The record is 30 bytes long, 18 of general format and the 12 extra ones it announces. The
    // data chunk carries exactly the bytes written to the .mp3 file.
    const std::string chunks = "fmt " + le(static_cast<std::uint32_t>(fmt.size()), 4) + fmt +
                               "data" + le(static_cast<std::uint32_t>(damaged.size()), 4) + damaged;
    ASSERT_TRUE(WriteFileBytes(dir.File("d.mp3"), damaged));
    ASSERT_TRUE(WriteFileBytes(
        dir.File("d.wav"),
        "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks));

    TestRow mp3Row, wavRow;
    const bool fromMp3 = ConvertMp3ToOgg(dir.File("d.mp3"), dir.File("a.ogg"), options, mp3Row);
    const bool fromWav = ConvertWavToOgg(dir.File("d.wav"), dir.File("b.ogg"), options, wavRow);
    // Success is not demanded, only agreement between the two containers, also in how far the runs
    // got.
    EXPECT_EQ(fromMp3, fromWav);
    EXPECT_EQ(mp3Row.control.Done(), wavRow.control.Done());
    // A target may exist exactly when its run reported success.
    EXPECT_EQ(FileExists(dir.File("a.ogg")), fromMp3);
    EXPECT_EQ(FileExists(dir.File("b.ogg")), fromWav);
    if (!fromWav) {
      EXPECT_EQ(wavRow.control.Reason(), "the source could not be decoded");
    }
    // Both targets are removed so that the existence checks of the next case cannot find files
    // from this one.
    RemoveFile(dir.File("a.ogg"));
    RemoveFile(dir.File("b.ogg"));
  }
}

}  // namespace
}  // namespace tarnwick
