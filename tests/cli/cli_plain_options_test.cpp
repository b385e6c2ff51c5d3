// The plain options of tarnwick-cli: each against the stored options it
// sets (as --list-options and the saved file show them), values a target
// cannot take refused before anything runs, a conversion checked with
// ffprobe, --json checked with Python's JSON reader, and the message
// options.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "options/stored_options.h"
#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// --list-options' lines as name -> value.
std::map<std::string, std::string> ListedValues(const std::string& out) {
  // The map keeps one entry per name, so a name listed twice collapses into its later value. The
  // count check in ListOptionsShowsEveryStoredOptionWithItsValues relies on that.
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    // With no tab in the line, npos + 1 wraps to 0, so this search covers the whole line and finds
    // none either. The check below then drops the line.
    const auto tab2 = line.find('\t', tab + 1);
    if (tab == std::string::npos || tab2 == std::string::npos) continue;
    // For "MP3ChannelMode\t1\tone of 0, 1 or 3" the tabs are at 14 and 16, so the value is 16 - 14
    // - 1 = 1 character, "1". Two adjacent tabs give length 0, an empty value.
    values[line.substr(0, tab)] = line.substr(tab + 1, tab2 - tab - 1);
  }
  return values;
}

// GoogleTest builds a new fixture for each test, so the working folder and the store start fresh
// every time. Runs inside one test share both: what --save or a conversion leaves is there for the
// next Cli call.
class CliPlainOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 4410 frames at 22050 Hz last 0.2 seconds, the duration JsonLinesAreJson expects. Change the
    // two together with that test.
    TestOggSpec spec;
    spec.rate = 22050;
    spec.frames = 4410;
    ASSERT_TRUE(WriteTestOgg(dir.File("b.ogg"), spec));
    // Set after b.ogg is written, so these tags reach a.ogg alone. The quotes need escaping in
    // JSON, and the repeated GENRE must come back as a list of two.
    spec.comments = {"ARTIST=Ann \"Q\"", "GENRE=Folk", "GENRE=Jazz"};
    ASSERT_TRUE(WriteTestOgg(dir.File("a.ogg"), spec));
  }
  // Runs the program in dir, so relative names such as "a.ogg" or "out" resolve there, and with a
  // store of its own, apart from the sources. The arguments are taken by value, so the insertion
  // does not change the caller's vector.
  ProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", store.path()});
    return RunProgram(TARNWICK_CLI, args, dir.path());
  }
  // The file --save writes. Tests also check that it is absent, to show that a run stored nothing.
  std::string ConfFile() const { return store.File("Tarnwick.conf"); }
  TempDir dir, store;
};

TEST_F(CliPlainOptionsTest, EachOptionSetsItsStoredOptions) {
  // The absolute form of the relative "out": the first case gives the relative name and expects
  // this path in the store. The second shows that "/./" at the end is reduced to "/".
  const std::string out = dir.File("out");
  const struct {
    std::vector<std::string> args;
    // Only the options the case is about; others may change unnoticed. Values are in the stored
    // option's own unit, which differs by target: a bit rate of 96 is stored as 96000 for Ogg,
    // while 192 stays 192 for MP3. Likewise quality 5 becomes 160000, and a rate of 22.05k becomes
    // 22050.
    std::map<std::string, std::string> stored;
  } cases[] = {
      {{"-o", "out"}, {{"DestOutputFolderOpt", "399"}, {"DestSpecifiedFolder", out}}},
      {{"--output-dir=" + out + "/./"}, {{"DestSpecifiedFolder", out + "/"}}},
      {{"--to", "mp3", "-b", "192k"}, {{"AutoDestMP3EncodingParam", "0"}, {"MP3BitRate", "192"}}},
      {{"-b", "96", "--to", "ogg"}, {{"AutoDestOGGEncodingParam", "0"}, {"OGGBitRate", "96000"}}},
      {{"--to", "opus", "--bitrate", "510"},
       {{"AutoDestOpusEncodingParam", "0"}, {"OpusBitRate", "510"}}},
      {{"--to", "ogg", "-q", "5"}, {{"AutoDestOGGEncodingParam", "0"}, {"OGGBitRate", "160000"}}},
      {{"--to", "ogg", "--quality=10"}, {{"OGGBitRate", "480000"}}},
      {{"--to", "mp3", "--rate", "22.05k"}, {{"MP3SampleRate", "22050"}}},
      {{"--to", "wav", "--rate", "96000"},
       {{"AutoDestWAVEncodingParam", "0"}, {"WAVSampleRate", "96000"}}},
      {{"--to", "flac", "--rate", "48k"},
       {{"AutoDestFLACEncodingParam", "0"}, {"FLACSampleRate", "48000"}}},
      {{"--to", "ogg", "--rate", "8000"}, {{"OGGSampleRate", "8000"}}},
      {{"--to", "mp3", "--channels", "1"}, {{"MP3ChannelMode", "3"}}},
      {{"--to", "mp3", "--channels", "2"}, {{"MP3ChannelMode", "1"}}},
      {{"--to", "ogg", "--channels", "1"}, {{"OGGChannels", "1"}}},
      {{"--to", "wav", "--channels", "1"}, {{"WAVChannelNum", "1"}}},
      {{"--to", "opus", "--channels", "1"}, {{"OpusChannels", "1"}}},
      {{"--to", "flac", "--channels", "1"}, {{"FLACChannels", "1"}}},
      {{"--to", "wav", "--bits", "24"},
       {{"AutoDestWAVEncodingParam", "0"}, {"WAVBitsPerSample", "24"}}},
      {{"--to", "flac", "--bits", "16"},
       {{"AutoDestFLACEncodingParam", "1"}, {"FLACBitsPerSample", "16"}}},
      {{"--to", "flac", "--compression", "8"}, {{"FLACCompressionLevel", "8"}}},
      {{"--overwrite"}, {{"TargetExistsOpt", "22"}}},
      {{"--skip-existing"}, {{"TargetExistsOpt", "33"}}},
      {{"--overwrite", "--rename"}, {{"TargetExistsOpt", "11"}}},  // the last one wins
      {{"--name", "<artist>/<title>"}, {{"OutputNamePattern", "<artist>/<title>"}}},
      {{"--loudness", "tags"}, {{"Loudness", "1"}}},
      {{"--loudness", "off"}, {{"Loudness", "0"}}},
      {{"--loudness", "normalise=-23", "--album"},
       {{"Loudness", "2"}, {"LoudnessTarget", "-23"}, {"LoudnessAlbum", "1"}}},
      {{"--loudness=normalize"}, {{"Loudness", "2"}, {"LoudnessTarget", "-18"}}},
      // A plain option and --set of the same stored option: the later wins.
      {{"--to", "mp3", "-b", "192", "--set", "MP3BitRate=64"}, {{"MP3BitRate", "64"}}},
      {{"--to", "mp3", "--set", "MP3BitRate=64", "-b", "192"}, {{"MP3BitRate", "192"}}},
  };
  for (const auto& c : cases) {
    // A copy, so that the messages below print the case's arguments without the added one.
    std::vector<std::string> args = c.args;
    // Shows the values after the options are applied, with no source file needed. No case passes
    // --save, so the values of one do not carry over to the next.
    args.push_back("--list-options");
    const ProgramResult r = Cli(args);
    const std::string what = ::testing::PrintToString(c.args);
    ASSERT_EQ(r.exitCode, 0) << what << "\n" << r.err;
    const auto listed = ListedValues(r.out);
    for (const auto& [name, value] : c.stored) {
      // Must come before at(), which throws when the name is missing; the assertion names the case
      // and the option instead.
      ASSERT_TRUE(listed.count(name)) << what << " " << name;
      EXPECT_EQ(listed.at(name), value) << what << " " << name;
    }
  }
}

TEST_F(CliPlainOptionsTest, ListOptionsShowsEveryStoredOptionWithItsValues) {
  const ProgramResult r = Cli({"--list-options"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto listed = ListedValues(r.out);
  // Together with the loop below this proves the two sets of names equal: the loop finds missing
  // ones, the count finds extra ones. A repeated name or a line with fewer than two tabs also
  // shows up here, as ListedValues does not count it.
  EXPECT_EQ(listed.size(),
            static_cast<std::size_t>(StoredOptionsEnd() - StoredOptionsBegin()));
  for (const StoredOption* o = StoredOptionsBegin(); o != StoredOptionsEnd(); ++o)
    EXPECT_TRUE(listed.count(o->name)) << o->name;
  // Looks at the raw output because ListedValues drops the third column, the description of the
  // allowed values.
  EXPECT_NE(r.out.find("MP3ChannelMode\t1\tone of 0, 1 or 3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("OutputNamePattern\t\ta text\n"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(ConfFile()));  // listing stores nothing
}

TEST_F(CliPlainOptionsTest, SaveKeepsPlainOptionsLikeSet) {
  const ProgramResult r =
      Cli({"--to", "mp3", "-b", "224", "--skip-existing", "--save", "--list-options"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string saved = ReadFileBytes(ConfFile());
  // The line breaks on both sides pin the whole line, so neither a longer name ending in
  // MP3BitRate nor a value such as 2240 would match.
  EXPECT_NE(saved.find("\nMP3BitRate=224\n"), std::string::npos) << saved;
  // Not given by name: -b sets it along with the bit rate, and both have to be saved.
  EXPECT_NE(saved.find("\nAutoDestMP3EncodingParam=0\n"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\nTargetExistsOpt=33\n"), std::string::npos) << saved;
  // The next run without them has them.
  const auto listed = ListedValues(Cli({"--list-options"}).out);
  EXPECT_EQ(listed.at("MP3BitRate"), "224");
}

TEST_F(CliPlainOptionsTest, ValueATargetCannotTakeIsRefusedNamingWhatItTakes) {
  const struct {
    std::vector<std::string> args;
    // The expected message without the "tarnwick-cli: " prefix, which the loop adds.
    const char* said;
  } cases[] = {
      {{"--to", "wav", "-b", "192"},
       "--bitrate applies to MP3, Ogg Vorbis and Ogg Opus targets, not WAV"},
      {{"-b", "192"}, "--bitrate needs --to: it sets an option of MP3, Ogg Vorbis and Ogg Opus "
                      "targets"},
      {{"--to", "mp3", "-b", "500k"},
       "--bitrate for MP3 targets takes one of 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, "
       "144, 160, 192, 224, 256 or 320 (kbps), not \"500k\""},
      {{"--to", "ogg", "-b", "192000"},
       "--bitrate for Ogg Vorbis targets takes one of 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, "
       "128, 144, 160, 192, 224, 256, 320, 400 or 480 (kbps), not \"192000\""},
      {{"--to", "opus", "-b", "5"},
       "--bitrate for Ogg Opus targets takes a whole number from 6 to 510 (kbps), not \"5\""},
      {{"--to", "mp3", "-q", "5"}, "--quality applies to Ogg Vorbis targets, not MP3"},
      {{"--to", "ogg", "-q", "11"},
       "--quality for Ogg Vorbis targets takes a quality from 0 to 10, not \"11\""},
      {{"--to", "opus", "--rate", "48000"},
       "--rate applies to MP3, Ogg Vorbis, WAV and FLAC targets, not Ogg Opus"},
      {{"--to", "mp3", "--rate", "44.1"},
       "--rate for MP3 targets takes one of 8000, 11025, 12000, 16000, 22050, 24000, 32000, "
       "44100 or 48000 (Hz), not \"44.1\""},
      {{"--to", "mp3", "--channels", "3"}, "--channels for MP3 targets takes 1 or 2, not \"3\""},
      {{"--to", "flac", "--bits", "32"},
       "--bits for FLAC targets takes one of 0, 16 or 24, not \"32\""},
      {{"--to", "ogg", "--bits", "16"}, "--bits applies to WAV and FLAC targets, not Ogg Vorbis"},
      {{"--to", "flac", "--compression", "9"},
       "--compression for FLAC targets takes a whole number from 0 to 8, not \"9\""},
      {{"--loudness", "loud"}, "--loudness takes off, tags or normalise[=LUFS], not \"loud\""},
      {{"--loudness", "normalise=-20"},
       "--loudness normalise takes one of -14, -16, -18 or -23 (LUFS), not \"-20\""},
      {{"--overwrite=yes"}, "--overwrite takes no value"},
      {{"--quiet", "-v"}, "--quiet and --verbose cannot be given together"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Gives the run something to save and something to convert, so a value that slipped through
    // would leave a trace for the checks after the loop.
    args.insert(args.end(), {"--save", "a.ogg"});
    const ProgramResult r = Cli(args);
    const std::string what = ::testing::PrintToString(c.args);
    // A refused command line ends with 2, unlike the 1 that a run with failed or skipped files
    // returns.
    EXPECT_EQ(r.exitCode, 2) << what;
    // rfind from position 0 tests for a prefix. The message has to be the first line and end where
    // the case says; further lines may follow it.
    EXPECT_EQ(r.err.rfind("tarnwick-cli: " + std::string(c.said) + "\n", 0), 0u)
        << what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << what;
  }
  // Checked once after the loop, since all cases share one store and one folder: a file left by
  // any of them would still be here.
  EXPECT_FALSE(std::filesystem::exists(ConfFile()));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.mp3")));
}

// What the options set, read back from the written file by ffprobe.
TEST_F(CliPlainOptionsTest, ConversionFollowsThePlainOptions) {
  // The values differ from the source, which has 22050 Hz and two channels, so a setting that was
  // ignored would show. The folder "out" does not exist beforehand; the run has to make it.
  const ProgramResult r = Cli({"--to", "mp3", "-b", "96k", "--rate", "32k", "--channels", "1",
                               "-o", "out", "--overwrite", "a.ogg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string target = dir.File("out/a.mp3");
  ASSERT_TRUE(std::filesystem::exists(target));
  // With noprint_wrappers=1 ffprobe prints bare "key=value" lines, without section headers around
  // them.
  const ProgramResult probe =
      RunProgram("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                      "stream=sample_rate,channels,bit_rate", "-of",
                                      "default=noprint_wrappers=1", target});
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_NE(probe.out.find("sample_rate=32000\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("channels=1\n"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("bit_rate=96000\n"), std::string::npos) << probe.out;
}

// Each --json line read by Python's JSON reader, one object a line.
TEST_F(CliPlainOptionsTest, JsonLinesAreJson) {
  // A name with a quote, a tab and a byte that is no UTF-8.
  const std::string odd = "o\"d\td\xff.ogg";
  std::filesystem::copy_file(dir.File("a.ogg"), dir.File(odd));
  // Has Python parse the output line by line and returns the number of rows, then each object
  // written again with sorted keys. The tests can so match fixed text whatever order and spacing
  // the program uses.
  const auto check = [&](const ProgramResult& r, std::size_t lines,
                         const char* what) -> std::string {
    EXPECT_TRUE(WriteFileBytes(dir.File("lines.json"), r.out));
    // Python decodes the file strictly, so a raw 0xff byte passed through from the odd name would
    // end the script with an error, as would a line that is not JSON.
    const ProgramResult py = RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import json,sys\n"
         "rows=[json.loads(l) for l in open(sys.argv[1],encoding='utf-8')]\n"
         "assert all(isinstance(r,dict) for r in rows)\n"
         "print(len(rows))\n"
         "for r in rows: print(json.dumps(r,sort_keys=True))",
         dir.File("lines.json")});
    EXPECT_EQ(py.exitCode, 0) << what << "\n" << py.err << "\n" << r.out;
    EXPECT_EQ(py.out.rfind(std::to_string(lines) + "\n", 0), 0u) << what << py.out;
    const ProgramResult tool = RunProgram("/usr/bin/python3", {"-m", "json.tool", "--json-lines",
                                                               dir.File("lines.json")});
    EXPECT_EQ(tool.exitCode, 0) << what << "\n" << tool.err;
    return py.out;
  };
  const ProgramResult list = Cli({"--json", "a.ogg", odd});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  const std::string listed = check(list, 2, "listing");
  // Paths as they were given.
  EXPECT_NE(listed.find("\"channels\": 2, \"format\": \"ogg\", \"path\": \"a.ogg\", \"rate\": "
                        "22050, \"samples\": 4410, \"seconds\": 0.2, \"tags\": {\"ARTIST\": "
                        "[\"Ann \\\"Q\\\"\"], \"GENRE\": [\"Folk\", \"Jazz\"]}}"),
            std::string::npos)
      << listed;
  EXPECT_NE(listed.find("o\\\"d\\td\\ufffd.ogg"), std::string::npos) << listed;

  const ProgramResult converted = Cli({"--json", "--to", "wav", "--skip-existing", "a.ogg", odd});
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  const std::string rows = check(converted, 2, "converting");
  // In sorted order these four keys close the object, so the match runs up to the brace. "seconds"
  // sorts just before "source" and is looked for on its own, without its value.
  EXPECT_NE(rows.find("\"source\": \"a.ogg\", \"status\": \"converted\", \"target\": \"a.wav\", "
                      "\"text\": \"a.wav\"}"),
            std::string::npos)
      << rows;
  EXPECT_NE(rows.find("\"seconds\": "), std::string::npos) << rows;
  // A second run skips both.
  const std::string again = check(Cli({"--json", "--to", "wav", "--skip-existing", "a.ogg", odd}),
                                  2, "skipping");
  EXPECT_NE(again.find("\"status\": \"skipped\", \"target\": \"\", \"text\": \"Target exists "
                       "and skipped\"}"),
            std::string::npos)
      << again;
}

TEST_F(CliPlainOptionsTest, QuietPrintsFailuresOnlyAndVerboseTheSkipsAndTheCounts) {
  // Not audio at all: it makes a.ogg a skip wherever the target lies beside the source, and its
  // bytes show at the end that no run replaced it.
  ASSERT_TRUE(WriteFileBytes(dir.File("a.wav"), "kept"));
  // b.ogg's target folder cannot be made: a file stands in its way.
  ASSERT_TRUE(WriteFileBytes(dir.File("blocked"), "x"));
  const std::vector<std::string> work = {"--to", "wav", "--skip-existing", "a.ogg", "b.ogg"};
  std::vector<std::string> verbose = {"-v", "-o", "blocked/in"};
  verbose.insert(verbose.end(), work.begin(), work.end());
  // With -o the targets lie under "blocked/in", where no a.wav exists, so a.ogg fails like b.ogg
  // instead of being skipped.
  const ProgramResult v = Cli(verbose);
  EXPECT_EQ(v.exitCode, 1);
  // The text stops before the elapsed time, which changes from run to run.
  EXPECT_NE(v.err.find("tarnwick-cli: 0 converted, 0 skipped, 0 up to date, 2 failed in "), std::string::npos)
      << v.err;

  const ProgramResult skips = Cli({"-v", "--to", "wav", "--skip-existing", "a.ogg", "b.ogg"});
  // Nothing failed here, yet the exit code is 1: one skipped file is enough. The run also leaves
  // b.wav, which the last quiet run needs.
  EXPECT_EQ(skips.exitCode, 1);
  EXPECT_EQ(skips.out, "a.ogg\tTarget exists and skipped\nb.ogg\tb.wav\n");
  EXPECT_NE(skips.err.find("a.ogg: skipped: Target exists and skipped\n"), std::string::npos)
      << skips.err;
  EXPECT_NE(skips.err.find("tarnwick-cli: 1 converted, 1 skipped, 0 up to date, 0 failed in "),
            std::string::npos)
      << skips.err;

  std::vector<std::string> quiet = {"--quiet", "-o", "blocked/in", "--to", "wav", "a.ogg"};
  const ProgramResult q = Cli(quiet);
  EXPECT_EQ(q.exitCode, 1);
  EXPECT_EQ(q.out.rfind("a.ogg\tFailed to create folder", 0), 0u) << q.out;
  // Both targets exist by now, a.wav from the start and b.wav from the run above, so both files
  // are skipped and only the exit code tells of it.
  const ProgramResult quietSkip =
      Cli({"--quiet", "--to", "wav", "--skip-existing", "a.ogg", "b.ogg"});
  EXPECT_EQ(quietSkip.exitCode, 1);
  EXPECT_EQ(quietSkip.out, "");  // a skip and a file already there: no failure
  EXPECT_EQ(quietSkip.err, "");
  EXPECT_EQ(ReadFileBytes(dir.File("a.wav")), "kept");
}

}  // namespace
}  // namespace tarnwick
