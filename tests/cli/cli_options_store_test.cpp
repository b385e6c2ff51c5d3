// The options store through tarnwick-cli: --set and --save, a store with
// damaged lines or values outside their lists, and the old store's file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// The sample rate in a WAV file's format chunk, or 0.
std::uint32_t WavRate(const std::string& path) {
  const std::string b = ReadFileBytes(path);
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size. The
  // loop needs those 8 bytes to be present before it reads them.
  for (std::size_t at = 12; at + 8 <= b.size();) {
    std::uint32_t size = 0;
    std::memcpy(&size, b.data() + at + 4, 4);
    // The rate sits 4 bytes into the chunk's data, after the format tag and channel count, so it
    // fills bytes 12 to 15 from the chunk's start. The length check covers exactly that much.
    if (b.compare(at, 4, "fmt ") == 0 && at + 16 <= b.size()) {
      std::uint32_t rate = 0;
      std::memcpy(&rate, b.data() + at + 12, 4);
      return rate;
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1);
  }
  return 0;
}

// Sources and targets live in dir and the options file in store, so a test can write, damage or
// lock the store without touching the audio. Tests that prepare a store write it before the first
// Cli call, since the program reads it at the start of a run.
class CliOptionsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestOggSpec spec;
    // A tenth of a second at 22050 Hz. The rate differs from the 44100 Hz that replaces a bad
    // stored value, so a target's rate tells whether the replacement was really used.
    spec.rate = 22050;
    spec.frames = 2205;
    ASSERT_TRUE(WriteTestOgg(dir.File("a.ogg"), spec));
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("out")));
  }
  // The store folder is a parameter so that a test can name one that cannot be created. Running in
  // dir lets tests pass plain "a.ogg".
  ProgramResult Cli(const std::string& storeFolder, std::vector<std::string> args) {
    args.insert(args.begin(), {"--store", storeFolder});
    return RunProgram(TARNWICK_CLI, args, dir.path());
  }
  std::string ConfFile() const { return store.File("Tarnwick.conf"); }
  // The settings that send targets to out/ and overwrite there.
  std::string OutputLines() const {
    // There is no section header here, so callers write [Options] before these lines. The closing
    // newline lets the text stand anywhere in the file.
    return "DestOutputFolderOpt=399\nDestSpecifiedFolder=" + dir.File("out") +
           "\nTargetExistsOpt=22\nBrowseOutputFolder=0\n";
  }
  TempDir dir, store;
};

TEST_F(CliOptionsStoreTest, SaveThatCannotWriteSaysSoAndExitsOne) {
  ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
  // A folder cannot be created below a regular file, so saving must fail whatever the user's
  // permissions are.
  const std::string underAFile = dir.File("plain/store");
  // Saving is tried after a listing and after a conversion. With no usable store, the converting
  // case has to bring its output folder through --set.
  const struct {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"listing", {"--set", "MP3BitRate=192", "--save", "a.ogg"}},
      {"converting",
       {"--to", "wav", "--set", "DestOutputFolderOpt=399", "--set",
        "DestSpecifiedFolder=" + dir.File("out"), "--set", "BrowseOutputFolder=0", "--save",
        "a.ogg"}},
  };
  for (const auto& c : cases) {
    const ProgramResult r = Cli(underAFile, c.args);
    // The failed save alone makes the status 1; the listing or conversion itself succeeds.
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find("tarnwick-cli: the options could not be saved: "), std::string::npos)
        << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(underAFile), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("a.ogg\t"), std::string::npos) << c.what;  // the work is still done
  }
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/a.wav")));
  EXPECT_EQ(ReadFileBytes(dir.File("plain")), "x");
}

TEST_F(CliOptionsStoreTest, SetOutsideTheAllowedValuesIsRefusedWithThem) {
  const struct {
    const char* set;
    const char* said;
  } cases[] = {
      {"WAVSampleRate=2147483647",
       "tarnwick-cli: WAVSampleRate takes one of 6000, 8000, 11025, 12000, 16000, 22050, 24000, "
       "32000, 44100, 48000, 88200 or 96000, not \"2147483647\"\n"},
      {"AmplifyWAVCoeff=5000",
       "tarnwick-cli: AmplifyWAVCoeff takes a whole number from 10 to 3000, not \"5000\"\n"},
      {"MP3ChannelMode=2", "tarnwick-cli: MP3ChannelMode takes one of 0, 1 or 3, not \"2\"\n"},
  };
  // The values are whole numbers, so it is the allowed list or range that refuses them: 5000 is
  // above 3000, and 2 falls in the gap between 1 and 3. MP3ChannelMode is refused although the
  // target is WAV, so the check does not depend on the format in use.
  for (const auto& c : cases) {
    const ProgramResult r = Cli(store.path(), {"--to", "wav", "--set", c.set, "--save", "a.ogg"});
    EXPECT_EQ(r.exitCode, 2) << c.set;
    // Searching from position 0 only asks that the error stream begins with this message; more
    // text may follow it.
    EXPECT_EQ(r.err.rfind(c.said, 0), 0u) << r.err;
    // An empty output shows that the refusal comes before any file is handled.
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(ConfFile()));  // nothing saved
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.wav")));
}

// One damaged line costs only itself: the other settings are used and are
// still there after --save.
TEST_F(CliOptionsStoreTest, DamagedLineIsSaidAndTheOtherSettingsStay) {
  ASSERT_TRUE(WriteFileBytes(ConfFile(), "[Options]\nMP3BitRate=192 kbps\n" + OutputLines()));
  const ProgramResult r = Cli(store.path(), {"--to", "wav", "--set", "CreateDirs=0", "--save", "a.ogg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "a.ogg\ta.wav\n");
  EXPECT_EQ(r.err, "tarnwick-cli: " + ConfFile() +
                       ":2: MP3BitRate needs a whole number, not \"192 kbps\"; the line is skipped\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/a.wav")));

  const std::string saved = ReadFileBytes(ConfFile());
  EXPECT_NE(saved.find("\nDestSpecifiedFolder=" + dir.File("out") + "\n"), std::string::npos);
  EXPECT_NE(saved.find("\nTargetExistsOpt=22\n"), std::string::npos);
  EXPECT_NE(saved.find("\nMP3BitRate=128\n"), std::string::npos);  // the damaged line's value
  // The second run finds nothing to say.
  const ProgramResult again = Cli(store.path(), {"--to", "wav", "a.ogg"});
  // The save wrote a valid MP3BitRate in place of the damaged one, so the same store now loads
  // without a message.
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

TEST_F(CliOptionsStoreTest, StoredValueOutsideItsListIsSaidAndReplaced) {
  ASSERT_TRUE(WriteFileBytes(ConfFile(), "[Options]\nAutoDestWAVEncodingParam=0\n"
                                         "WAVSampleRate=2147483647\n" + OutputLines()));
  const ProgramResult r = Cli(store.path(), {"--to", "wav", "a.ogg"});
  // Unlike a bad --set, which ends the run with status 2, a bad stored value is replaced and the
  // conversion goes on.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(ConfFile() + ":3: WAVSampleRate=2147483647 is not one of 6000, "),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("; using 44100\n"), std::string::npos) << r.err;
  EXPECT_EQ(WavRate(dir.File("out/a.wav")), 44100u);
  // A tenth of a second at 44100 Hz is about 4410 frames, far below this limit; a target made at
  // the stored rate would be vastly larger.
  EXPECT_LT(std::filesystem::file_size(dir.File("out/a.wav")), 100000u);
}

TEST_F(CliOptionsStoreTest, OldStoreIsTakenOverAndKeptAsBackup) {
  // The old format writes numbers in hexadecimal: 0x18f is 256 + 128 + 15 = 399, the value
  // expected in the new file.
  const std::string old =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\Software\\Velmora\\Tarnwick\\Options]\r\n"
      "\"DestOutputFolderOpt\"=dword:0000018f\r\n"
      "\"DestSpecifiedFolder\"=\"" + dir.File("out") + "\"\r\n"
      "\"BrowseOutputFolder\"=dword:00000000\r\n";
  ASSERT_TRUE(WriteFileBytes(store.File("registry.reg"), old));
  // There is no --save here: an ordinary conversion is enough to take the old store over, and it
  // already uses the folder read from it.
  const ProgramResult r = Cli(store.path(), {"--to", "wav", "a.ogg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "tarnwick-cli: the options of " + store.File("registry.reg") + " are now in " +
                       ConfFile() + "; the old file is kept as " + store.File("Tarnwick.reg.bak") +
                       "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/a.wav")));
  // The backup must match byte for byte, line endings included, and the old name must be gone so
  // that the next run does not take it over again.
  EXPECT_EQ(ReadFileBytes(store.File("Tarnwick.reg.bak")), old);
  EXPECT_FALSE(std::filesystem::exists(store.File("registry.reg")));
  EXPECT_NE(ReadFileBytes(ConfFile()).find("\nDestOutputFolderOpt=399\n"), std::string::npos);
}

// A huge value and binary junk in the store are said cut and escaped: the
// report stays a few short lines of text.
TEST_F(CliOptionsStoreTest, HugeAndBinaryValuesAreSaidCutAndEscaped) {
  // The length is given explicitly: two control bytes, the three characters "[2J" and two bytes
  // that are not valid UTF-8 make 7.
  const std::string junk("\x01\x1B[2J\xFF\xFE", 7);
  // Each value is 10 MiB long, so the file stays below the 64 MiB limit and is still read. The x's
  // fail as a number, while the 7's are all digits and fail against the list, which covers both
  // messages.
  ASSERT_TRUE(WriteFileBytes(ConfFile(), "[Options]\nMP3BitRate=" + std::string(10u << 20, 'x') +
                                             "\nWAVSampleRate=" + std::string(10u << 20, '7') +
                                             "\n" + junk + "=" + junk + "\n" + OutputLines()));
  const ProgramResult r = Cli(store.path(), {"--to", "wav", "a.ogg"});
  // Only the first 1000 characters are shown on failure, in case the huge values come through
  // uncut.
  EXPECT_EQ(r.exitCode, 0) << r.err.substr(0, 1000);
  const std::string file = "tarnwick-cli: " + ConfFile();
  // Comparing the whole stream proves that nothing else is printed. Each value is cut to 80
  // characters plus dots, and unprintable bytes appear as \x and two hex digits.
  EXPECT_EQ(r.err,
            file + ":2: MP3BitRate needs a whole number, not \"" + std::string(80, 'x') +
                "...\"; the line is skipped\n" + file + ":3: WAVSampleRate=" +
                std::string(80, '7') + "... is not one of 6000, 8000, 11025, 12000, 16000, 22050, "
                "24000, 32000, 44100, 48000, 88200 or 96000; using 44100\n" + file +
                ":4: there is no option \"\\x01\\x1B[2J\\xFF\\xFE\"; the line is skipped\n");
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/a.wav")));
}

// --save never replaces a read-only store: it says why and exits 1, and the
// file keeps its bytes and mode. A writable one keeps its mode.
TEST_F(CliOptionsStoreTest, ReadOnlyStoreIsNotReplacedOnSave) {
  const std::string before = "[Options]\n" + OutputLines();
  ASSERT_TRUE(WriteFileBytes(ConfFile(), before));
  namespace fs = std::filesystem;
  // Reading stays allowed, so the run still takes its output settings from the file and only the
  // save is refused.
  fs::permissions(ConfFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ProgramResult r = Cli(store.path(), {"--to", "wav", "--set", "MP3BitRate=192", "--save", "a.ogg"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "tarnwick-cli: the options could not be saved: " + ConfFile() +
                       " is read-only, so it is not replaced\n");
  EXPECT_EQ(r.out, "a.ogg\ta.wav\n");  // the work is still done
  EXPECT_EQ(ReadFileBytes(ConfFile()), before);
  EXPECT_EQ(fs::status(ConfFile()).permissions(),
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // Mode 0640 differs from the 0644 a new file commonly gets, so finding it again after the save
  // shows that the mode was carried over.
  const fs::perms shared = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(ConfFile(), shared);
  const ProgramResult saved = Cli(store.path(), {"--set", "MP3BitRate=192", "--save", "a.ogg"});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_NE(ReadFileBytes(ConfFile()).find("\nMP3BitRate=192\n"), std::string::npos);
  EXPECT_EQ(fs::status(ConfFile()).permissions(), shared);
}

// A store too large to be one is moved aside by --save, and the run says so.
TEST_F(CliOptionsStoreTest, OversizedStoreMovedAsideIsSaid) {
  // The 65 MiB of semicolons would be one harmless comment line, so size is the only reason to
  // reject this file.
  ASSERT_TRUE(WriteFileBytes(ConfFile(), "[Options]\n" + std::string(65u << 20, ';')));
  const ProgramResult r = Cli(store.path(), {"--set", "MP3BitRate=192", "--save", "a.ogg"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string tooLarge =
      "tarnwick-cli: " + ConfFile() + " is larger than 64 MiB and cannot be an options file";
  // The same finding is said twice with different endings: once when the options are loaded, and
  // again when --save moves the file aside.
  EXPECT_EQ(r.err, tooLarge + "; the options keep their defaults\n" + tooLarge +
                       "; it is kept as " + ConfFile() + ".damaged-1 and a new one is started\n");
  // The size is the 10 bytes of the header line plus 65 MiB, 68157450 in all, so the old file was
  // kept whole.
  EXPECT_EQ(std::filesystem::file_size(ConfFile() + ".damaged-1"), 10u + (65u << 20));
  EXPECT_NE(ReadFileBytes(ConfFile()).find("\nMP3BitRate=192\n"), std::string::npos);
}

// A line outside any section is said on the first run only, and stays in
// the file as it was written.
TEST_F(CliOptionsStoreTest, LineOutsideAnySectionIsSaidOnce) {
  // The value stands before the first section header, so it belongs to no section although its
  // name is a known option.
  ASSERT_TRUE(WriteFileBytes(ConfFile(), "MP3BitRate=192\n[Options]\n" + OutputLines()));
  const ProgramResult first = Cli(store.path(), {"--to", "wav", "a.ogg"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.err, "tarnwick-cli: " + ConfFile() +
                           ":1: a value outside any [section]; the line is skipped\n");
  // Neither of these two runs uses --save, yet the second must stay silent, so what was already
  // said has to outlast the first run.
  const ProgramResult again = Cli(store.path(), {"--to", "wav", "a.ogg"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
  const ProgramResult saved = Cli(store.path(), {"--set", "WAVSampleRate=22050", "--save", "a.ogg"});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.err, "");
  const std::string now = ReadFileBytes(ConfFile());
  // The file must begin with this text: the marker directly above the skipped line, then the line
  // itself unchanged and still ahead of [Options]. The save must neither drop the line nor move it
  // into the section.
  EXPECT_EQ(now.rfind("; Tarnwick skips the next line: a value outside any [section]\n"
                      "MP3BitRate=192\n[Options]\n",
                      0),
            0u)
      << now;
}

}  // namespace
}  // namespace tarnwick
