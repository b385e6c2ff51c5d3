/*
 * Turns folders and dropped items into a flat list of audio paths. A recursive walk first gathers
 * the folders, then every folder is listed again for its files, which are matched against the
 * format table and, for shortcuts, resolved to their targets. Dropped items take the same route
 * when they are folders and are otherwise followed link by link. Results are appended to the
 * caller's vector and duplicates are not removed, so a file found directly and through a shortcut
 * appears twice.
 */
#include "engine/file_collector.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "engine/format_registry.h"
#include "platform/files.h"
#include "platform/shortcut.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

// Keeps a single separator: "a/" and "b" give "a/b", just as "a" and "b" do.
std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The names in a folder other than "." and "..", in byte order. Empty when
// the folder cannot be read; what was read before an error is kept.
std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

using FolderId = std::pair<dev_t, ino_t>;

// A folder is known by device and inode, not by path. Because stat follows links, a link to a
// visited folder yields the same pair and stops here. The pair is recorded before descending,
// which is what ends a loop.
void CollectFoldersOnce(std::vector<std::string>& folders, const std::string& folder,
                        std::set<FolderId>& visited) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!visited.insert({st.st_dev, st.st_ino}).second) return;  // a loop
  folders.push_back(folder);
  for (const auto& name : ListFolder(folder)) {
    const std::string path = Join(folder, name);
    if (IsFolder(path)) CollectFoldersOnce(folders, path, visited);
  }
}

bool HasExtension(const std::string& path, const char* extension) {
  return EqualsIgnoreAsciiCase(FileExtension(path), extension);
}

}  // namespace

bool IsAudioExtension(const std::string& path) { return FormatOfPath(path) != nullptr; }

void CollectFolders(std::vector<std::string>& folders, const std::string& folder) {
  std::set<FolderId> visited;
  CollectFoldersOnce(folders, folder, visited);
}

void CollectFiles(std::vector<std::string>& paths, const std::string& folder) {
  std::vector<std::string> folders;
  CollectFolders(folders, folder);
  for (const auto& current : folders) {
    std::vector<std::string> files;
    for (const auto& name : ListFolder(current)) {
      const std::string path = Join(current, name);
      if (!IsFolder(path)) files.push_back(path);
    }
    // Per folder: the files of each format in table order, then shortcuts.
    for (const FormatRow& f : Formats()) {
      for (const auto& path : files) {
        // The row's address is compared, so FormatOfPath must return a pointer into the same table
        // that Formats walks.
        if (FormatOfPath(path) == &f) paths.push_back(path);
      }
    }
    for (const auto& path : files) {
      if (!HasExtension(path, ".lnk")) continue;
      std::string target;
      // One hop is followed here, unlike for dropped items: a target that is not itself an audio
      // name is dropped.
      if (ResolveShortcut(path, target) && IsAudioExtension(target) && !IsFolder(target)) {
        paths.push_back(target);
      }
    }
  }
}

void CollectDroppedItems(std::vector<std::string>& paths, const std::vector<std::string>& items) {
  for (const auto& item : items) {
    if (item.empty()) continue;
    if (IsFolder(item)) {
      CollectFiles(paths, item);
      continue;
    }
    std::string path = item;
    // Hop 0 looks at the item itself, so the target reached after 16 shortcuts is still examined
    // at hop 16. A longer chain, or shortcuts pointing at one another, ends the loop with nothing
    // appended.
    for (int hop = 0; hop <= kMaxShortcutHops; ++hop) {
      if (IsAudioExtension(path)) {
        if (!IsFolder(path)) paths.push_back(path);
        break;
      }
      if (!HasExtension(path, ".lnk")) break;
      std::string target;
      if (!ResolveShortcut(path, target)) break;
      path = target;
    }
  }
}

}  // namespace tarnwick
