// The batch driver with several rows converting at once, on fake pipelines
// that hold every row until the batch's rows overlap.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/batch_converter.h"
#include "engine/plain_window.h"
#include "platform/files.h"
#include "support/pair_pipelines.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// A host that counts every call into the window made off the thread that
// created it (the driver's thread).
class ThreadCheckingHost : public PlainWindowHost {
 public:
  ThreadCheckingHost() {
    m_onCreateProgress = [this](PlainProgressWindow& w) {
      w.SetOnChange([this](const PlainProgressWindow&) { Check(); });
    };
  }
  void SetStatusText(int row, const std::string& text, const std::string& reason) override {
    Check();
    PlainWindowHost::SetStatusText(row, text, reason);
  }
  void EnsureRowVisible(int row) override {
    Check();
    PlainWindowHost::EnsureRowVisible(row);
  }
  void PumpMessages() override {
    Check();
    PlainWindowHost::PumpMessages();
  }
  std::atomic<int> m_offThread{0};

 private:
  void Check() {
    if (std::this_thread::get_id() != m_thread) ++m_offThread;
  }
  std::thread::id m_thread = std::this_thread::get_id();
};

enum class Act {
  Write,       // writes "out:" + the source's bytes
  Fail,        // writes part of the file, then fails
  WaitCancel,  // writes part, waits for Cancel, fails
  Die,         // the process ends in the middle of writing
};

class ParallelBatch : public ::testing::Test {
 protected:
  ParallelBatch() {
    options.SimultaneousConversions = 3;
    options.BrowseOutputFolder = 0;
    table.Set(FMT_OGG, FMT_MP3, [this](const std::string& source, const std::string& target,
                            const ConvOptions&, RowControl& control) {
      return Fake(source, target, control);
    });
  }

  SourceEntry& Add(const std::string& name) {
    fs::create_directories(fs::path(dir.File(name)).parent_path());
    SourceEntry& e = entries.emplace_back();
    e.m_path = dir.File(name);
    e.m_format = FMT_OGG;
    EXPECT_TRUE(WriteFileBytes(e.m_path, "src " + name));
    rows.push_back(static_cast<int>(rows.size()));
    host.SetStatusText(rows.back(), "old", {});
    return e;
  }

  void Convert() {
    std::vector<SourceEntry*> list;
    for (auto& e : entries) list.push_back(&e);
    ConvertBatch(list, rows, FMT_MP3, options, host, table.Make());
  }

  std::string Status(std::size_t i) const { return host.m_status.at(rows.at(i)); }

  // Holds each row until `together` rows have entered (or a while passed),
  // so that they surely run side by side.
  bool Fake(const std::string& source, const std::string& target, RowControl& control) {
    control.Start(100);
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_entered;
      m_maxInside = std::max(m_maxInside, ++m_inside);
      m_changed.notify_all();
      m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_entered >= together; });
    }
    const auto it = acts.find(std::string(FileNamePart(source)));
    const Act act = it == acts.end() ? Act::Write : it->second;
    bool ok = false;
    switch (act) {
      case Act::Write:
        ok = WriteFileBytes(target, "out:" + ReadFileBytes(source));
        control.Advance(100);
        control.Finish();
        break;
      case Act::Fail:
        WriteFileBytes(target, "out:part");
        control.Fail("broken");
        break;
      case Act::WaitCancel:
        WriteFileBytes(target, "out:part");
        for (int i = 0; i < 10000 && !control.CancelRequested(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!control.CancelRequested()) ++m_cancelMissed;
        break;
      case Act::Die:
        WriteFileBytes(target, "out:part");
        ::_exit(7);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_inside;
    return ok;
  }

  int Entered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entered;
  }

  std::vector<std::string> PartFiles() const { return test::PartFiles(dir.path()); }

  TempDir dir;
  ThreadCheckingHost host;
  ConvOptions options;
  PairConverter table;
  std::deque<SourceEntry> entries;
  std::vector<int> rows;
  std::map<std::string, Act> acts;  // by source file name; Write when absent
  int together = 3;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_entered = 0, m_inside = 0, m_maxInside = 0;
  std::atomic<int> m_cancelMissed{0};  // rows that waited for Cancel in vain
};

// ---------------------------------------------------------------------------
// Names: sources of the same name from three folders, all into one output
// folder. Every name and Status comes out as in a one-at-a-time run.

struct NameCase {
  const char* label;
  std::int32_t targetExists;
  bool oldTarget;  // out/x.mp3 exists before the batch
  std::vector<std::string> statuses;
  std::map<std::string, std::string> files;  // in out/, with their contents
  std::vector<std::string> reasons = {"", "", ""};
};

std::vector<NameCase> NameCases() {
  const std::string skipped = kTargetExistsSkippedText;
  return {
      {"auto rename", TARGET_AUTO_RENAME, false,
       {"x.mp3", "x_1.mp3", "x_2.mp3"},
       {{"x.mp3", "out:src a/x.ogg"}, {"x_1.mp3", "out:src b/x.ogg"},
        {"x_2.mp3", "out:src c/x.ogg"}}},
      {"auto rename around an old file", TARGET_AUTO_RENAME, true,
       {"x_1.mp3", "x_2.mp3", "x_3.mp3"},
       {{"x.mp3", "old"}, {"x_1.mp3", "out:src a/x.ogg"}, {"x_2.mp3", "out:src b/x.ogg"},
        {"x_3.mp3", "out:src c/x.ogg"}}},
      // Only the file from before the batch is replaced: the later rows are
      // numbered, and their Status says why.
      {"overwrite", TARGET_OVERWRITE, true, {"x.mp3", "x_1.mp3", "x_2.mp3"},
       {{"x.mp3", "out:src a/x.ogg"}, {"x_1.mp3", "out:src b/x.ogg"},
        {"x_2.mp3", "out:src c/x.ogg"}},
       {"", NumberedNotOverwrittenText("x.mp3"), NumberedNotOverwrittenText("x.mp3")}},
      {"skip", TARGET_SKIP, false, {"x.mp3", skipped, skipped}, {{"x.mp3", "out:src a/x.ogg"}}},
  };
}

class ParallelNames : public ParallelBatch, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ParallelNames, AsOneAtATime) {
  const NameCase& c = GetParam();
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(testing::Message() << jobs << " at once");
    TempDir run;
    entries.clear();
    rows.clear();
    options.SimultaneousConversions = jobs;
    options.TargetExistsOpt = c.targetExists;
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = run.File("out");
    fs::create_directories(run.File("out"));
    if (c.oldTarget) {
      ASSERT_TRUE(WriteFileBytes(run.File("out/x.mp3"), "old"));
    }
    for (const char* name : {"a/x.ogg", "b/x.ogg", "c/x.ogg"}) {
      SourceEntry& e = Add(name);
      // Sources live in the run's folder; their text names them relatively.
      fs::create_directories(fs::path(run.File(name)).parent_path());
      fs::rename(e.m_path, run.File(name));
      e.m_path = run.File(name);
    }
    together = 1;  // rows that are refused never reach the pipeline
    Convert();
    std::vector<std::string> statuses;
    for (std::size_t i = 0; i < entries.size(); ++i) statuses.push_back(Status(i));
    EXPECT_EQ(statuses, c.statuses);
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < entries.size(); ++i) reasons.push_back(host.m_reasons.at(rows[i]));
    EXPECT_EQ(reasons, c.reasons);
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(run.File("out"))) {
      files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    }
    EXPECT_EQ(files, c.files);
  }
  EXPECT_EQ(host.m_offThread.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Collisions, ParallelNames, ::testing::ValuesIn(NameCases()),
                         [](const auto& info) {
                           std::string name = info.param.label;
                           for (char& ch : name) {
                             if (ch == ' ') ch = '_';
                           }
                           return name;
                         });

// Names from a naming pattern are held and numbered like any other: three
// sources without tags name the same file, one at a time or all at once.
TEST_F(ParallelBatch, PatternNamesAreHeldAndNumberedAsOneAtATime) {
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(testing::Message() << jobs << " at once");
    TempDir out;
    entries.clear();
    rows.clear();
    options.SimultaneousConversions = jobs;
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = out.path();
    options.OutputNamePattern = "<artist>/<album>";
    for (const char* name : {"a/x.ogg", "b/y.ogg", "c/z.ogg"}) Add(name);
    together = 1;
    Convert();
    EXPECT_EQ(Status(0), "Unknown Album.mp3");
    EXPECT_EQ(Status(1), "Unknown Album_1.mp3");
    EXPECT_EQ(Status(2), "Unknown Album_2.mp3");
    const std::string folder = out.File("Unknown Artist/");
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album.mp3"), "out:src a/x.ogg");
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album_1.mp3"), "out:src b/y.ogg");
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album_2.mp3"), "out:src c/z.ogg");
  }
  EXPECT_EQ(host.m_offThread.load(), 0);
}

// In overwrite mode a pattern name from before the batch is replaced once;
// the later rows of the batch that give the same name are numbered and say
// why, one at a time or side by side. A numbered name from before the batch
// stays too.
TEST_F(ParallelBatch, PatternNamesInOverwriteModeReplaceOnlyFilesFromBeforeTheBatch) {
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE(testing::Message() << jobs << " at once");
    TempDir out;
    entries.clear();
    rows.clear();
    options.SimultaneousConversions = jobs;
    options.TargetExistsOpt = TARGET_OVERWRITE;
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = out.path();
    options.OutputNamePattern = "<artist>/<album>";
    const std::string folder = out.File("Unknown Artist/");
    fs::create_directories(folder);
    ASSERT_TRUE(WriteFileBytes(folder + "Unknown Album.mp3", "old"));
    ASSERT_TRUE(WriteFileBytes(folder + "Unknown Album_1.mp3", "old 1"));
    for (const char* name : {"a/x.ogg", "b/y.ogg", "c/z.ogg"}) Add(name);
    together = 1;
    Convert();
    EXPECT_EQ(Status(0), "Unknown Album.mp3");
    EXPECT_EQ(Status(1), "Unknown Album_2.mp3");
    EXPECT_EQ(Status(2), "Unknown Album_3.mp3");
    EXPECT_EQ(host.m_reasons.at(rows[0]), "");
    EXPECT_EQ(host.m_reasons.at(rows[1]), NumberedNotOverwrittenText("Unknown Album.mp3"));
    EXPECT_EQ(host.m_reasons.at(rows[2]), NumberedNotOverwrittenText("Unknown Album.mp3"));
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album.mp3"), "out:src a/x.ogg");
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album_1.mp3"), "old 1");
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album_2.mp3"), "out:src b/y.ogg");
    EXPECT_EQ(ReadFileBytes(folder + "Unknown Album_3.mp3"), "out:src c/z.ogg");
    EXPECT_EQ(entries[1].m_targetPath, folder + "Unknown Album_2.mp3");
    EXPECT_EQ(test::PartFiles(out.path()), std::vector<std::string>());
  }
  EXPECT_EQ(host.m_offThread.load(), 0);
}

// Another program takes the first row's name while the rows run: that row
// takes the next number no running row holds, and every file stays.
TEST_F(ParallelBatch, NameTakenMeanwhilePassesOverTheNamesOfRunningRows) {
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  options.DestSpecifiedFolder = dir.File("out");
  for (const char* name : {"a/x.ogg", "b/x.ogg", "c/x.ogg"}) Add(name);
  table.Set(FMT_OGG, FMT_MP3, [this](const std::string& source, const std::string& target,
                                     const ConvOptions&, RowControl& control) {
    const bool ok = Fake(source, target, control);
    if (source == entries[0].m_path) WriteFileBytes(dir.File("out/x.mp3"), "intruder");
    return ok;
  });
  together = 3;
  Convert();
  EXPECT_EQ(m_maxInside, 3);
  EXPECT_EQ(Status(0), "x_3.mp3");
  EXPECT_EQ(Status(1), "x_1.mp3");
  EXPECT_EQ(Status(2), "x_2.mp3");
  EXPECT_EQ(ReadFileBytes(dir.File("out/x.mp3")), "intruder");
  EXPECT_EQ(ReadFileBytes(dir.File("out/x_3.mp3")), "out:src a/x.ogg");
  EXPECT_EQ(ReadFileBytes(dir.File("out/x_1.mp3")), "out:src b/x.ogg");
  EXPECT_EQ(ReadFileBytes(dir.File("out/x_2.mp3")), "out:src c/x.ogg");
  EXPECT_EQ(PartFiles(), std::vector<std::string>());
  EXPECT_EQ(host.m_offThread.load(), 0);
}

// Rows that fail while others run remove the mirrored folders made for
// them once empty; one holding a finished file stays.
TEST_F(ParallelBatch, FailedRowsRemoveTheEmptyFoldersMadeForThem) {
  TempDir out;
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  options.DestSpecifiedFolder = out.File("new");
  options.CreateDirs = 1;
  Add("x/a.ogg");
  Add("y/b.ogg");
  Add("y/c.ogg");
  acts["a.ogg"] = Act::Fail;
  acts["c.ogg"] = Act::Fail;
  together = 3;
  Convert();
  EXPECT_EQ(m_maxInside, 3);
  EXPECT_EQ(Status(0), "Conversion Failure");
  EXPECT_EQ(Status(1), "b.mp3");
  EXPECT_EQ(Status(2), "Conversion Failure");
  const std::string mirrored = out.File("new") + dir.path();
  EXPECT_FALSE(fs::exists(mirrored + "/x"));
  EXPECT_TRUE(fs::exists(mirrored + "/y/b.mp3"));
  EXPECT_EQ(test::PartFiles(out.path()), std::vector<std::string>());
}

// ---------------------------------------------------------------------------

// Cancel while three rows run: each ends "Cancelled" with its old target
// untouched and no temporary file; the rows not started keep their Status.
TEST_F(ParallelBatch, CancelStopsEveryRunningRowAndStartsNoMore) {
  options.TargetExistsOpt = TARGET_OVERWRITE;
  for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg", "e.ogg"}) {
    Add(name);
    acts[name] = Act::WaitCancel;
    ASSERT_TRUE(WriteFileBytes(dir.File(std::string(name, 1) + ".mp3"), "old"));
  }
  std::vector<std::string> seen;  // Status cells when the three ran
  std::string upper, lower;
  host.m_onPump = [&] {
    if (Entered() < 3 || !seen.empty()) return;
    for (std::size_t i = 0; i < entries.size(); ++i) seen.push_back(Status(i));
    upper = host.LastProgress()->m_upperText;
    lower = host.LastProgress()->m_lowerText;
    host.LastProgress()->Cancel();
  };
  Convert();

  const std::string converting = kConvertingText;
  EXPECT_EQ(seen, (std::vector<std::string>{converting, converting, converting, "old", "old"}));
  EXPECT_EQ(m_cancelMissed.load(), 0) << "Cancel did not reach every running row";
  EXPECT_EQ(upper, "Converting a.ogg and 2 more...0%");
  EXPECT_EQ(lower, "Converting 1 of 5 file(s) to MP3...");
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Status(i), i < 3 ? kCancelledText : "old") << i;
    EXPECT_TRUE(entries[i].m_targetPath.empty()) << i;
  }
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    EXPECT_EQ(ReadFileBytes(dir.File(std::string(name) + ".mp3")), "old") << name;
  }
  EXPECT_TRUE(PartFiles().empty());
  EXPECT_EQ(host.LastProgress()->m_lowerPos, 3u);
  EXPECT_TRUE(host.LastProgress()->m_closed);
  EXPECT_TRUE(host.m_enabled);
  EXPECT_EQ(host.m_offThread.load(), 0);
}

// A row that fails among running rows ends in its own Status; the others and
// the rows after it convert. The file manager shows the first written target
// in row order, and never more rows run than allowed.
TEST_F(ParallelBatch, FailingRowDoesNotStopTheOthers) {
  options.BrowseOutputFolder = 1;
  for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg", "e.ogg"}) Add(name);
  acts["a.ogg"] = Act::Fail;
  Convert();

  EXPECT_EQ(Status(0), kConversionFailureText);
  EXPECT_EQ(host.m_reasons.at(0), "broken");
  EXPECT_TRUE(entries[0].m_targetPath.empty());
  EXPECT_FALSE(fs::exists(dir.File("a.mp3")));
  for (std::size_t i = 1; i < 5; ++i) {
    const std::string name(1, static_cast<char>('a' + i));
    EXPECT_EQ(Status(i), name + ".mp3");
    EXPECT_EQ(ReadFileBytes(dir.File(name + ".mp3")), "out:src " + name + ".ogg");
  }
  EXPECT_EQ(host.m_shownPaths, (std::vector<std::string>{dir.File("b.mp3")}));
  EXPECT_EQ(m_maxInside, 3);
  EXPECT_EQ(host.LastProgress()->m_lowerPos, 5u);
  EXPECT_EQ(host.LastProgress()->m_lowerText, "Converting 5 of 5 file(s) to MP3...");
  EXPECT_TRUE(PartFiles().empty());
  EXPECT_EQ(host.m_offThread.load(), 0);
}

// One row at a time the rows still convert on a worker thread, never on the
// driver's: each row's turn steps the lower bar, and its progress reaches the
// upper line and bar from its counters, drawn on the driver's thread.
TEST_F(ParallelBatch, OneAtATimeConvertsOnAWorkerAndDrawsItsProgress) {
  options.SimultaneousConversions = 1;
  Add("a.ogg");
  Add("b.ogg");
  std::atomic<bool> seenHalf{false};
  std::vector<std::thread::id> threads;  // of the pipelines; read once the batch has ended
  table.Set(FMT_OGG, FMT_MP3, [&](const std::string&, const std::string& target,
                                 const ConvOptions&, RowControl& control) {
    threads.push_back(std::this_thread::get_id());
    control.Start(1000);
    control.Advance(500);
    // Row a holds at its half until a pump has shown it.
    for (int i = 0; i < 10000 && !seenHalf; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    control.Advance(500);
    control.Finish();
    return WriteFileBytes(target, "out");
  });
  std::string lowerAtHalf, statusAtHalf;
  std::uint32_t lowerPosAtHalf = 0, upperPosAtHalf = 0, upperMaxAtHalf = 0;
  host.m_onPump = [&] {
    const PlainProgressWindow& w = *host.LastProgress();
    if (seenHalf || w.m_upperText != "Converting a.ogg...50%") return;
    lowerAtHalf = w.m_lowerText;
    lowerPosAtHalf = w.m_lowerPos;
    upperPosAtHalf = w.m_upperPos;
    upperMaxAtHalf = w.m_upperMax;
    statusAtHalf = Status(0);
    seenHalf = true;
  };
  Convert();

  ASSERT_TRUE(seenHalf);
  EXPECT_EQ(lowerAtHalf, "Converting 1 of 2 file(s) to MP3...");
  EXPECT_EQ(lowerPosAtHalf, 1u);  // stepped as the row's turn began
  EXPECT_EQ(upperMaxAtHalf, host.LastProgress()->UpperBarWidth());
  EXPECT_GT(upperPosAtHalf, 0u);
  EXPECT_LT(upperPosAtHalf, upperMaxAtHalf);
  EXPECT_EQ(statusAtHalf, kConvertingText);
  const std::vector<std::string>& texts = host.LastProgress()->m_upperTexts;
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 4),
            (std::vector<std::string>{"Converting a.ogg...0%", "Converting a.ogg...50%",
                                      "Converting a.ogg...100%", "Converting b.ogg...0%"}));
  EXPECT_EQ(texts.back(), "Converting b.ogg...100%");
  EXPECT_EQ(host.LastProgress()->m_lowerText, "Converting 2 of 2 file(s) to MP3...");
  EXPECT_EQ(host.LastProgress()->m_lowerPos, 2u);
  EXPECT_EQ(Status(0), "a.mp3");
  EXPECT_EQ(Status(1), "b.mp3");
  ASSERT_EQ(threads.size(), 2u);
  for (const std::thread::id id : threads) EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_EQ(host.m_offThread.load(), 0);
}

// A process that ends while three rows run leaves their temporary files,
// never a file under a final name.
TEST_F(ParallelBatch, KilledMidBatchLeavesNoTargetUnderItsName) {
  for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}) Add(name);
  acts["a.ogg"] = Act::WaitCancel;
  acts["b.ogg"] = Act::WaitCancel;
  acts["c.ogg"] = Act::Die;
  EXPECT_EXIT(Convert(), ::testing::ExitedWithCode(7), "");
  for (const char* name : {"a", "b", "c", "d"}) {
    EXPECT_FALSE(fs::exists(dir.File(std::string(name) + ".mp3"))) << name;
  }
  EXPECT_EQ(PartFiles().size(), 3u);
}

}  // namespace
}  // namespace tarnwick
