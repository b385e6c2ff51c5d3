// Files read through FFmpeg as sources of every target: each converts, by
// the batch driver, to Ogg, MP3 and WAV at 8 kHz with its length and its
// content checked (a chirp correlated against its ideal at 8 kHz, in time
// for the gapless ones); lossless files reach a WAV target sample for
// sample, a 24-bit one whole; refused and broken files fail their row with
// the reason and leave no target; tags travel; rows run side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/batch_converter.h"
#include "engine/file_collector.h"
#include "engine/format_registry.h"
#include "engine/pipelines.h"
#include "engine/plain_window.h"
#include "engine/source_list.h"
#include "engine/status_texts.h"
#include "formats/id3v2_tag_reader.h"
#include "formats/riff_info_reader.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/av_maker.h"
#include "support/mp3_probe.h"
#include "support/riff_walker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

// Source rate; since the chirp lasts one second, this is also the number of frames ChirpSource
// makes.
constexpr int kRate = 44100;
// Half of this rate, 4000 Hz, still lies above the chirp's top of 2500 Hz, so resampling to it
// keeps the whole sweep.
constexpr int kLowRate = 8000;
constexpr double kPi = 3.14159265358979323846;

// A chirp from 200 Hz to 2500 Hz over one second at half scale: no two
// stretches alike, so a correlation finds its one true lag.
double Chirp(double t) { return 0.5 * std::sin(2 * kPi * (200 * t + 1150 * t * t)); }

// One second of the chirp at kRate, channel 1 the negated chirp, as
// 16-bit or 24-bit samples at full 32-bit scale.
std::vector<std::int32_t> ChirpSource(int bits) {
  std::vector<std::int32_t> pcm;
  // The samples are first rounded at their own depth and only then moved up, so a lossless path
  // has nothing left to round away.
  const double scale = bits == 24 ? 8388607.0 : 32767.0;
  // Samples sit in the top bits of 32: a 16-bit one moves up by 16 and a 24-bit one by 8, and
  // DataOf undoes the same shift.
  const int shift = 32 - bits;
  for (int i = 0; i < kRate; ++i) {
    const auto v =
        static_cast<std::int32_t>(std::lround(Chirp(static_cast<double>(i) / kRate) * scale));
    // The shift goes through an unsigned type because shifting a negative signed value left was
    // undefined before C++20. The chirp peaks at half scale, so negating v cannot overflow either.
    pcm.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << shift));
    pcm.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(-v) << shift));
  }
  return pcm;
}

// Normalised correlation of `signal` with `reference` (signal starting
// `lag` samples late), over the reference's length.
double Correlation(const std::vector<double>& reference, const std::vector<std::int16_t>& signal,
                   long lag) {
  // Dividing by both energies takes the gain out of the result: 1 means the same shape at any
  // loudness, -1 its mirror image.
  double sum = 0, energyRef = 0, energySignal = 0;
  for (long i = 0; i < static_cast<long>(reference.size()); ++i) {
    const long j = i + lag;
    // Samples before the start or past the end of the signal count as silence. They add nothing to
    // the sum while the reference keeps its full energy, so a lag that matches only half of the
    // energy scores about 0.71 even if that half is perfect.
    const double s = j >= 0 && j < static_cast<long>(signal.size()) ? signal[j] / 32768.0 : 0.0;
    sum += reference[i] * s;
    energyRef += reference[i] * reference[i];
    energySignal += s * s;
  }
  // A silent signal or reference gives 0 instead of a division by zero.
  return energyRef > 0 && energySignal > 0 ? sum / std::sqrt(energyRef * energySignal) : 0.0;
}

struct Fit {
  long lag = 0;
  double correlation = 0;
};

// Tries each lag from fromLag to toLag, both included, at the cost of a full correlation for each
// one, so callers keep the range narrow.
Fit BestFit(const std::vector<double>& reference, const std::vector<std::int16_t>& signal,
            long fromLag, long toLag) {
  // No correlation falls below -1, so the -2 makes the first lag tried replace this start value.
  Fit best{fromLag, -2};
  for (long lag = fromLag; lag <= toLag; ++lag) {
    const double c = Correlation(reference, signal, lag);
    // The strict comparison keeps the earliest lag when two score the same.
    if (c > best.correlation) best = {lag, c};
  }
  return best;
}

// A target read back: rate and each channel's 16-bit samples.
struct Target {
  long rate = 0;
  // Filled for WAV targets and left at 0 for Ogg and MP3.
  int bits = 0;
  // Indexed by channel, then by frame. For a WAV that is not 16-bit the channels exist but stay
  // empty, and `data` is what there is to compare.
  std::vector<std::vector<std::int16_t>> channels;
  std::string data;  // WAV: the data chunk
};

// Reads `bytes` bytes, four at most, as a little-endian number, starting from the last and highest
// one. The cast to unsigned char keeps a byte such as 0xFF from spreading its sign over the bits
// above it.
std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Brings the three target formats to one shape, so that a test can check rate, channels and
// samples without knowing the format. A file that does not decode is reported through EXPECT and
// still gives back a Target, because ASSERT cannot be used in a function that returns a value.
Target ReadTarget(const std::string& path, AudioFormat format) {
  Target t;
  if (format == FMT_OGG) {
    DecodedOgg ogg;
    EXPECT_TRUE(DecodeOggFile(path, ogg));
    t.rate = ogg.rate;
    for (int c = 0; c < ogg.channels; ++c) t.channels.push_back(ogg.Channel(c));
  } else if (format == FMT_MP3) {
    Mp3Decoded mp3;
    EXPECT_TRUE(DecodeMp3File(path, mp3));
    t.rate = mp3.sampleRate;
    for (int c = 0; c < mp3.channels; ++c)
      t.channels.push_back(ChannelOf(mp3.pcm, mp3.channels, c));
  } else {
    const std::string b = ReadFileBytes(path);
    const RiffWalk walk = WalkRiff(b);
    const RiffChunk* fmt = walk.Find("fmt ");
    const RiffChunk* data = walk.Find("data");
    EXPECT_TRUE(fmt && data) << walk.error;
    // The EXPECT above does not stop the function, and the lines below read through both pointers.
    if (!fmt || !data) return t;
    const FmtRecord record = ParseFmt(b.substr(fmt->body, fmt->size));
    const int channels = static_cast<int>(record.channels);
    t.rate = static_cast<long>(record.rate);
    t.bits = static_cast<int>(record.bits);
    t.data = b.substr(data->body, data->size);
    const std::size_t width = static_cast<std::size_t>(t.bits / 8);
    // Sized before any sample is read, so the channel count is right even when the samples are not
    // split up.
    t.channels.resize(static_cast<std::size_t>(channels));
    // Steps over whole frames, two bytes for each channel; an incomplete frame at the end is left
    // out.
    for (std::size_t at = 0; width == 2 && at + 2 * channels <= t.data.size(); at += 2 * channels) {
      for (int c = 0; c < channels; ++c)
        t.channels[c].push_back(static_cast<std::int16_t>(Le(t.data, at + 2 * c, 2)));
    }
  }
  return t;
}

// The source's interleaved samples as a WAV data chunk of `bits`.
std::string DataOf(const std::vector<std::int32_t>& pcm, int bits) {
  std::string data;
  for (const std::int32_t v : pcm) {
    // Moves the sample back down to its own depth: a 24-bit 0x12345600 becomes 0x123456 and is
    // written as 56 34 12, low byte first as WAV stores it. The zeros shifted in above a negative
    // value do no harm, since only bits / 8 bytes are written.
    const auto u = static_cast<std::uint32_t>(v) >> (32 - bits);
    for (int i = 0; i < bits / 8; ++i) data.push_back(static_cast<char>(u >> (8 * i)));
  }
  return data;
}

// One kind of source: how to write it, and what may be expected of it after decoding. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct SourceCase {
  const char* name;
  // The part before the last dot also names the targets, through NameStem.
  const char* file;
  const char* muxer;
  const char* codec;
  int bits;
  bool lossless;
  int extra;  // samples the stream brings beyond its source's (no gapless information)
};
// GoogleTest finds this by argument type and prints the name; without it a failure would show the
// struct's raw bytes.
void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

// A non-zero last number moves the expected length and lag of the in-time test. With lossless set,
// the case also runs in the sample-for-sample test.
const SourceCase kSources[] = {
    {"AacInM4a", "aac.m4a", "ipod", "aac", 16, false, 0},
    {"Alac16InM4a", "alac16.m4a", "ipod", "alac", 16, true, 0},
    {"Alac24InM4a", "alac24.m4a", "ipod", "alac", 24, true, 0},
    {"Aiff16", "pcm16.aiff", "aiff", "pcm_s16be", 16, true, 0},
    {"Aiff24", "pcm24.aiff", "aiff", "pcm_s24be", 24, true, 0},
    {"WavPack24", "pack24.wv", "wv", "wavpack", 24, true, 0},
    {"Flac24InMatroska", "flac24.mka", "matroska", "flac", 24, true, 0},
    {"AacInMatroska", "aac.mka", "matroska", "aac", 16, false, 1980},
};

// Each test gets its own folder, list and options: Add writes and lists the one source, then
// Convert can be called once for each target format.
class FfmpegSource : public ::testing::TestWithParam<SourceCase> {
 protected:
  FfmpegSource() {
    options.BrowseOutputFolder = 0;
    options.TargetExistsOpt = TARGET_OVERWRITE;
  }

  // Writes the source and lists it; its row is row 0.
  void Add(const std::vector<std::int32_t>& pcm) {
    const SourceCase& c = GetParam();
    AvTestSpec spec;
    spec.muxer = c.muxer;
    spec.codec = c.codec;
    spec.bits = c.bits;
    spec.pcm = pcm;
    std::string error;
    // A failed ASSERT leaves only Add and not the test that called it, which is why the tests look
    // at HasFailure() right after.
    ASSERT_TRUE(WriteAvTestFile(dir.File(c.file), spec, &error)) << error;
    // The list is new for each test, so the first file probed must land on row 0, the row Convert
    // passes on.
    ASSERT_EQ(list.ProbeFile(dir.File(c.file)), 0);
    ASSERT_EQ(list.Entry(0).m_format, FMT_OTHER_AUDIO);
  }

  // Converts row 0 to `target`; the written file's path.
  std::string Convert(AudioFormat target) {
    std::vector<int> rows = {0};
    PlainWindowHost host;
    ConvertBatch(list.Entries(), rows, target, options, host);
    // The target is expected beside the source, under the same stem with the extension of the
    // target format: aac.m4a becomes aac plus that extension.
    const std::string written = dir.File(std::string(NameStem()) + FormatOf(target)->extension);
    // After a success the row's status is the bare name of the written file; otherwise the reason
    // is printed with the failure.
    EXPECT_EQ(host.m_status.at(0), std::string(NameStem()) + FormatOf(target)->extension)
        << host.m_reasons.at(0);
    return written;
  }

  std::string NameStem() const {
    const std::string file = GetParam().file;
    return file.substr(0, file.rfind('.'));
  }

  TempDir dir;
  SourceList list;
  ConvOptions options;
};

// Converts one source to the three formats in turn and measures each target against a chirp
// computed directly at 8 kHz, so the reference owes nothing to the resampler under test.
TEST_P(FfmpegSource, ConvertsToEveryTargetInTimeAndWhole) {
  const SourceCase& c = GetParam();
  Add(ChirpSource(c.bits));
  ASSERT_FALSE(HasFailure());
  // With the automatic settings on, the targets would follow the source; they are off so that the
  // 8 kHz set below is used.
  options.AutoDestOGGEncodingParam = options.AutoDestMP3EncodingParam =
      options.AutoDestWAVEncodingParam = 0;
  options.OGGSampleRate = options.MP3SampleRate = options.WAVSampleRate = kLowRate;
  options.OGGChannels = options.WAVChannelNum = 2;
  options.OGGBitRate = 32000;
  options.MP3BitRate = 32;
  options.MP3ChannelMode = 1;
  options.WAVBitsPerSample = 16;

  std::vector<double> ideal;
  for (int i = 0; i < kLowRate; ++i) ideal.push_back(Chirp(static_cast<double>(i) / kLowRate));
  // The length in target samples: 44100 source frames give 8000, and with 1980 extra ones 46080
  // give about 8359.
  const double frames = static_cast<double>(kRate + c.extra) * kLowRate / kRate;
  // A little over half of the extra samples is taken to lie ahead of the audio and the rest behind
  // it. For 1980 extra samples that is 1980 * 0.52 * 8000 / 44100, or 187 samples at 8 kHz.
  const long sourceLag = std::lround(c.extra * 0.52 * kLowRate / kRate);

  for (const AudioFormat format : {FMT_OGG, FMT_MP3, FMT_WAV}) {
    SCOPED_TRACE(FormatOf(format)->name);
    const Target t = ReadTarget(Convert(format), format);
    ASSERT_EQ(t.rate, kLowRate);
    // Has to stop the test on failure, because both channels are indexed below.
    ASSERT_EQ(t.channels.size(), 2u);
    const double length = static_cast<double>(t.channels[0].size());
    // An MP3 target holds its encoder's delay and padding besides.
    if (format == FMT_MP3) {
      // For a source without extra samples the MP3 may hold 8000 to 9728 samples.
      EXPECT_GE(length, frames);
      EXPECT_LE(length, frames + 3 * 576);
    } else {
      // The few samples of slack are for rounding and the edges of the resampler; the extra
      // samples are already part of `frames`.
      EXPECT_NEAR(length, frames, 4);
    }
    // Channel 0 the chirp, channel 1 its negation, in time with the source
    // (a stream without gapless information a little late, by its priming).
    std::vector<double> negated;
    // With a reference of its own for each channel, swapped channels would correlate negatively,
    // and a mix of both would cancel to silence and score 0.
    for (const double v : ideal) negated.push_back(-v);
    // An MP3 can only start late here, so its window runs from 0 up. The others also search 40
    // samples early, so that lost audio at the start shows up as a negative lag.
    const long from = format == FMT_MP3 ? 0 : -40, to = format == FMT_MP3 ? 1600 : 400;
    const Fit left = BestFit(ideal, t.channels[0], from, to);
    const Fit right = BestFit(negated, t.channels[1], from, to);
    EXPECT_GT(left.correlation, 0.9);
    EXPECT_GT(right.correlation, 0.9);
    // Both channels must be shifted by the same amount, or the stereo image would have moved.
    EXPECT_EQ(left.lag, right.lag);
    if (format != FMT_MP3) {
      // Sources with no extra samples must line up to within one sample; with 1980 extra ones a
      // lag from 157 to 217 passes. MP3 is left out because its encoder's delay comes on top.
      EXPECT_NEAR(left.lag, c.extra ? sourceLag : 0, c.extra ? 30 : 1);
    }
  }
}

// A fixture type of its own, since GoogleTest ties a list of parameters to the fixture: this one
// is given the lossless cases alone.
class FfmpegLosslessSource : public FfmpegSource {};

TEST_P(FfmpegLosslessSource, ReachesAWavTargetSampleForSample) {
  const SourceCase& c = GetParam();
  // Kept as the expected content: DataOf later cuts the same values down to c.bits and compares
  // them with the target's bytes.
  const std::vector<std::int32_t> pcm = c.bits == 24 ? Noise24(2, kRate) : Tone32(2, kRate, kRate);
  Add(pcm);
  ASSERT_FALSE(HasFailure());
  // Automatic: the source's rate and channels, 16 bits; manual: its depth.
  options.AutoDestWAVEncodingParam = c.bits == 16;
  options.WAVSampleRate = kRate;
  options.WAVChannelNum = 2;
  options.WAVBitsPerSample = c.bits;
  const Target t = ReadTarget(Convert(FMT_WAV), FMT_WAV);
  EXPECT_EQ(t.bits, c.bits);
  // Compared as a bool because EXPECT_EQ would print both chunks on failure, 264600 bytes each for
  // 24-bit stereo.
  EXPECT_TRUE(t.data == DataOf(pcm, c.bits)) << "every sample as the source's";
}

INSTANTIATE_TEST_SUITE_P(Sources, FfmpegSource, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<SourceCase> Lossless() {
  std::vector<SourceCase> cases;
  for (const SourceCase& c : kSources) {
    // Drops the two AAC cases, whose samples cannot come back exactly.
    if (c.lossless) cases.push_back(c);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sources, FfmpegLosslessSource, ::testing::ValuesIn(Lossless()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Rows that fail: the reason, and no target left behind.

struct FailingCase {
  // A file that must be refused: `make` returns its bytes, which the test then saves under `file`.
  const char* name;
  const char* file;
  // A plain function pointer, so the lambdas in the table must not capture anything; they may use
  // the folder for helper files.
  std::string (*make)(const TempDir& dir);
  // Compared as a whole, so a change to the wording of a status text has to be made here too.
  const char* reason;
};
void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

std::string M4a(const TempDir& dir, bool faststart) {
  AvTestSpec spec;
  // FFmpeg's MP4 muxer writes the index at the end of the file by default, and +faststart moves it
  // to the front. That decides what a cut file still holds.
  if (faststart) spec.muxerOptions = {{"movflags", "+faststart"}};
  // Saved under a name other than the song.m4a of the table, so that it does not collide with the
  // file under test.
  EXPECT_TRUE(WriteAvTestFile(dir.File("whole.m4a"), spec));
  return ReadFileBytes(dir.File("whole.m4a"));
}

const FailingCase kFailing[] = {
    {"WavUnderAnotherName", "song.m4a",
     [](const TempDir& dir) {
       // A sound WAV file under an .m4a name: it fails on the mismatch between name and content,
       // not on damage.
       EXPECT_TRUE(
           WriteTestWav16(dir.File("x.wav"), 2, kRate, MakePcm(2, kRate, 4000, Signal::kTone)));
       return ReadFileBytes(dir.File("x.wav"));
     },
     "the file holds WAV / WAVE (Waveform Audio) data, not audio of a kind its name says"},
    {"PlaylistNamingALocalFile", "song.m4a",
     [](const TempDir&) {
       // A playlist only names other files to open, here a local path. It must fail on its kind,
       // as the WAV above does.
       return std::string(
           "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n/etc/passwd\n#EXT-X-ENDLIST\n");
     },
     "the file holds Apple HTTP Live Streaming data, not audio of a kind its name says"},
    {"M4aCutBeforeItsIndex", "song.m4a",
     [](const TempDir& dir) {
       // The index stands at the end, so keeping the first two thirds loses it and the file cannot
       // be opened at all.
       const std::string whole = M4a(dir, false);
       return whole.substr(0, whole.size() * 2 / 3);
     },
     "damaged file, or not the kind of file its name says"},
    {"M4aCutShort", "song.m4a",
     [](const TempDir& dir) {
       // Here the index comes first and survives the cut. It still promises the full length, so
       // the file opens and the missing audio is what gives it away.
       const std::string whole = M4a(dir, true);
       return whole.substr(0, whole.size() * 2 / 3);
     },
     "the file ends before its audio does (cut short)"},
};

class FfmpegFailing : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FfmpegFailing, FailsItsRowWithTheReasonAndLeavesNoTarget) {
  const FailingCase& c = GetParam();
  TempDir dir;
  const std::string source = dir.File(c.file);
  // The argument runs first, so helper files made by `make` are in the folder before the source is
  // written.
  ASSERT_TRUE(WriteFileBytes(source, c.make(dir)));
  for (const AudioFormat format : {FMT_OGG, FMT_MP3, FMT_WAV}) {
    SCOPED_TRACE(FormatOf(format)->name);
    const std::string target = dir.File(std::string("out") + FormatOf(format)->extension);
    // A new row for each format, so that a reason left by the conversion before cannot satisfy the
    // check.
    TestRow row;
    EXPECT_FALSE(ConvertFile(*FormatOf(FMT_OTHER_AUDIO), *FormatOf(format), source, target,
                             ConvOptions(), row));
    EXPECT_EQ(row.control.Reason(), c.reason);
    EXPECT_FALSE(FileExists(target));
    // A failed conversion must not leave its unfinished output behind under another name either.
    EXPECT_TRUE(PartFiles(dir.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, FfmpegFailing, ::testing::ValuesIn(kFailing),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------

TEST(FfmpegSourceTest, ItsTagAndCoverTravelToEveryTarget) {
  TempDir dir;
  AvTestSpec spec;
  spec.cover = true;
  // The track is given as number and total in one value, and has to arrive as two fields, 3 and
  // 12.
  spec.metadata = {{"title", "Grey Morning"}, {"artist", "Ann Example"}, {"track", "3/12"}};
  ASSERT_TRUE(WriteAvTestFile(dir.File("tagged.m4a"), spec));
  ConvOptions options;  // every tag kept
  const FormatRow& from = *FormatOf(FMT_OTHER_AUDIO);
  TestRow row;
  ASSERT_TRUE(ConvertFile(from, *FormatOf(FMT_OGG), dir.File("tagged.m4a"), dir.File("t.ogg"),
                          options, row))
      << row.control.Reason();
  DecodedOgg ogg;
  ASSERT_TRUE(DecodeOggFile(dir.File("t.ogg"), ogg));
  const auto has = [&ogg](const std::string& prefix) {
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It lets the picture comment be checked without spelling out its long value.
    for (const std::string& comment : ogg.comments)
      if (comment.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("TITLE=Grey Morning"));
  EXPECT_TRUE(has("ARTIST=Ann Example"));
  EXPECT_TRUE(has("TRACKNUMBER=3"));
  EXPECT_TRUE(has("TRACKTOTAL=12"));
  EXPECT_TRUE(has("METADATA_BLOCK_PICTURE="));

  ASSERT_TRUE(ConvertFile(from, *FormatOf(FMT_MP3), dir.File("tagged.m4a"), dir.File("t.mp3"),
                          options, row));
  const std::optional<TagSet> id3 = ReadId3v2Tag(dir.File("t.mp3"));
  ASSERT_TRUE(id3);
  EXPECT_EQ(id3->First("TITLE"), "Grey Morning");
  EXPECT_EQ(id3->First("TRACKNUMBER"), "3");
  // Stops the test before the picture is read through on the next line.
  ASSERT_TRUE(id3->Picture());
  EXPECT_EQ(id3->Picture()->mime, "image/png");

  ASSERT_TRUE(ConvertFile(from, *FormatOf(FMT_WAV), dir.File("tagged.m4a"), dir.File("t.wav"),
                          options, row));
  const std::optional<TagSet> info = ReadWavTag(dir.File("t.wav"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->First("ARTIST"), "Ann Example");
}

// Several rows decode side by side, each with its own demuxer and decoder:
// every target is byte for byte what a row converted alone makes.
TEST(FfmpegSourceTest, RowsConvertSideBySideAsTheyDoAlone) {
  TempDir dir;
  // The first letters differ, because each target below is named after its source's first letter.
  const struct {
    const char* file;
    const char* muxer;
    const char* codec;
  } files[] = {{"a.m4a", "ipod", "aac"},        {"b.m4a", "ipod", "alac"},
               {"c.wv", "wv", "wavpack"},       {"d.mka", "matroska", "flac"},
               {"e.aiff", "aiff", "pcm_s16be"}, {"f.aac", "adts", "aac"}};
  SourceList list;
  for (const auto& f : files) {
    AvTestSpec spec;
    spec.muxer = f.muxer;
    spec.codec = f.codec;
    spec.frames = 3 * kRate;
    ASSERT_TRUE(WriteAvTestFile(dir.File(f.file), spec));
    ASSERT_GE(list.ProbeFile(dir.File(f.file)), 0);
  }
  std::vector<int> rows;
  // The files were probed in this order into an empty list, so row i is files[i].
  for (int i = 0; i < static_cast<int>(std::size(files)); ++i) rows.push_back(i);
  ConvOptions options;
  options.BrowseOutputFolder = 0;
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  std::vector<std::string> alone, together;
  // First one conversion at a time, then as many as there are files, so that all six may overlap.
  for (const int jobs : {1, 6}) {
    options.SimultaneousConversions = jobs;
    // A folder for each run keeps the second run's targets apart from the first's.
    options.DestSpecifiedFolder = dir.File("jobs" + std::to_string(jobs));
    PlainWindowHost host;
    ConvertBatch(list.Entries(), rows, FMT_WAV, options, host);
    for (std::size_t i = 0; i < std::size(files); ++i) {
      const std::string name = std::string(files[i].file).substr(0, 1) + ".wav";
      EXPECT_EQ(host.m_status.at(static_cast<int>(i)), name)
          << host.m_reasons.at(static_cast<int>(i));
      (jobs == 1 ? alone : together)
          .push_back(ReadFileBytes(options.DestSpecifiedFolder + "/" + name));
    }
  }
  ASSERT_EQ(alone.size(), together.size());
  for (std::size_t i = 0; i < alone.size(); ++i) {
    // More than 529200 bytes, which is three seconds of 16-bit stereo, the header making it more.
    // It keeps two empty or cut targets from passing as equal.
    EXPECT_GT(alone[i].size(), 3u * kRate * 4) << files[i].file;
    EXPECT_TRUE(alone[i] == together[i]) << files[i].file;
  }
}

// A folder's files of the native formats come first, then the others, each
// in name order; names are matched ignoring case.
TEST(FfmpegSourceTest, AFolderScanCollectsThemAfterTheNativeFormats) {
  TempDir dir;
  // One byte of content is enough, since the collector goes by the name alone. The .txt and .m4p
  // files must not turn up.
  for (const char* name : {"b.m4a", "a.WV", "c.ogg", "d.wav", "e.MP3", "f.aiff", "g.txt", "h.m4p"})
    ASSERT_TRUE(WriteFileBytes(dir.File(name), "x"));
  std::vector<std::string> collected;
  CollectFiles(collected, dir.path());
  // The native formats come in the order Ogg, MP3, WAV, and not by name across formats.
  EXPECT_EQ(collected,
            (std::vector<std::string>{dir.File("c.ogg"), dir.File("e.MP3"), dir.File("d.wav"),
                                      dir.File("a.WV"), dir.File("b.m4a"), dir.File("f.aiff")}));
}

TEST(FfmpegSourceTest, IsReadOnlyAndOfferedToEveryTarget) {
  const FormatRow& row = *FormatOf(FMT_OTHER_AUDIO);
  // No way to make a writer means that this format can be a source but not a target.
  EXPECT_FALSE(row.makeWriter);
  // Compares addresses: lookup by name, by format and, below, by path must all lead to the same
  // row object.
  EXPECT_EQ(FormatNamed("other"), &row);
  for (const FormatRow* target : TargetFormats()) {
    EXPECT_TRUE(PairOffered(row, *target, false)) << target->name;
  }
  for (const char* extension :
       {".m4a", ".m4b", ".mp4", ".aac",  ".aif", ".aiff", ".aifc", ".caf", ".wma", ".asf",
        ".ape", ".wv",  ".mka", ".webm", ".ac3", ".mpc",  ".tta",  ".w64", ".au",  ".amr"}) {
    EXPECT_EQ(FormatOfPath(std::string("x") + extension), &row) << extension;
  }
}

}  // namespace
}  // namespace tarnwick
