/*
 * Runs a SourceList on real files in a temporary folder, with a PlainWindowHost that records
 * progress, warnings and the rows shown. Files enter by folder scan, file list, dropped items or a
 * direct ProbeFile call, and the tests then look at the rows, their texts and the failures
 * returned. Each row has a file identity beside it, which removing and reordering must keep in
 * step.
 */
#include "engine/source_list.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/plain_window.h"
#include "engine/product_addresses.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/lnk_maker.h"
#include "support/mp3_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

class SourceListTest : public ::testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros return without a value, which a function returning a
  // path does not allow; after a failed write the test goes on.
  std::string Ogg(const std::string& name) {
    TestOggSpec spec;
    spec.frames = 4410;
    EXPECT_TRUE(WriteTestOgg(dir.File(name), spec));
    return dir.File(name);
  }

  TempDir dir;
  SourceList list;
  PlainWindowHost host;
};

TEST_F(SourceListTest, FolderTreeIsAddedInScanOrderWithRowTexts) {
  ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
  // 16,000 samples at 8000 Hz last 2 s, and 8000 x 16 bits x 1 channel is 128 kbps, as the row's
  // texts must say.
  ASSERT_TRUE(WriteTestWav16(dir.File("a.wav"), 1, 8000, MakePcm(1, 8000, 16000, Signal::kTone)));
  Ogg("b.ogg");
  ASSERT_TRUE(WriteTestMp3(dir.File("c.mp3"), TestMp3File{}));
  Ogg("sub/d.ogg");
  const auto failed = list.AddFolderFiles(dir.path(), host);
  EXPECT_TRUE(failed.empty());
  ASSERT_EQ(list.Count(), 4u);
  // Not alphabetical: within the folder Ogg comes before MP3 and MP3 before WAV, and the
  // subfolder's file follows them.
  EXPECT_EQ(list.Texts(0).name, "b.ogg");
  EXPECT_EQ(list.Texts(1).name, "c.mp3");
  EXPECT_EQ(list.Texts(2).name, "a.wav");
  EXPECT_EQ(list.Texts(3).name, "d.ogg");
  EXPECT_EQ(list.Texts(2).length, "00:02");
  EXPECT_EQ(list.Texts(2).bitRate, "128 kbps");
  EXPECT_EQ(list.Texts(2).channels, "Mono");
  EXPECT_EQ(host.m_visibleRows, (std::vector<int>{0, 1, 2, 3}));
  const auto* progress = host.LastAddProgress();
  ASSERT_NE(progress, nullptr);
  EXPECT_EQ(progress->m_text, "Adding file 4 of 4...");
  EXPECT_TRUE(progress->m_closed);
  EXPECT_TRUE(host.m_enabled);
  EXPECT_TRUE(host.m_warnings.empty());
}

TEST_F(SourceListTest, TheSameFileIsOneRowHoweverItIsReached) {
  const std::string ogg = Ogg("song.ogg");
  Ogg("Song.ogg");  // another file, differing only in case
  ASSERT_EQ(::symlink(ogg.c_str(), dir.File("link.ogg").c_str()), 0);
  ASSERT_TRUE(WriteShortcut(dir.File("short.lnk"), "song.ogg", ""));
  // One file under three paths: plain, with a redundant slash and dot, and through a symbolic
  // link. The row keeps the path that came first.
  list.AddFileList({ogg, dir.path() + "//./song.ogg", dir.File("link.ogg")}, host);
  // The shortcut leads to song.ogg and adds nothing; Song.ogg is new, so names must not be
  // compared without regard to case.
  list.AddDroppedItems({dir.File("short.lnk"), dir.File("Song.ogg")}, host);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.Entry(0).m_path, ogg);
  EXPECT_EQ(list.Entry(1).m_path, dir.File("Song.ogg"));
  // A duplicate is passed over, not reported as a failure.
  EXPECT_TRUE(host.m_warnings.empty());
  // Removing the row lets the file be added again.
  list.Remove(0);
  // The result is the row's index: Song.ogg moved up to 0, so the file comes back as row 1.
  EXPECT_EQ(list.ProbeFile(dir.File("link.ogg")), 1);
}

TEST_F(SourceListTest, ReorderMovesEntriesTextsAndIdentitiesTogether) {
  const std::string a = Ogg("a.ogg"), b = Ogg("b.ogg"), c = Ogg("c.ogg");
  list.AddFileList({a, b, c}, host);
  ASSERT_EQ(list.Count(), 3u);
  // Not a permutation: nothing changes.
  EXPECT_FALSE(list.Reorder({0, 0, 1}));
  EXPECT_FALSE(list.Reorder({0, 1}));
  // The right length, but with three rows the highest index is 2.
  EXPECT_FALSE(list.Reorder({0, 1, 3}));
  EXPECT_EQ(list.Entry(0).m_path, a);
  // Each element names the old row that moves to that place, so a, b, c becomes c, a, b.
  ASSERT_TRUE(list.Reorder({2, 0, 1}));
  EXPECT_EQ(list.Entry(0).m_path, c);
  EXPECT_EQ(list.Texts(0).name, "c.ogg");
  EXPECT_EQ(list.Entry(1).m_path, a);
  EXPECT_EQ(list.Texts(2).name, "b.ogg");
  // The identities moved with their rows: removing the first row (c.ogg)
  // lets c.ogg in again, a.ogg stays known.
  list.Remove(0);
  // A known file gives its present row, while the removed one is appended after a and b as row 2.
  EXPECT_EQ(list.ProbeFile(a), 0);
  EXPECT_EQ(list.ProbeFile(c), 2);
}

TEST_F(SourceListTest, FailureSummaryNamesTenFilesThenMore) {
  for (const int count : {11, 25}) {
    SCOPED_TRACE(count);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(dir.File("bad" + std::to_string(i) + (i % 2 ? ".ogg" : ".txt")));
      ASSERT_TRUE(WriteFileBytes(paths.back(), "junk"));
    }
    // A new host for each count, so that exactly one warning per batch can be checked.
    PlainWindowHost fresh;
    const auto failed = list.AddFileList(paths, fresh);
    EXPECT_EQ(failed.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(fresh.m_warnings.size(), 1u);
    std::string named;
    for (int i = 0; i < 10; ++i) named += paths[i] + "\n";
    EXPECT_EQ(fresh.m_warnings[0], "Failed to load the following files.\n\n" + named +
                                       "<more files>...\n\nTo get help, please contact <" +
                                       kSupportAddress + ">.");
  }
}

TEST_F(SourceListTest, CancelStopsAfterTheFileBeingProbed) {
  std::vector<std::string> paths;
  for (int i = 0; i < 5; ++i) paths.push_back(Ogg("f" + std::to_string(i) + ".ogg"));
  paths.insert(paths.begin() + 1, dir.File("missing.ogg"));
  int pumps = 0;
  host.m_onCreateAddProgress = [&](PlainAddProgressWindow& w) {
    // The hook is set here because it needs the window; w is a reference, so the capture still
    // refers to that window after this callback returns.
    host.m_onPump = [&pumps, &w] {
      if (++pumps == 4) w.Cancel();  // one pump at set-up, then one per file
    };
  };
  // The order is f0, missing, f1, f2 and so on. Pump 1 is the set-up, 2 to 4 belong to the first
  // three files, so the cancel comes at f1, which is still added.
  const auto failed = list.AddFileList(paths, host);
  EXPECT_EQ(list.Count(), 2u);  // f0 and f1; the missing file failed in between
  EXPECT_EQ(failed, std::vector<std::string>{dir.File("missing.ogg")});
  EXPECT_EQ(host.m_warnings.size(), 1u);
  EXPECT_TRUE(host.LastAddProgress()->m_closed);
}

}  // namespace
}  // namespace tarnwick
