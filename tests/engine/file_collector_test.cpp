/*
 * Builds small folder trees and checks which paths the collector returns and in what order.
 * MakeTree lays out the files, one of the collecting functions fills a vector, and Relative strips
 * the temporary folder so that the expected lists stay readable. Shortcuts, symbolic links, locked
 * folders and odd names each get a tree of their own. Content does not matter except in shortcuts,
 * because files are chosen by extension.
 */
#include "engine/file_collector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fault_child.h"
#include "support/lnk_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Makes the files and folders named in `names` ("sub/" is a folder) below `dir`.
void MakeTree(const TempDir& dir, const std::vector<std::string>& names) {
  // Names are made in the order given, so a folder has to be listed before anything inside it.
  for (const auto& name : names) {
    if (name.back() == '/') {
      ASSERT_EQ(::mkdir(dir.File(name).c_str(), 0755), 0) << name;
    } else {
      ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")) << name;
    }
  }
}

std::vector<std::string> Relative(const TempDir& dir, const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  // The extra 1 drops the separator; each path must therefore lie below `dir`.
  for (const auto& p : paths) out.push_back(p.substr(dir.path().size() + 1));
  return out;
}

TEST(FileCollectorTest, FolderTreeOrderByPatternThenSubfolders) {
  TempDir dir;
  // The folder also.ogg/ has a matching name but must not be taken for a file.
  MakeTree(dir, {"a.wav", "b.ogg", "c.mp3", "d.txt", "E.OGG", "sub/", "sub/f.wav", "sub/g.Mp3",
                 "sub/deeper/", "sub/deeper/h.ogg", "also.ogg/"});
  std::vector<std::string> paths;
  CollectFiles(paths, dir.path());
  // Within a folder the order is Ogg, MP3, WAV, each sorted by bytes, so that the capital E comes
  // before b; subfolders follow after the folder's own files.
  EXPECT_EQ(Relative(dir, paths),
            (std::vector<std::string>{"E.OGG", "b.ogg", "c.mp3", "a.wav", "sub/g.Mp3",
                                      "sub/f.wav", "sub/deeper/h.ogg"}));
  // A trailing '/' on the folder does not double the separator.
  std::vector<std::string> again;
  CollectFiles(again, dir.path() + "/");
  EXPECT_EQ(again, paths);
}

TEST(FileCollectorTest, ShortcutsInFoldersAddTheirAudioTargetsLast) {
  TempDir dir;
  MakeTree(dir, {"music/", "music/song.mp3", "music/notes.txt", "scan/", "scan/z.ogg"});
  // Of the five shortcuts only this one counts: the others lead to a text file, a folder and a
  // missing file, and the last is not a shortcut inside.
  ASSERT_TRUE(test::WriteShortcut(dir.File("scan/a.lnk"), "..\\music\\song.mp3", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("scan/b.lnk"), "..\\music\\notes.txt", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("scan/c.lnk"), "..\\music", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("scan/d.lnk"), "..\\music\\gone.wav", ""));
  ASSERT_TRUE(WriteFileBytes(dir.File("scan/e.lnk"), "damaged"));
  std::vector<std::string> paths;
  CollectFiles(paths, dir.File("scan"));
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], dir.File("scan/z.ogg"));
  // The target is joined to the shortcut's folder as it stands, with slashes turned round but the
  // ".." kept. It comes after z.ogg although a.lnk sorts first.
  EXPECT_EQ(paths[1], dir.File("scan/../music/song.mp3"));
}

TEST(FileCollectorTest, LinkLoopsAndDanglingLinksEndTheScan) {
  TempDir dir;
  MakeTree(dir, {"a/", "a/one.ogg", "a/b/", "a/b/two.wav"});
  // Points back up to the folder being scanned; following it would go through a/b/up/b/up without
  // end.
  ASSERT_EQ(::symlink(dir.File("a").c_str(), dir.File("a/b/up").c_str()), 0);
  ASSERT_EQ(::symlink(dir.File("nowhere.ogg").c_str(), dir.File("a/dangling.ogg").c_str()), 0);
  std::vector<std::string> folders;
  CollectFolders(folders, dir.File("a"));
  // The link is not listed as a folder, so nothing below it is collected twice.
  EXPECT_EQ(Relative(dir, folders), (std::vector<std::string>{"a", "a/b"}));
  std::vector<std::string> paths;
  CollectFiles(paths, dir.File("a"));
  // The dangling link is listed like any file; probing it fails later.
  EXPECT_EQ(Relative(dir, paths),
            (std::vector<std::string>{"a/dangling.ogg", "a/one.ogg", "a/b/two.wav"}));
}

// Permission bits do not stop root: as root the folder is collected by an
// unprivileged child process.
TEST(FileCollectorTest, UnreadableFolderIsSkipped) {
  TempDir dir;
  MakeTree(dir, {"ok.ogg", "locked/", "locked/hidden.ogg"});
  ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0), 0);
  // The child must be able to enter the folder and write its list there.
  ASSERT_TRUE(test::HandToUnprivileged(dir.path()));
  const std::string listFile = dir.File("collected.txt");
  // The child has its own memory, so the result comes back through a file. That file is written
  // after the scan and so cannot influence it.
  const int code = test::RunUnprivileged([&] {
    std::vector<std::string> paths;
    CollectFiles(paths, dir.path());
    std::string list;
    for (const auto& path : Relative(dir, paths)) list += path + "\n";
    return WriteFileBytes(listFile, list) ? 0 : 1;
  });
  if (code == test::kChildNotSetUp) GTEST_SKIP() << "cannot switch to an unprivileged user here";
  ASSERT_EQ(code, 0);
  // The locked folder is passed over without ending the scan or losing the files beside it.
  EXPECT_EQ(test::ReadFileBytes(listFile), "ok.ogg\n");
}

TEST(FileCollectorTest, OddNamesAreKeptByteForByte) {
  TempDir dir;
  const std::vector<std::string> names = {"with space.ogg", "quote'\".ogg", "new\nline.ogg",
                                          "latin\xE9.ogg"};
  MakeTree(dir, names);
  std::vector<std::string> paths;
  CollectFiles(paths, dir.path());
  // All four names share one folder and one extension, so plain string order is the expected
  // order.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Relative(dir, paths), sorted);
}

TEST(FileCollectorTest, DroppedItemsFollowShortcutChainsAndSkipFolderShortcuts) {
  TempDir dir;
  MakeTree(dir, {"song.mp3", "tree/", "tree/x.wav", "readme.txt"});
  ASSERT_TRUE(test::WriteShortcut(dir.File("to-song.lnk"), "song.mp3", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("to-link.lnk"), "to-song.lnk", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("to-tree.lnk"), "tree", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("loop-a.lnk"), "loop-b.lnk", ""));
  ASSERT_TRUE(test::WriteShortcut(dir.File("loop-b.lnk"), "loop-a.lnk", ""));
  std::vector<std::string> paths;
  // The shortcut to a shortcut ends at song.mp3, while the folder shortcut, the loop, the text
  // file and the empty string add nothing. The folder itself is searched when dropped directly.
  CollectDroppedItems(paths, {dir.File("tree"), dir.File("to-link.lnk"), dir.File("to-tree.lnk"),
                              dir.File("loop-a.lnk"), dir.File("readme.txt"), "",
                              dir.File("song.mp3")});
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0], dir.File("tree/x.wav"));
  EXPECT_EQ(paths[1], dir.File("song.mp3"));
  // The same file reached twice is listed twice; dropped items are not made unique.
  EXPECT_EQ(paths[2], dir.File("song.mp3"));
}

}  // namespace
}  // namespace tarnwick
