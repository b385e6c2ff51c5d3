#include "engine/batch_converter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <deque>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/plain_window.h"
#include "engine/product_addresses.h"
#include "platform/files.h"
#include "support/file_tree.h"
#include "support/pair_pipelines.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::PartFiles;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// What a fake pipeline does with its target.
enum class Act {
  Write,        // reads the source and writes "out:" + its bytes; fails when it is gone
  Fail,         // writes part of the file, then fails
  FailRemoving, // writes part, removes its target, then fails
  Empty,        // reports success with a 0-byte file
  Vanish,       // removes its target and reports success
  Cancel,       // writes part, Cancel is pressed and reaches the row, fails
  CancelLate,   // writes everything, Cancel is pressed and reaches the row, succeeds
  TakeName,     // writes everything while another program creates the final name
  Huge,         // reports success with a file of exactly 4 GiB
  Die,          // the process ends in the middle of writing
  FolderTakesName,  // writes everything while another program makes a folder of the final name
};

// One call of a pipeline, with what the windows showed at that moment.
struct Call {
  std::string kind, source, target;
  std::string lowerText, upperText, rowStatus;
  std::uint32_t lowerPos = 0, lowerMax = 0, upperPos = 0;
  bool shown = false, mainEnabled = true;
  int waitDepth = 0;
};


std::string Fill(std::string text, const std::string& dir) {
  for (auto at = text.find("{}"); at != std::string::npos; at = text.find("{}", at + dir.size())) {
    text.replace(at, 2, dir);
  }
  return text;
}

class BatchFixture {
 protected:
  BatchFixture() {
    options.DestOutputFolderOpt = DEST_SAME_AS_SOURCE;
    options.TargetExistsOpt = TARGET_AUTO_RENAME;
    options.BrowseOutputFolder = 0;
    // One row at a time: each row starts once the one before it ended.
    options.SimultaneousConversions = 1;
    // Cancel is pressed in a pump, on the driver's thread, as the button is.
    host.m_onPump = [this] {
      if (pressCancel) host.LastProgress()->Cancel();
    };
    table.Set(FMT_OGG, FMT_OGG, Fake("oggToOgg"));
    table.Set(FMT_WAV, FMT_OGG, Fake("wavToOgg"));
    table.Set(FMT_MP3, FMT_OGG, Fake("mp3ToOgg"));
    table.Set(FMT_OGG, FMT_MP3, Fake("oggToMp3"));
    table.Set(FMT_OGG, FMT_WAV, Fake("oggToWav"));
    table.Set(FMT_WAV, FMT_MP3, Fake("wavToMp3"));
    table.Set(FMT_MP3, FMT_MP3, Fake("mp3ToMp3"));
    table.Set(FMT_MP3, FMT_WAV, Fake("mp3ToWav"));
    table.Set(FMT_WAV, FMT_WAV, Fake("wavToWav"));
  }

  // Adds a row with a source file `name` (not created when `exists` is off).
  SourceEntry& Add(const std::string& name, AudioFormat format, int row, bool exists = true) {
    SourceEntry& e = entries.emplace_back();
    e.m_path = dir.File(name);
    e.m_format = format;
    if (exists) {
      EXPECT_TRUE(WriteFileBytes(e.m_path, "src " + name));
    }
    rows.push_back(row);
    host.SetStatusText(row, "old", {});
    return e;
  }

  void Convert(AudioFormat target) {
    std::vector<SourceEntry*> list;
    for (auto& e : entries) list.push_back(&e);
    ConvertBatch(list, rows, target, options, host, table.Make());
  }

  std::string Status(std::size_t i) const { return host.m_status.at(rows.at(i)); }

  Pipeline Fake(const std::string& kind) {
    return [this, kind](const std::string& source, const std::string& target,
                        const ConvOptions& opts, RowControl& control) {
      EXPECT_EQ(&opts, &options);
      PlainProgressWindow& w = *host.LastProgress();
      Call c{kind, source, target, w.m_lowerText, w.m_upperText, {}, w.m_lowerPos,
             w.m_lowerMax, w.m_upperPos, w.m_shown, host.m_enabled, host.m_waitDepth};
      std::size_t i = 0;  // the row whose source this is
      while (i < entries.size() && entries[i].m_path != source) ++i;
      c.rowStatus = host.m_status.at(rows.at(i));
      calls.push_back(c);
      const Act act = acts.count(std::string(FileNamePart(source)))
                          ? acts.at(std::string(FileNamePart(source)))
                          : Act::Write;
      const std::string finalName = entries.at(i).m_targetPath;
      switch (act) {
        case Act::Write:
          if (!fs::exists(source)) return false;
          return WriteFileBytes(target, "out:" + ReadFileBytes(source));
        case Act::Fail:
          WriteFileBytes(target, "out:part");
          return false;
        case Act::FailRemoving:
          WriteFileBytes(target, "out:part");
          fs::remove(target);
          return false;
        case Act::Empty:
          WriteFileBytes(target, "");
          return true;
        case Act::Vanish:
          fs::remove(target);
          return true;
        case Act::Cancel:
          WriteFileBytes(target, "out:part");
          PressCancel(control);
          return false;
        case Act::CancelLate:
          WriteFileBytes(target, "out:all");
          PressCancel(control);
          return true;
        case Act::TakeName:
          WriteFileBytes(target, "out:all");
          WriteFileBytes(finalName, "intruder");
          return true;
        case Act::Huge:
          fs::resize_file(target, std::uint64_t{1} << 32);
          return true;
        case Act::FolderTakesName:
          WriteFileBytes(target, "out:all");
          fs::create_directories(finalName + "/inside");
          return true;
        case Act::Die:
          WriteFileBytes(target, "out:part");
          ::_exit(7);
      }
      return false;
    };
  }

  // Called by a pipeline: has Cancel pressed and waits until the driver
  // passed it on to the row.
  void PressCancel(const RowControl& control) {
    pressCancel = true;
    for (int i = 0; i < 10000 && !control.CancelRequested(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(control.CancelRequested()) << "Cancel did not reach the running row";
  }

  TempDir dir;
  PlainWindowHost host;
  ConvOptions options;
  PairConverter table;
  std::atomic<bool> pressCancel{false};
  std::deque<SourceEntry> entries;
  std::vector<int> rows;
  std::map<std::string, Act> acts;  // by source file name; Write when absent
  std::vector<Call> calls;
};

// ---------------------------------------------------------------------------
// One row between two rows that convert: its Status text, its target and the
// files it leaves. The batch always goes on to the last row.

constexpr AudioFormat kTargetOther = static_cast<AudioFormat>(1234);
constexpr AudioFormat kSourceOther = static_cast<AudioFormat>(4000);

struct RowCase {
  const char* name;
  std::vector<std::string> files;  // "name=content" created before the batch, relative
  const char* source;
  AudioFormat format;
  bool sourceExists;
  AudioFormat target;
  std::int32_t exists;   // TargetExistsOpt
  const char* folder;    // DestSpecifiedFolder; null: same folder as the source
  Act act;
  bool emptyEntry;       // the dispatched table entry is empty (MP3 to OGG)
  const char* kind;      // the pipeline called, or "" for none
  const char* status;    // "{}" is the test folder, "SKIP" the skip text
  const char* target_;   // m_targetPath afterwards, "" for none
  const char* content;   // content of target_ afterwards
  bool neighboursRefused = false;  // the options refuse the other rows as well
  std::int32_t allPairs = 1;       // ConvertAllPairs
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

const RowCase kRowCases[] = {
    {"OggToMp3", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr, Act::Write,
     false, "oggToMp3", "a.mp3", "{}/a.mp3", "out:src a.ogg"},
    {"OggToWav", {}, "a.ogg", FMT_OGG, true, FMT_WAV, TARGET_AUTO_RENAME, nullptr, Act::Write,
     false, "oggToWav", "a.wav", "{}/a.wav", "out:src a.ogg"},
    {"OggToOggRenamed", {}, "a.ogg", FMT_OGG, true, FMT_OGG, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "oggToOgg", "a_1.ogg", "{}/a_1.ogg", "out:src a.ogg"},
    {"WavToOgg", {}, "a.wav", FMT_WAV, true, FMT_OGG, TARGET_AUTO_RENAME, nullptr, Act::Write,
     false, "wavToOgg", "a.ogg", "{}/a.ogg", "out:src a.wav"},
    {"Mp3ToOgg", {}, "a.mp3", FMT_MP3, true, FMT_OGG, TARGET_AUTO_RENAME, nullptr, Act::Write,
     false, "mp3ToOgg", "a.ogg", "{}/a.ogg", "out:src a.mp3"},
    {"IntoFolder", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, "{}/out/new",
     Act::Write, false, "oggToMp3", "a.mp3", "{}/out/new/a.mp3", "out:src a.ogg"},
    {"OverwriteReplaces", {"a.mp3=old"}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_OVERWRITE, nullptr,
     Act::Write, false, "oggToMp3", "a.mp3", "{}/a.mp3", "out:src a.ogg"},
    {"FourGiBIsNotEmpty", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::Huge, false, "oggToMp3", "a.mp3", "{}/a.mp3", nullptr},
    // Refused by the output policy: no pipeline runs.
    {"TargetExistsSkipped", {"a.mp3=old"}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_SKIP, nullptr,
     Act::Write, false, "", "Target exists and skipped", "", nullptr},
    {"SameAsSource", {}, "a.ogg", FMT_OGG, true, FMT_OGG, TARGET_OVERWRITE, "{}/.", Act::Write,
     false, "", "Target file name is same as original file", "", nullptr},
    {"FolderNotCreatable", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME,
     "/proc/tarnwick-out", Act::Write, false, "",
     "Failed to create folder \"/proc/tarnwick-out\"", "", nullptr, true},
    {"FolderNotWritable", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, "/proc",
     Act::Write, false, "", "Failed to create file \"/proc/a.mp3\".", "", nullptr, true},
    {"NameIsAFolder", {"a.mp3/keep=kept"}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_OVERWRITE,
     nullptr, Act::Write, false, "", "Failed to create file \"{}/a.mp3\".", "", nullptr},
    // WAV and MP3 between themselves, by ConvertAllPairs.
    {"WavToMp3", {}, "a.wav", FMT_WAV, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr, Act::Write,
     false, "wavToMp3", "a.mp3", "{}/a.mp3", "out:src a.wav"},
    {"Mp3ToWav", {}, "a.mp3", FMT_MP3, true, FMT_WAV, TARGET_AUTO_RENAME, nullptr, Act::Write,
     false, "mp3ToWav", "a.wav", "{}/a.wav", "out:src a.mp3"},
    {"Mp3ToMp3Renamed", {}, "a.mp3", FMT_MP3, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "mp3ToMp3", "a_1.mp3", "{}/a_1.mp3", "out:src a.mp3"},
    {"WavToWavOntoItselfRefused", {}, "a.wav", FMT_WAV, true, FMT_WAV, TARGET_OVERWRITE, nullptr,
     Act::Write, false, "", "Target file name is same as original file", "", nullptr},
    {"Mp3ToMp3OntoItselfRefused", {}, "a.mp3", FMT_MP3, true, FMT_MP3, TARGET_OVERWRITE, "{}/.",
     Act::Write, false, "", "Target file name is same as original file", "", nullptr},
    // Without ConvertAllPairs those pairs are left to the other converter;
    // the policy still comes first.
    {"WavToMp3Skipped", {}, "a.wav", FMT_WAV, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "", "SKIP", "", nullptr, false, 0},
    {"Mp3ToWavSkipped", {}, "a.mp3", FMT_MP3, true, FMT_WAV, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "", "SKIP", "", nullptr, false, 0},
    {"Mp3ToMp3Skipped", {}, "a.mp3", FMT_MP3, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "", "SKIP", "", nullptr, false, 0},
    {"SkippedPairTargetExists", {"a.mp3=old"}, "a.wav", FMT_WAV, true, FMT_MP3, TARGET_SKIP,
     nullptr, Act::Write, false, "", "Target exists and skipped", "", nullptr, false, 0},
    {"OggPairsStayWithoutTheOption", {}, "a.wav", FMT_WAV, true, FMT_OGG, TARGET_AUTO_RENAME,
     nullptr, Act::Write, false, "wavToOgg", "a.ogg", "{}/a.ogg", "out:src a.wav", false, 0},
    // Failures.
    {"UnknownSourceFormat", {}, "a.ogg", kSourceOther, true, FMT_OGG, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "", "Conversion Failure", "", nullptr},
    {"PipelineFails", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr, Act::Fail,
     false, "oggToMp3", "Conversion Failure", "", nullptr},
    {"PipelineFailsAndRemoves", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::FailRemoving, false, "oggToMp3", "Conversion Failure", "", nullptr},
    {"EmptyFile", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr, Act::Empty,
     false, "oggToMp3", "Conversion Failure", "", nullptr},
    {"NoFile", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr, Act::Vanish, false,
     "oggToMp3", "Conversion Failure", "", nullptr},
    {"EmptyTableEntry", {}, "a.mp3", FMT_MP3, true, FMT_OGG, TARGET_AUTO_RENAME, nullptr,
     Act::Write, true, "", "Conversion Failure", "", nullptr},
    {"SourceVanished", {}, "a.ogg", FMT_OGG, false, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::Write, false, "oggToMp3", "Conversion Failure", "", nullptr},
    // Another program takes the name while the row converts: its file stays,
    // and automatic renaming gives the finished file the next free number.
    {"NameTakenMeanwhile", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_AUTO_RENAME, nullptr,
     Act::TakeName, false, "oggToMp3", "a_1.mp3", "{}/a_1.mp3", "out:all"},
    {"NameAndNextTakenMeanwhile", {"a_1.mp3=other"}, "a.ogg", FMT_OGG, true, FMT_MP3,
     TARGET_AUTO_RENAME, nullptr, Act::TakeName, false, "oggToMp3", "a_2.mp3", "{}/a_2.mp3",
     "out:all"},
    {"NameTakenMeanwhileOverwriteMode", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_OVERWRITE,
     nullptr, Act::TakeName, false, "oggToMp3", "a.mp3", "{}/a.mp3", "out:all"},
    {"NameTakenMeanwhileSkipMode", {}, "a.ogg", FMT_OGG, true, FMT_MP3, TARGET_SKIP, nullptr,
     Act::TakeName, false, "oggToMp3", "Target exists and skipped", "", nullptr},
};

class BatchRow : public BatchFixture, public ::testing::TestWithParam<RowCase> {};

TEST_P(BatchRow, EndsInItsStatusAndTheBatchGoesOn) {
  const RowCase& c = GetParam();
  const std::string& d = dir.path();
  for (const std::string& f : c.files) {
    const auto eq = f.find('=');
    fs::create_directories(fs::path(dir.File(f.substr(0, eq))).parent_path());
    ASSERT_TRUE(WriteFileBytes(dir.File(f.substr(0, eq)), f.substr(eq + 1)));
  }
  if (c.folder) {
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = Fill(c.folder, d);
  }
  options.TargetExistsOpt = c.exists;
  options.ConvertAllPairs = c.allPairs;
  // The other rows convert with another pipeline than the case's row.
  const AudioFormat other = c.target == FMT_OGG ? FMT_WAV : FMT_OGG;
  const std::string otherExt = other == FMT_WAV ? ".wav" : ".ogg";
  Add("first" + otherExt, other, 3);
  Add(c.source, c.format, 1, c.sourceExists);
  Add("last" + otherExt, other, 0);
  acts[c.source] = c.act;
  if (c.emptyEntry) table.Set(FMT_MP3, FMT_OGG, nullptr);

  // Every file but the case's target, to prove nothing else is touched.
  std::map<std::string, std::string> before;
  for (const auto& e : fs::recursive_directory_iterator(d)) {
    if (e.is_regular_file()) before[e.path().string()] = ReadFileBytes(e.path());
  }

  // The name the case's row would write; a failed row leaves nothing there.
  const std::string ext = c.target == FMT_OGG ? ".ogg" : c.target == FMT_MP3 ? ".mp3" : ".wav";
  const std::string wouldBe = (c.folder ? Fill(c.folder, d) : d) + "/a" + ext;
  const bool wouldBeExisted = fs::exists(fs::symlink_status(wouldBe));

  Convert(c.target);

  const std::string expected = std::string(c.status) == "SKIP" ? SkippedPairText()
                                                               : Fill(c.status, d);
  EXPECT_EQ(Status(1), expected);
  EXPECT_EQ(entries[1].m_targetPath, Fill(c.target_, d));
  const std::string otherKind = c.target == FMT_OGG ? "wavToOgg" : c.target == FMT_MP3 ? "oggToMp3" : "oggToWav";
  std::vector<std::string> expectKinds;
  if (c.neighboursRefused) {
    EXPECT_NE(Status(0), "old");
    EXPECT_NE(Status(2), "old");
    if (*c.kind) expectKinds.push_back(c.kind);
  } else {
    EXPECT_EQ(Status(0), "first" + ext);
    EXPECT_EQ(Status(2), "last" + ext);
    expectKinds.push_back(otherKind);
    if (*c.kind) expectKinds.push_back(c.kind);
    expectKinds.push_back(otherKind);
  }
  std::vector<std::string> kinds;
  for (const Call& call : calls) kinds.push_back(call.kind);
  EXPECT_EQ(kinds, expectKinds);

  if (*c.target_ && c.content) {
    EXPECT_EQ(ReadFileBytes(Fill(c.target_, d)), c.content);
  }
  if (c.act == Act::Huge) {
    EXPECT_EQ(fs::file_size(Fill(c.target_, d)), std::uint64_t{1} << 32);
  }
  if (!*c.target_ && !wouldBeExisted && c.act != Act::TakeName) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(wouldBe))) << "a failed row left " << wouldBe;
  }
  for (const auto& [path, bytes] : before) {
    if (*c.target_ && path == Fill(c.target_, d)) continue;
    EXPECT_EQ(ReadFileBytes(path), bytes) << path;
  }
  if (c.act == Act::TakeName && c.exists != TARGET_OVERWRITE) {
    EXPECT_EQ(ReadFileBytes(dir.File("a") + ext), "intruder");
  }
  EXPECT_EQ(PartFiles(d), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Rows, BatchRow, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Overwrite mode: a row that does not succeed leaves the old target as it was.

struct OverwriteCase {
  const char* name;
  Act act;
  bool emptyEntry;
  const char* status;
};
void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class BatchOverwrite : public BatchFixture, public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(BatchOverwrite, FailedRowKeepsOldTargetByteForByte) {
  const OverwriteCase& c = GetParam();
  options.TargetExistsOpt = TARGET_OVERWRITE;
  const std::string old("OLD\0\xff\x01 target bytes\n", 20);
  ASSERT_TRUE(WriteFileBytes(dir.File("a.mp3"), old));
  Add("a.ogg", FMT_OGG, 0);
  acts["a.ogg"] = c.act;
  if (c.emptyEntry) table.Set(FMT_OGG, FMT_MP3, nullptr);

  Convert(FMT_MP3);

  EXPECT_EQ(Status(0), c.status);
  EXPECT_EQ(entries[0].m_targetPath, "");
  EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), old);
  EXPECT_EQ(PartFiles(dir.path()), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BatchOverwrite,
    ::testing::Values(OverwriteCase{"Fails", Act::Fail, false, "Conversion Failure"},
                      OverwriteCase{"FailsAndRemoves", Act::FailRemoving, false,
                                    "Conversion Failure"},
                      OverwriteCase{"EmptyFile", Act::Empty, false, "Conversion Failure"},
                      OverwriteCase{"NoFile", Act::Vanish, false, "Conversion Failure"},
                      OverwriteCase{"EmptyTableEntry", Act::Write, true, "Conversion Failure"},
                      OverwriteCase{"Cancelled", Act::Cancel, false, "Cancelled"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The windows.

class Batch : public BatchFixture, public ::testing::Test {};

TEST_F(Batch, ProgressTextsBarsAndMainWindowPerRow) {
  Add("a.ogg", FMT_OGG, 4);
  Add("b.ogg", FMT_OGG, 1);
  Add("c.ogg", FMT_OGG, 9);

  Convert(FMT_MP3);

  ASSERT_EQ(calls.size(), 3u);
  const char* names[] = {"a", "b", "c"};
  for (std::size_t i = 0; i < 3; ++i) {
    const Call& c = calls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c.lowerText, "Converting " + std::to_string(i + 1) + " of 3 file(s) to MP3...");
    EXPECT_EQ(c.upperText, std::string("Converting ") + names[i] + ".ogg...0%");
    EXPECT_EQ(c.lowerPos, i + 1);  // stepped before the row converts
    EXPECT_EQ(c.lowerMax, 3u);
    EXPECT_EQ(c.upperPos, 0u);
    EXPECT_EQ(c.rowStatus, "Converting...");
    EXPECT_TRUE(c.shown);
    EXPECT_FALSE(c.mainEnabled);
    EXPECT_EQ(c.waitDepth, 1);
    EXPECT_EQ(c.source, dir.File(std::string(names[i]) + ".ogg"));
    // The pipeline writes a hidden temporary file beside the target.
    EXPECT_EQ(fs::path(c.target).parent_path().string(), dir.path());
    const std::string tmp = fs::path(c.target).filename().string();
    EXPECT_EQ(tmp.rfind(std::string(".") + names[i] + ".mp3.", 0), 0u) << tmp;
    EXPECT_EQ(fs::path(tmp).extension(), ".part");
  }
  EXPECT_EQ(host.m_visibleRows, (std::vector<int>{4, 1, 9}));
  EXPECT_EQ(Status(0), "a.mp3");
  EXPECT_EQ(Status(1), "b.mp3");
  EXPECT_EQ(Status(2), "c.mp3");
  EXPECT_TRUE(host.LastProgress()->m_closed);
  EXPECT_TRUE(host.m_enabled);
  EXPECT_EQ(host.m_waitDepth, 0);
  EXPECT_TRUE(host.m_shownPaths.empty());
}

// A target code no format writes fails every row with the reason before
// anything is touched: no pipeline runs, no file or folder is made.
TEST_F(Batch, UnknownTargetCodeIsRefused) {
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  options.DestSpecifiedFolder = dir.File("out");
  Add("a.ogg", FMT_OGG, 0);
  Add("b.wav", FMT_WAV, 1);
  const auto before = test::ReadFileTree(dir.path());
  Convert(kTargetOther);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(Status(i), kConversionFailureText);
    EXPECT_EQ(host.m_reasons.at(rows[i]), "no format writes the target code 1234");
    EXPECT_EQ(entries[i].m_targetPath, "");
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(test::ReadFileTree(dir.path()), before);
}

TEST(BatchProgressText, NamesTheTarget) {
  const struct {
    AudioFormat target;
    const char* text;
  } cases[] = {{FMT_OGG, "Converting 2 of 7 file(s) to OGG..."},
               {FMT_MP3, "Converting 2 of 7 file(s) to MP3..."},
               {FMT_WAV, "Converting 2 of 7 file(s) to WAV..."}};
  for (const auto& c : cases) EXPECT_EQ(BatchProgressText(c.target, 2, 7), c.text);
}

TEST_F(Batch, CancelOnRowThreeOfFiveLeavesLaterRowsUntouched) {
  for (int i = 0; i < 5; ++i) {
    Add(std::string(1, static_cast<char>('a' + i)) + ".ogg", FMT_OGG, 10 + i);
  }
  entries[3].m_targetPath = "earlier";
  entries[4].m_targetPath = "earlier";
  acts["c.ogg"] = Act::Cancel;

  Convert(FMT_OGG);

  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(Status(0), "a_1.ogg");
  EXPECT_EQ(Status(1), "b_1.ogg");
  EXPECT_EQ(Status(2), "Cancelled");
  EXPECT_EQ(Status(3), "old");
  EXPECT_EQ(Status(4), "old");
  EXPECT_EQ(entries[2].m_targetPath, "");
  EXPECT_EQ(entries[3].m_targetPath, "earlier");
  EXPECT_EQ(entries[4].m_targetPath, "earlier");
  EXPECT_EQ(host.m_visibleRows, (std::vector<int>{10, 11, 12}));
  const PlainProgressWindow& w = *host.LastProgress();
  EXPECT_EQ(w.m_lowerText, "Converting 3 of 5 file(s) to OGG...");
  EXPECT_EQ(w.m_lowerPos, 3u);
  EXPECT_TRUE(w.m_closed);
  EXPECT_TRUE(host.m_enabled);
  EXPECT_EQ(host.m_waitDepth, 0);
  EXPECT_FALSE(fs::exists(dir.File("c_1.ogg")));
  EXPECT_FALSE(fs::exists(dir.File("d_1.ogg")));
  EXPECT_EQ(PartFiles(dir.path()), std::vector<std::string>());
}

TEST_F(Batch, CancelAsRowSucceedsKeepsItsFileAndStops) {
  Add("a.ogg", FMT_OGG, 0);
  Add("b.ogg", FMT_OGG, 1);
  acts["a.ogg"] = Act::CancelLate;

  Convert(FMT_MP3);

  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(Status(0), "a.mp3");
  EXPECT_EQ(entries[0].m_targetPath, dir.File("a.mp3"));
  EXPECT_EQ(ReadFileBytes(dir.File("a.mp3")), "out:all");
  EXPECT_EQ(Status(1), "old");
}

TEST_F(Batch, EmptyBatchOpensAndClosesTheWindow) {
  options.BrowseOutputFolder = 1;
  Convert(FMT_OGG);
  const PlainProgressWindow* w = host.LastProgress();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->m_shown);
  EXPECT_TRUE(w->m_closed);
  EXPECT_EQ(w->m_lowerMax, 0u);
  EXPECT_EQ(w->m_lowerPos, 0u);
  EXPECT_TRUE(host.m_status.empty());
  EXPECT_TRUE(host.m_shownPaths.empty());
  EXPECT_TRUE(host.m_enabled);
  EXPECT_EQ(host.m_waitDepth, 0);
}

// BrowseOutputFolder: the file manager opens once, on the first written file.
struct BrowseCase {
  const char* name;
  std::int32_t browse;
  std::vector<Act> acts;  // one row per act
  int shown;              // index of the row whose target is shown, -1 for none
};
void PrintTo(const BrowseCase& c, std::ostream* os) { *os << c.name; }

class BatchBrowse : public BatchFixture, public ::testing::TestWithParam<BrowseCase> {};

TEST_P(BatchBrowse, ShowsFirstWrittenTarget) {
  const BrowseCase& c = GetParam();
  options.BrowseOutputFolder = c.browse;
  for (std::size_t i = 0; i < c.acts.size(); ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + i)) + ".ogg";
    Add(name, FMT_OGG, static_cast<int>(i));
    acts[name] = c.acts[i];
  }
  Convert(FMT_WAV);
  if (c.shown < 0) {
    EXPECT_TRUE(host.m_shownPaths.empty());
  } else {
    const std::string name = std::string(1, static_cast<char>('a' + c.shown)) + ".wav";
    EXPECT_EQ(host.m_shownPaths, std::vector<std::string>{dir.File(name)});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Browse, BatchBrowse,
    ::testing::Values(BrowseCase{"Off", 0, {Act::Write, Act::Write}, -1},
                      BrowseCase{"AnyNonZeroIsOn", 5, {Act::Write}, 0},
                      BrowseCase{"OnlySecondWritten", 1, {Act::Fail, Act::Write, Act::Empty}, 1},
                      BrowseCase{"NoneWritten", 1, {Act::Fail, Act::Empty}, -1},
                      BrowseCase{"AllWritten", 1, {Act::Write, Act::Write}, 0},
                      BrowseCase{"WrittenBeforeCancel", 1, {Act::Fail, Act::CancelLate, Act::Write},
                                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Batch, BrowseSkipsTargetThatIsGoneAgain) {
  options.BrowseOutputFolder = 1;
  Add("a.ogg", FMT_OGG, 0);
  Add("b.ogg", FMT_OGG, 1);
  // The second row's pipeline removes the first row's file.
  table.Set(FMT_OGG, FMT_MP3, [this](const std::string& source, const std::string& target,
                          const ConvOptions&, RowControl&) {
    if (FileNamePart(source) == "b.ogg") fs::remove(dir.File("a.mp3"));
    return WriteFileBytes(target, "out");
  });
  Convert(FMT_MP3);
  EXPECT_EQ(host.m_shownPaths, std::vector<std::string>{dir.File("b.mp3")});
}

// A rename the file system refuses fails the row with the reason, and the
// finished temporary file goes.
TEST_F(Batch, RefusedRenameFailsTheRowAndRemovesTheFile) {
  options.TargetExistsOpt = TARGET_OVERWRITE;
  Add("a.ogg", FMT_OGG, 0);
  acts["a.ogg"] = Act::FolderTakesName;
  Convert(FMT_MP3);
  EXPECT_EQ(Status(0), "Conversion Failure");
  EXPECT_EQ(host.m_reasons.at(0), "the finished file could not take the target's name (" +
                                      std::string(std::strerror(EISDIR)) + ")");
  EXPECT_TRUE(fs::is_directory(dir.File("a.mp3/inside")));
  EXPECT_EQ(PartFiles(dir.path()), std::vector<std::string>());
}

// A source whose name is at the file system's limit converts onto a
// numbered name, its stem shortened so that the number fits.
TEST_F(Batch, NameAtTheLimitConvertsUnderAShortenedNumberedName) {
  const std::string stem(251, 's');
  Add(stem + ".ogg", FMT_OGG, 0);
  Convert(FMT_OGG);
  const std::string name = std::string(249, 's') + "_1.ogg";
  EXPECT_EQ(Status(0), name);
  EXPECT_EQ(host.m_reasons.at(0), "");
  EXPECT_EQ(ReadFileBytes(dir.File(name)), "out:src " + stem + ".ogg");
  EXPECT_EQ(PartFiles(dir.path()), std::vector<std::string>());
}

// A row that fails after its mirrored folders were made removes those that
// stayed empty; a folder holding another row's file stays.
TEST_F(Batch, FailedRowRemovesTheEmptyFoldersMadeForIt) {
  TempDir out;
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  options.DestSpecifiedFolder = out.File("new");
  options.CreateDirs = 1;
  for (const char* folder : {"x", "y"}) fs::create_directories(dir.File(folder));
  Add("x/a.ogg", FMT_OGG, 0);
  Add("y/b.ogg", FMT_OGG, 1);
  Add("y/c.ogg", FMT_OGG, 2);
  acts["a.ogg"] = Act::Fail;
  acts["c.ogg"] = Act::Fail;
  Convert(FMT_MP3);
  EXPECT_EQ(Status(0), "Conversion Failure");
  EXPECT_EQ(Status(1), "b.mp3");
  EXPECT_EQ(Status(2), "Conversion Failure");
  const std::string mirrored = out.File("new") + dir.path();
  EXPECT_FALSE(fs::exists(mirrored + "/x"));
  EXPECT_TRUE(fs::exists(mirrored + "/y/b.mp3"));
  EXPECT_EQ(PartFiles(out.path()), std::vector<std::string>());

  // A lone failing row leaves nothing of what it made, the output folder
  // included.
  TempDir other;
  options.DestSpecifiedFolder = other.File("new");
  entries.erase(entries.begin() + 1, entries.end());
  rows.resize(1);
  Convert(FMT_MP3);
  EXPECT_EQ(Status(0), "Conversion Failure");
  EXPECT_FALSE(fs::exists(other.File("new")));
}

// A process that ends in the middle of a row leaves at most a ".part" file,
// never a file under the target's name.
TEST_F(Batch, KilledMidRowLeavesOnlyAPartFile) {
  Add("a.ogg", FMT_OGG, 0);
  acts["a.ogg"] = Act::Die;
  EXPECT_EXIT(Convert(FMT_MP3), ::testing::ExitedWithCode(7), "");
  EXPECT_FALSE(fs::exists(dir.File("a.mp3")));
  const auto parts = PartFiles(dir.path());
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(fs::path(parts[0]).filename().string().rfind(".a.mp3.", 0), 0u);
}

// The next batch into the folder removes what a killed one left, and only
// that: not a file of a similar name, not one another process is writing.
TEST_F(Batch, NextBatchRemovesWhatAKilledOneLeft) {
  Add("a.ogg", FMT_OGG, 0);
  acts["a.ogg"] = Act::Die;
  EXPECT_EXIT(Convert(FMT_MP3), ::testing::ExitedWithCode(7), "");
  const auto left = PartFiles(dir.path());
  ASSERT_EQ(left.size(), 1u);
  const std::string similar = dir.File(".a.mp3.Ab3dE.part");
  ASSERT_TRUE(WriteFileBytes(similar, "not ours"));
  const std::string elsewhere = dir.File("sub/.a.mp3.Ab3dEf.part");
  fs::create_directories(dir.File("sub"));
  ASSERT_TRUE(WriteFileBytes(elsewhere, "not a target folder"));
  // Another process writing into the folder holds its file locked.
  const std::string busy = dir.File(".b.mp3.Zz9Zz9.part");
  ASSERT_TRUE(WriteFileBytes(busy, "being written"));
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t writer = ::fork();
  if (writer == 0) {
    ::close(release[1]);
    ::close(ready[0]);
    const int fd = ::open(busy.c_str(), O_RDONLY);
    const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    if (::write(ready[1], locked ? "1" : "0", 1) != 1) ::_exit(1);
    char c;
    while (::read(release[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(release[0]);
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, '1');

  acts["a.ogg"] = Act::Write;
  Convert(FMT_MP3);
  ::close(release[1]);
  ::close(ready[0]);
  ::waitpid(writer, nullptr, 0);

  EXPECT_EQ(Status(0), "a.mp3");
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_EQ(ReadFileBytes(similar), "not ours");
  EXPECT_EQ(ReadFileBytes(elsewhere), "not a target folder");
  EXPECT_EQ(ReadFileBytes(busy), "being written");
}

}  // namespace
}  // namespace tarnwick
