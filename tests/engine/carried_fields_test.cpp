// What of a source's tag a new file leaves behind, read back with the tools
// other programs rely on (metaflac, opusinfo, ffprobe): the fields that say
// how the source was encoded, loudness values that no longer hold or do not
// belong in the target's format, and a YEAR that is the date of the forms
// with a date field of their own.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/format_registry.h"
#include "options/allowed_values.h"
#include "platform/text.h"
#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/flac_maker.h"
#include "support/opus_maker.h"
#include "support/pair_pipelines.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

using Tags = std::multimap<std::string, std::string>;

void AddLine(Tags& tags, const std::string& line) {
  const std::size_t eq = line.find('=');
  if (eq != std::string::npos && eq > 0) tags.emplace(line.substr(0, eq), line.substr(eq + 1));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The comments metaflac lists ("    comment[0]: KEY=value").
Tags MetaflacTags(const std::string& path) {
  const ProgramResult r =
      RunProgram(FindProgram("metaflac"), {"--list", "--block-type=VORBIS_COMMENT", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Tags tags;
  for (const std::string& line : Lines(r.out)) {
    const std::size_t mark = line.find("]: ");
    if (line.find("comment[") != std::string::npos && mark != std::string::npos)
      AddLine(tags, line.substr(mark + 3));
  }
  return tags;
}

// The comments opusinfo prints, each on a tab-indented line after "User
// comments section follows...".
Tags OpusinfoTags(const std::string& path) {
  const ProgramResult r = RunProgram(FindProgram("opusinfo"), {path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Tags tags;
  bool inComments = false;
  for (const std::string& line : Lines(r.out)) {
    if (line.rfind("User comments section follows", 0) == 0) {
      inComments = true;
    } else if (inComments && !line.empty() && line[0] == '\t') {
      AddLine(tags, line.substr(1));
    } else {
      inComments = false;
    }
  }
  return tags;
}

// The container's and the audio stream's tags as ffprobe names them
// ("TAG:date=1999").
Tags FfprobeTags(const std::string& path) {
  const ProgramResult r =
      RunProgram(FindProgram("ffprobe"), {"-v", "error", "-show_entries", "format_tags:stream_tags",
                                          "-of", "default=nw=1", path});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  Tags tags;
  for (const std::string& line : Lines(r.out)) {
    if (line.rfind("TAG:", 0) == 0) AddLine(tags, line.substr(4));
  }
  return tags;
}

// The first value of `key` in any case (ffprobe gives ID3v2 and INFO fields
// its own lower-case names); "(none)" when there is none.
std::string Value(const Tags& tags, const std::string& key) {
  for (const auto& [name, value] : tags) {
    if (EqualsIgnoreAsciiCase(name, key)) return value;
  }
  return "(none)";
}

std::vector<std::string> KeysStartingWith(const Tags& tags, const std::string& prefix) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : tags) {
    if (key.rfind(prefix, 0) == 0) keys.push_back(key + "=" + value);
  }
  return keys;
}

class CarriedFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"metaflac", "opusinfo", "ffprobe"}) {
      if (FindProgram(tool).empty()) GTEST_SKIP() << tool << " is not installed";
    }
  }

  bool Convert(AudioFormat from, AudioFormat to, const std::string& source,
               const std::string& target) {
    return ConvertFile(*FormatOf(from), *FormatOf(to), source, target, options, row);
  }

  TempDir dir;
  ConvOptions options;
  TestRow row{"src"};
};

// The encoder and its settings, under every name encoders give them, stay
// with the source; who encoded it and every other comment travel.
TEST_F(CarriedFieldsTest, HowTheSourceWasEncodedStaysBehind) {
  TestOpusSpec spec;
  spec.comments = {"TITLE=Song",
                   "ENCODER=opusenc from opus-tools 0.2",
                   "ENCODER_OPTIONS=--bitrate 96",
                   "ENCODERSETTINGS=-b 96",
                   "ENCODER_SETTINGS=vbr",
                   "ENCODING=VBR 96 kbps",
                   "ENCODED-BY=Somebody",
                   "ENCODEDBY=A Studio",
                   "COMMENT=Note"};
  const std::string source = dir.File("src.opus");
  ASSERT_TRUE(WriteTestOpus(source, spec));

  struct Target {
    AudioFormat format;
    const char* name;
    Tags (*read)(const std::string&);
  };
  for (const Target t : {Target{FMT_FLAC, "out.flac", MetaflacTags},
                         Target{FMT_OPUS, "out.opus", OpusinfoTags},
                         Target{FMT_OGG, "out.ogg", FfprobeTags}}) {
    SCOPED_TRACE(t.name);
    const std::string target = dir.File(t.name);
    ASSERT_TRUE(Convert(FMT_OPUS, t.format, source, target)) << row.control.Reason();
    const Tags tags = t.read(target);
    EXPECT_EQ(Value(tags, "TITLE"), "Song");
    EXPECT_EQ(Value(tags, "COMMENT"), "Note");
    EXPECT_EQ(Value(tags, "ENCODED-BY"), "Somebody");
    EXPECT_EQ(Value(tags, "ENCODEDBY"), "A Studio");
    for (const char* gone :
         {"ENCODER_OPTIONS", "ENCODERSETTINGS", "ENCODER_SETTINGS", "ENCODING"})
      EXPECT_EQ(Value(tags, gone), "(none)") << gone;
    // ffprobe shows an Ogg stream's vendor string as its ENCODER.
    if (t.format != FMT_OGG)
      EXPECT_EQ(Value(tags, "ENCODER"), "(none)");
    else
      EXPECT_NE(Value(tags, "ENCODER"), "opusenc from opus-tools 0.2");
  }
}

// A source's loudness values: an Opus target never takes its ReplayGain
// comments (RFC 7845), other targets keep them while Loudness is off; with
// ReplayGain tags on, the target holds its own values and none of the
// source's beside them.
struct LoudnessCase {
  const char* name;
  std::int32_t loudness;
  AudioFormat target;
  const char* extension;
  // The REPLAYGAIN_* comments the target holds, "KEY=value"; "*" for a value
  // of the target's own.
  std::vector<std::string> replayGain;
  bool r128;  // an R128_TRACK_GAIN of the target's own
};

void PrintTo(const LoudnessCase& c, std::ostream* out) { *out << c.name; }

class SourceLoudnessTest : public CarriedFieldsTest,
                           public ::testing::WithParamInterface<LoudnessCase> {};

TEST_P(SourceLoudnessTest, TargetHoldsOnlyValuesThatApplyToIt) {
  const LoudnessCase c = GetParam();
  TestFlacSpec spec;
  spec.frames = 44100;  // long enough to measure
  spec.comments = {"TITLE=Song", "REPLAYGAIN_TRACK_GAIN=+6.00 dB", "REPLAYGAIN_TRACK_PEAK=0.100000",
                   "REPLAYGAIN_ALBUM_GAIN=+5.00 dB", "REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB"};
  const std::string source = dir.File("src.flac");
  ASSERT_TRUE(WriteTestFlac(source, spec));

  options.Loudness = c.loudness;
  const std::string target = dir.File(std::string("out") + c.extension);
  ASSERT_TRUE(Convert(FMT_FLAC, c.target, source, target)) << row.control.Reason();
  const Tags tags = c.target == FMT_FLAC   ? MetaflacTags(target)
                    : c.target == FMT_OPUS ? OpusinfoTags(target)
                                           : FfprobeTags(target);
  EXPECT_EQ(Value(tags, "TITLE"), "Song");
  std::vector<std::string> replayGain = KeysStartingWith(tags, "REPLAYGAIN_");
  for (std::string& line : replayGain) {
    if (c.loudness == kLoudnessTags && line.find("_TRACK_") != std::string::npos) {
      // Measured from the target's audio: not the source's numbers.
      EXPECT_EQ(line.find("+6.00 dB"), std::string::npos) << line;
      EXPECT_EQ(line.find("0.100000"), std::string::npos) << line;
      line = line.substr(0, line.find('=')) + "=*";
    }
  }
  std::sort(replayGain.begin(), replayGain.end());
  EXPECT_EQ(replayGain, c.replayGain);
  const std::string r128 = Value(tags, "R128_TRACK_GAIN");
  EXPECT_EQ(r128 != "(none)", c.r128) << r128;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, SourceLoudnessTest,
    ::testing::Values(
        LoudnessCase{"off_flac", kLoudnessOff, FMT_FLAC, ".flac",
                     {"REPLAYGAIN_ALBUM_GAIN=+5.00 dB", "REPLAYGAIN_REFERENCE_LOUDNESS=89.0 dB",
                      "REPLAYGAIN_TRACK_GAIN=+6.00 dB", "REPLAYGAIN_TRACK_PEAK=0.100000"},
                     false},
        LoudnessCase{"off_opus", kLoudnessOff, FMT_OPUS, ".opus", {}, false},
        LoudnessCase{"tags_flac", kLoudnessTags, FMT_FLAC, ".flac",
                     {"REPLAYGAIN_TRACK_GAIN=*", "REPLAYGAIN_TRACK_PEAK=*"}, false},
        LoudnessCase{"tags_ogg", kLoudnessTags, FMT_OGG, ".ogg",
                     {"REPLAYGAIN_TRACK_GAIN=*", "REPLAYGAIN_TRACK_PEAK=*"}, false},
        LoudnessCase{"tags_mp3", kLoudnessTags, FMT_MP3, ".mp3",
                     {"REPLAYGAIN_TRACK_GAIN=*", "REPLAYGAIN_TRACK_PEAK=*"}, false},
        LoudnessCase{"tags_opus", kLoudnessTags, FMT_OPUS, ".opus", {}, true},
        LoudnessCase{"normalised_flac", kLoudnessNormalise, FMT_FLAC, ".flac", {}, false}),
    [](const ::testing::TestParamInfo<LoudnessCase>& info) { return info.param.name; });

// A YEAR without a DATE is the date of the forms that keep the date in a
// field of its own: ID3v2 TDRC and the ID3v1 year of an MP3 target, INFO
// ICRD of a WAV target. Vorbis comments keep it as it is; beside a DATE it
// stays a field of its own.
TEST_F(CarriedFieldsTest, YearIsTheDateWhereThereIsNone) {
  TestOggSpec spec;
  spec.frames = 4410;
  spec.comments = {"TITLE=Song", "YEAR=1999"};
  const std::string yearOnly = dir.File("year.ogg");
  ASSERT_TRUE(WriteTestOgg(yearOnly, spec));
  spec.comments = {"TITLE=Song", "YEAR=1999", "DATE=2024-05-01"};
  const std::string both = dir.File("both.ogg");
  ASSERT_TRUE(WriteTestOgg(both, spec));

  const std::string mp3 = dir.File("out.mp3"), wav = dir.File("out.wav"),
                    ogg = dir.File("out.ogg");
  ASSERT_TRUE(Convert(FMT_OGG, FMT_MP3, yearOnly, mp3)) << row.control.Reason();
  Tags tags = FfprobeTags(mp3);
  EXPECT_EQ(Value(tags, "date"), "1999");
  EXPECT_EQ(Value(tags, "YEAR"), "(none)");
  const std::string bytes = ReadFileBytes(mp3);
  ASSERT_GT(bytes.size(), 128u);
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
  EXPECT_EQ(bytes.substr(bytes.size() - 128 + 93, 4), "1999");

  ASSERT_TRUE(Convert(FMT_OGG, FMT_WAV, yearOnly, wav)) << row.control.Reason();
  EXPECT_EQ(Value(FfprobeTags(wav), "date"), "1999");

  ASSERT_TRUE(Convert(FMT_OGG, FMT_OGG, yearOnly, ogg)) << row.control.Reason();
  tags = FfprobeTags(ogg);
  EXPECT_EQ(Value(tags, "YEAR"), "1999");
  EXPECT_EQ(Value(tags, "DATE"), "(none)");

  ASSERT_TRUE(Convert(FMT_OGG, FMT_MP3, both, mp3)) << row.control.Reason();
  tags = FfprobeTags(mp3);
  EXPECT_EQ(Value(tags, "date"), "2024-05-01");
  EXPECT_EQ(Value(tags, "YEAR"), "1999");
}

}  // namespace
}  // namespace tarnwick
