// Converting through the built program, end to end, on generated files.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/status_texts.h"
#include "platform/files.h"
#include "support/audio_length.h"
#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/lnk_maker.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

// Runs the built command-line program on small generated audio files and judges it by its exit
// code, its output lines and the files it leaves. Most tests go through the fixture's Cli, which
// works inside one temporary folder and keeps settings in another, so runs within a test share
// both and their order matters. Each row is expected as a name, a tab and then the target's name
// or the reason there is none. Targets are then decoded or compared to show that the right audio
// is behind each name. The interrupt test starts the process itself, since it has to send a signal
// while a conversion is running.
extern char** environ;

namespace tarnwick {
namespace {

using namespace test;

class CliConvertTest : public ::testing::Test {
 protected:
  // Puts --store in front of the arguments and runs in dir, so tests can pass bare file names.
  // Values reach a later run only through that store, and only if they were saved.
  ProgramResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", store.path()});
    return RunProgram(TARNWICK_CLI, args, dir.path());
  }
  // The default 22050 frames at 22050 Hz make one second. EXPECT is used because the ASSERT macros
  // cannot stand in a function that returns a value.
  std::string Ogg(const std::string& name, std::size_t frames = 22050) {
    TestOggSpec spec;
    spec.rate = 22050;
    spec.frames = frames;
    EXPECT_TRUE(WriteTestOgg(dir.File(name), spec));
    return dir.File(name);
  }
  // Sorted, because a directory iterator gives no fixed order. Hidden files and folders are listed
  // as well, so leftover temporary files show up in the comparisons.
  std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The store has a folder of its own, which keeps it out of the listings of dir.
  TempDir dir, store;
};

// With ConvertAllPairs 0 the WAV and MP3 sources are skipped for MP3 and WAV.
TEST_F(CliConvertTest, ConvertsEveryAdmittedFileToEachTarget) {
  const std::string ogg = Ogg("a.ogg");
  ASSERT_TRUE(WriteTestMp3(dir.File("b.mp3"), TestMp3File{}));
  ASSERT_TRUE(WriteTestWav16(dir.File("c.wav"), 1, 8000, MakePcm(1, 8000, 8000, Signal::kTone)));
  struct Case {
    const char* to;
    int exitCode;
    std::string out;
  };
  const std::string skipped = SkippedPairText();
  // The cases share one folder and run in order. With 11 a taken name is numbered, so a.ogg to ogg
  // gives a_1.ogg; with 33 an existing target is skipped, which is what c.wav meets in the wav
  // case. One skipped row is enough for exit code 1.
  const Case cases[] = {
      {"ogg", 0, "a.ogg\ta_1.ogg\nb.mp3\tb.ogg\nc.wav\tc.ogg\n"},
      {"mp3", 1, "a.ogg\ta.mp3\nb.mp3\t" + skipped + "\nc.wav\t" + skipped + "\n"},
      {"wav", 1, "a.ogg\ta.wav\nb.mp3\t" + skipped + "\nc.wav\tTarget exists and skipped\n"},
  };
  // No target format is given, and the names expected below hold only if this run writes nothing:
  // had it left a b.ogg, the first case would get b_1.ogg.
  ASSERT_EQ(Cli({"--set", "TargetExistsOpt=11", "a.ogg", "b.mp3", "c.wav"}).exitCode, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    const ProgramResult r =
        Cli({"--to", c.to, "--set", "ConvertAllPairs=0", "--set",
             std::string("TargetExistsOpt=") + (std::string(c.to) == "wav" ? "33" : "11"),
             "a.ogg", "b.mp3", "c.wav"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // Eight files: the three sources, three targets from the ogg case and one each from the mp3 and
  // wav cases.
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"a.mp3", "a.ogg", "a.wav", "a_1.ogg",
                                                           "b.mp3", "b.ogg", "c.ogg", "c.wav"}));
}

// By default every source converts to every target; a WAV or MP3 target
// beside its source of the same name gets a new name, and with Overwrite the
// source's own name is refused.
TEST_F(CliConvertTest, WavAndMp3SourcesConvertToMp3AndWav) {
  ASSERT_TRUE(WriteTestMp3(dir.File("b.mp3"), TestMp3File{}));
  ASSERT_TRUE(WriteTestWav16(dir.File("c.wav"), 1, 8000, MakePcm(1, 8000, 8000, Signal::kTone)));
  struct Case {
    const char* to;
    const char* exists;  // TargetExistsOpt
    int exitCode;
    std::string out;
  };
  const std::string same = "Target file name is same as original file";
  // With 11, b.mp3 to mp3 finds its own name taken and becomes b_1.mp3. With 22, the b.wav written
  // by the second case is replaced, but c.wav would overwrite its own source, so that row is
  // refused and the exit code is 1.
  const Case cases[] = {
      {"mp3", "11", 0, "b.mp3\tb_1.mp3\nc.wav\tc.mp3\n"},
      {"wav", "11", 0, "b.mp3\tb.wav\nc.wav\tc_1.wav\n"},
      {"wav", "22", 1, "b.mp3\tb.wav\nc.wav\t" + same + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.to) + " " + c.exists);
    const ProgramResult r = Cli({"--to", c.to, "--set", std::string("TargetExistsOpt=") + c.exists,
                                 "b.mp3", "c.wav"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"b.mp3", "b.wav", "b_1.mp3", "c.mp3",
                                                           "c.wav", "c_1.wav"}));
  Mp3Decoded decoded;
  ASSERT_TRUE(DecodeMp3File(dir.File("c.mp3"), decoded));
  // The target keeps the rate and the single channel of c.wav.
  EXPECT_EQ(decoded.sampleRate, 8000);
  EXPECT_EQ(decoded.channels, 1);
}

TEST_F(CliConvertTest, SetSaveAndASecondRunReadingTheSavedValue) {
  Ogg("a.ogg");
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("out")));
  // 399 selects the folder named by DestSpecifiedFolder, and --save writes both values to the
  // store.
  ProgramResult r = Cli({"--to", "mp3", "--save", "--set", "DestOutputFolderOpt=399", "--set",
                         "DestSpecifiedFolder=" + dir.File("out"), "a.ogg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(FileExists(dir.File("out/a.mp3")));
  // The second run reads the saved folder and renames around the first file.
  r = Cli({"--to", "mp3", "a.ogg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // No --set is passed this time, so a_1.mp3 can only come about if the saved folder was read and
  // the first run's a.mp3 was found there.
  EXPECT_EQ(r.out, "a.ogg\ta_1.mp3\n");
  EXPECT_TRUE(FileExists(dir.File("out/a_1.mp3")));
}

// The name and the status of a file whose name holds a line break and a tab
// stay on one line each.
TEST_F(CliConvertTest, NamesInTheStatusLinesAreEscaped) {
  // The name on disk holds a real line break, a real tab and one backslash.
  const std::string source = Ogg("two\nlines\tand\\.ogg");
  const ProgramResult r = Cli({"--to", "wav", source});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The only raw tab left is the one between name and status. The backslash is doubled too, so an
  // escaped line break cannot be confused with a backslash followed by the letter n.
  EXPECT_EQ(r.out, "two\\nlines\\tand\\\\.ogg\ttwo\\nlines\\tand\\\\.wav\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("two\nlines\tand\\.wav")));
}

// Two runs convert different files of one name into one folder at the same
// time: the one that finishes second takes the next number, and neither
// file is lost.
TEST_F(CliConvertTest, TwoRunsOfOneNameIntoOneFolderKeepBothFiles) {
  // Different lengths, 6 and 8 seconds, let the test tell afterwards which source each target came
  // from.
  const std::map<std::string, double> seconds = {{"a", 6.0}, {"b", 8.0}};
  for (const auto& [folder, length] : seconds) {
    std::filesystem::create_directories(dir.File(folder));
    ASSERT_TRUE(WriteTestWav16(dir.File(folder + "/song.wav"), 2, 44100,
                               MakePcm(2, 44100, static_cast<std::size_t>(length * 44100),
                                       Signal::kTone)));
  }
  ProgramResult results[2];
  std::thread runs[2];
  int i = 0;
  for (const auto& entry : seconds) {
    const std::string source = dir.File(entry.first + "/song.wav");
    // source is captured by copy because it ends with this pass of the loop, while result refers
    // to this thread's own array slot, which is not read until both threads are joined.
    runs[i] = std::thread([this, source, &result = results[i]] {
      // The test does not create the out folder, so both runs may find it missing at the start.
      result = Cli({"--to", "ogg", "--set", "DestOutputFolderOpt=399", "--set",
                    "DestSpecifiedFolder=" + dir.File("out"), source});
    });
    ++i;
  }
  for (auto& run : runs) run.join();
  for (const ProgramResult& r : results) {
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
  }
  ASSERT_EQ(FilesIn(dir.File("out")), (std::vector<std::string>{"song.ogg", "song_1.ogg"}));
  std::vector<double> lengths = {CompleteFileSeconds(dir.File("out/song.ogg"), FMT_OGG),
                                 CompleteFileSeconds(dir.File("out/song_1.ogg"), FMT_OGG)};
  // Either run may finish first, so which file gets song.ogg is not fixed; sorting the lengths
  // compares the pair regardless.
  std::sort(lengths.begin(), lengths.end());
  EXPECT_NEAR(lengths[0], 6.0, 0.01);
  EXPECT_NEAR(lengths[1], 8.0, 0.01);
}

// A naming pattern set for the run names the targets from their tags, in
// folders below the output folder.
TEST_F(CliConvertTest, NamingPatternFromTheCommandLine) {
  TestOggSpec spec;
  spec.rate = 22050;
  spec.frames = 22050;
  spec.comments = {"ARTIST=Ada Lark", "ALBUM=Night Roads", "TITLE=First Light", "TRACKNUMBER=3"};
  ASSERT_TRUE(WriteTestOgg(dir.File("song.ogg"), spec));
  const ProgramResult r = Cli({"--to", "wav", "--set", "DestOutputFolderOpt=399", "--set",
                               "DestSpecifiedFolder=" + dir.File("out"), "--set",
                               "OutputNamePattern=<artist>/<album>/<track> - <title>",
                               dir.File("song.ogg")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The track tag "3" is padded to "03", and the status line shows the file name without the
  // folders that the pattern made.
  EXPECT_EQ(r.out, "song.ogg\t03 - First Light.wav\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/Ada Lark/Night Roads/03 - First Light.wav")));
}

// Two sources whose tags give one name, in overwrite mode: the file from
// before the run is replaced by the first, the second is numbered and says
// why on standard error; one at a time and two at once.
TEST_F(CliConvertTest, OverwriteNeverReplacesATargetOfTheSameRun) {
  // One and two seconds of audio with identical tags: the names collide, and the lengths identify
  // the source.
  for (const std::size_t frames : {22050u, 44100u}) {
    TestOggSpec spec;
    spec.rate = 22050;
    spec.frames = frames;
    spec.comments = {"ARTIST=Ada Lark", "ALBUM=Night Roads", "TITLE=First Light", "TRACKNUMBER=3"};
    ASSERT_TRUE(WriteTestOgg(dir.File(frames == 22050 ? "a.ogg" : "b.ogg"), spec));
  }
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    // Each jobs value gets its own output folder, so the second run does not meet targets of the
    // first.
    const std::string out = dir.File(std::string("out") + jobs);
    const std::string folder = out + "/Ada Lark/Night Roads/";
    std::filesystem::create_directories(folder);
    // Three bytes that are not audio: decoding 22050 samples from this name later proves that the
    // old file was replaced.
    ASSERT_TRUE(WriteFileBytes(folder + "03 - First Light.wav", "old"));
    const ProgramResult r =
        Cli({"--to", "wav", "--jobs", jobs, "--set", "TargetExistsOpt=22", "--set",
             "DestOutputFolderOpt=399", "--set", "DestSpecifiedFolder=" + out, "--set",
             "OutputNamePattern=<artist>/<album>/<track> - <title>", "a.ogg", "b.ogg"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With two jobs the second row may finish first, yet the first row listed must still get the
    // plain name.
    EXPECT_EQ(r.out, "a.ogg\t03 - First Light.wav\nb.ogg\t03 - First Light_1.wav\n");
    EXPECT_EQ(r.err, "b.ogg: " + NumberedNotOverwrittenText("03 - First Light.wav") + "\n");
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{"03 - First Light.wav", "03 - First Light_1.wav"}));
    // The plain name must hold a.ogg's one second and the numbered one b.ogg's two, so neither
    // replaced the other.
    EXPECT_EQ(FfmpegDecodedSamples(folder + "03 - First Light.wav", 2), 22050u);
    EXPECT_EQ(FfmpegDecodedSamples(folder + "03 - First Light_1.wav", 2), 44100u);
  }
}

// A deep output folder and a pattern of long values: the name is cut so
// that the temporary file beside it fits the limit for a path too, and the
// row is written.
TEST_F(CliConvertTest, DeepOutputFolderAndLongPatternValuesAreWritten) {
  TestOggSpec spec;
  spec.rate = 22050;
  spec.frames = 22050;
  spec.comments = {"ARTIST=" + std::string(200, 'a'), "TITLE=" + std::string(200, 't')};
  ASSERT_TRUE(WriteTestOgg(dir.File("song.ogg"), spec));
  // Linux allows 4096 bytes for a path, counting the final null. 3840 for the folder plus two
  // values of 200, two slashes and ".wav" would be 4246, so the values have to be shortened.
  const std::string out = MakeFolderOfLength(dir.File("out"), 3840);
  ASSERT_FALSE(out.empty());
  const ProgramResult r = Cli({"--to", "wav", "--set", "DestOutputFolderOpt=399", "--set",
                               "DestSpecifiedFolder=" + out, "--set",
                               "OutputNamePattern=<artist>/<title>", "song.ogg"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> written;
  // The search is recursive because the pattern adds an artist folder. Exactly one regular file
  // also means that no temporary file was left.
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
    if (e.is_regular_file()) written.push_back(e.path().string());
  }
  ASSERT_EQ(written.size(), 1u);
  // The expected name is taken from the disk, so the test does not fix where the cut falls.
  EXPECT_EQ(r.out, "song.ogg\t" + std::string(FileNamePart(written[0])) + "\n");
  EXPECT_EQ(FfmpegDecodedSamples(written[0], 2), 22050u);
}

TEST_F(CliConvertTest, UsageErrorsAndNothingAdmitted) {
  Ogg("a.ogg");
  struct Case { std::vector<std::string> args; int exitCode; };
  // Bad formats, options, values, paths and job counts give the same exit code, 2. Several cases
  // also name the valid a.ogg, so one wrong argument must stop the run before any file is
  // converted.
  const Case cases[] = {
      {{"--to", "nosuchformat", "a.ogg"}, 2},
      {{"--to"}, 2},
      {{"--set", "NoSuchOption=1", "a.ogg"}, 2},
      {{"--set", "MP3BitRate=fast", "a.ogg"}, 2},
      {{"--set", "MP3BitRate", "a.ogg"}, 2},
      {{"--to", "mp3", "missing.ogg"}, 2},
      {{"--to", "mp3", "--jobs", "-1", "a.ogg"}, 2},
      {{"--to", "mp3", "--jobs", "257", "a.ogg"}, 2},
      {{"--to", "mp3", "--jobs", "two", "a.ogg"}, 2},
      {{"--to", "mp3", "--jobs"}, 2},
  };
  for (const auto& c : cases) {
    const ProgramResult r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
    // The complaint goes to standard error alone, leaving standard output empty for programs that
    // read the rows.
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"a.ogg"});
}

TEST_F(CliConvertTest, FoldersAndShortcutsAmongThePaths) {
  ASSERT_TRUE(std::filesystem::create_directories(dir.File("tree/sub")));
  ASSERT_TRUE(WriteTestWav16(dir.File("tree/a.wav"), 1, 8000, MakePcm(1, 8000, 800, Signal::kTone)));
  Ogg("tree/b.ogg");
  ASSERT_TRUE(WriteTestMp3(dir.File("tree/sub/c.mp3"), TestMp3File{}));
  // The shortcut holds a relative path with backslashes, which must be resolved to the file below
  // tree.
  ASSERT_TRUE(WriteShortcut(dir.File("to-c.lnk"), "tree\\sub\\c.mp3", ""));
  const ProgramResult r = Cli({"tree", "to-c.lnk"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  // Takes the text before each tab and then jumps past the line break. Each line needs both
  // characters, as the break is what moves at forward.
  for (std::size_t at = 0; at < r.out.size();) {
    const auto tab = r.out.find('\t', at);
    names.push_back(r.out.substr(at, tab - at));
    at = r.out.find('\n', at) + 1;
  }
  // c.mp3 lies below tree and is also the shortcut's target, but it must be listed once.
  EXPECT_EQ(names, (std::vector<std::string>{"b.ogg", "a.wav", "c.mp3"}));
}

// The same batch converted four rows at a time and one at a time: the same
// rows printed in list order, the same names, and the same targets (WAV byte
// for byte; Ogg and MP3, whose Ogg serial numbers differ per file, by their
// stream facts and decoded audio).
TEST_F(CliConvertTest, FourAtATimeGivesWhatOneAtATimeGives) {
  std::vector<std::string> sources;
  for (int i = 0; i < 4; ++i) {
    // The sources differ on purpose: s0 is one second of 44100 Hz stereo tone, s3 four seconds of
    // 22050 Hz mono noise (88200 frames). With uneven lengths, rows running together can finish
    // out of list order.
    TestOggSpec spec;
    spec.rate = i % 2 ? 22050 : 44100;
    spec.channels = i == 3 ? 1 : 2;
    spec.frames = static_cast<std::size_t>(spec.rate) * (1 + i);
    spec.signal = i % 2 ? Signal::kNoise : Signal::kTone;
    spec.seed = static_cast<std::uint32_t>(7 + i);
    const std::string name = "s" + std::to_string(i) + ".ogg";
    ASSERT_TRUE(WriteTestOgg(dir.File(name), spec));
    sources.push_back(name);
  }
  ASSERT_TRUE(WriteTestMp3(dir.File("m.mp3"), TestMp3File{}));
  ASSERT_TRUE(WriteTestWav16(dir.File("w.wav"), 2, 8000, MakePcm(2, 8000, 16000, Signal::kTone)));
  sources.push_back("m.mp3");
  sources.push_back("w.wav");
  // The same names once more from another folder: they collide in the
  // output folder and are renamed.
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("again")));
  // n is fixed before the loop because the body appends to sources; reading size() each time would
  // never end. Six names become twelve.
  for (std::size_t i = 0, n = sources.size(); i < n; ++i) {
    std::filesystem::copy_file(dir.File(sources[i]), dir.File("again/" + sources[i]));
    sources.push_back("again/" + sources[i]);
  }

  for (const char* to : {"wav", "ogg", "mp3"}) {
    SCOPED_TRACE(to);
    std::map<int, ProgramResult> runs;
    for (const int jobs : {1, 4}) {
      // A fresh folder for each run makes the numbering of colliding names start from the same
      // state.
      const std::string out = dir.File(std::string(to) + std::to_string(jobs));
      ASSERT_TRUE(std::filesystem::create_directory(out));
      std::vector<std::string> args = {"--to", to, "--jobs", std::to_string(jobs), "--set",
                                       "DestOutputFolderOpt=399", "--set",
                                       "DestSpecifiedFolder=" + out};
      args.insert(args.end(), sources.begin(), sources.end());
      runs[jobs] = Cli(args);
    }
    // Equal output means that the order of the rows and the numbered names do not depend on which
    // conversion finishes first.
    EXPECT_EQ(runs[4].out, runs[1].out);
    EXPECT_EQ(runs[4].exitCode, runs[1].exitCode);
    const std::string one = dir.File(std::string(to) + "1"), four = dir.File(std::string(to) + "4");
    const std::vector<std::string> names = FilesIn(one);
    ASSERT_EQ(FilesIn(four), names);
    // Keeps the comparison loop from passing on empty or nearly empty folders.
    ASSERT_GE(names.size(), 8u);
    for (const auto& name : names) {
      SCOPED_TRACE(name);
      const std::string a = one + "/" + name, b = four + "/" + name;
      if (std::string(to) == "wav") {
        // The contents are compared inside EXPECT_TRUE so that a failure does not print whole
        // files.
        EXPECT_TRUE(ReadFileBytes(a) == ReadFileBytes(b));
      } else if (std::string(to) == "ogg") {
        DecodedOgg da, db;
        ASSERT_TRUE(DecodeOggFile(a, da));
        ASSERT_TRUE(DecodeOggFile(b, db));
        EXPECT_EQ(da.channels, db.channels);
        EXPECT_EQ(da.rate, db.rate);
        EXPECT_EQ(da.bitRateNominal, db.bitRateNominal);
        EXPECT_EQ(da.comments, db.comments);
        EXPECT_TRUE(da.samples == db.samples);
        // The sizes must match even though the bytes differ, because a serial number takes the
        // same four bytes in each Ogg page header whatever its value.
        EXPECT_EQ(ReadFileBytes(a).size(), ReadFileBytes(b).size());
      } else {
        Mp3Decoded da, db;
        ASSERT_TRUE(DecodeMp3File(a, da));
        ASSERT_TRUE(DecodeMp3File(b, db));
        EXPECT_EQ(da.sampleRate, db.sampleRate);
        EXPECT_EQ(da.channels, db.channels);
        EXPECT_EQ(da.bitRateKbps, db.bitRateKbps);
        EXPECT_TRUE(da.pcm == db.pcm);
        EXPECT_TRUE(ReadFileBytes(a) == ReadFileBytes(b));  // no serial number in MP3
      }
    }
  }
}

TEST_F(CliConvertTest, InterruptCancelsTheRowAndRemovesItsTarget) {
  // 240 seconds of audio, which at 96000 Hz would be 23,040,000 output frames, keep the conversion
  // busy long enough to be interrupted.
  Ogg("long.ogg", 22050 * 240);
  const std::vector<std::string> args = {TARNWICK_CLI, "--store", store.path(), "--to", "wav",
                                         "--set", "AutoDestWAVEncodingParam=0", "--set",
                                         "WAVSampleRate=96000", "long.ogg"};
  // The pointers refer to the strings in args, which must stay unchanged until the process is
  // started. posix_spawn expects a null pointer at the end of the list.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string outPath = dir.File("stdout.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output goes to a file in dir, which is why stdout.txt is in the final listing.
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string cwd = std::filesystem::current_path().string();
  // The child inherits the current folder, so it is changed just before the start and restored
  // after it; long.ogg is a relative name.
  std::filesystem::current_path(dir.path());
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, TARNWICK_CLI, &actions, nullptr, argv.data(), environ), 0);
  std::filesystem::current_path(cwd);
  posix_spawn_file_actions_destroy(&actions);
  // Wait until the conversion is under way: its temporary file exists.
  bool started = false;
  // Polls every 25 ms up to 400 times, about ten seconds, and stops as soon as a name starting
  // with ".long.wav" appears.
  for (int i = 0; i < 400 && !started; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    for (const auto& name : FilesIn(dir.path())) started |= name.rfind(".long.wav", 0) == 0;
  }
  ASSERT_TRUE(started);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The process must end by exiting normally, not by being killed by the signal, so that it gets
  // to report the row and clean up.
  ASSERT_TRUE(WIFEXITED(status));
  // 130 is the shell convention for an interrupt: 128 plus signal number 2.
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(ReadFileBytes(outPath), "long.ogg\tCancelled\n");
  // Neither the temporary file nor a partial long.wav may remain.
  EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"long.ogg", "stdout.txt"}));
}

}  // namespace
}  // namespace tarnwick
