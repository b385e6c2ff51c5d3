/*
 * Maps each collected file to its folder below the scanned root, working on path text alone
 * without touching the disk. Lookups need the same spelling of the path that was added.
 */
#include "cli/kept_tree.h"

#include <filesystem>

namespace tarnwick {

void KeptTree::AddFolder(const std::string& root, const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  const fs::path base = fs::path(root).lexically_normal();
  for (const std::string& file : files) {
    const fs::path relative =
        fs::path(file).lexically_normal().parent_path().lexically_relative(base);
    // A shortcut's target may lie outside the root: it goes to the top.
    const std::string text = relative.string();
    // For root "music", "music/x.flac" gives "." and so the top.
    const bool outside = relative.empty() || text == "." || text.rfind("..", 0) == 0;
    // A file already noted under an earlier root keeps that first folder.
    m_folders.emplace(file, outside ? std::string() : text);
  }
}

std::string KeptTree::RelativeFolder(const std::string& file) const {
  const auto it = m_folders.find(file);
  return it == m_folders.end() ? std::string() : it->second;
}

}  // namespace tarnwick
