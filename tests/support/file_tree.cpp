/*
 * Turns a folder into a map of paths to bytes that a test can compare as one value, and offers
 * small helpers for unexpected paths, temporary names and filler content.
 */
#include "support/file_tree.h"

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace tarnwick::test {

FileTree ReadFileTree(const std::string& folder) {
  namespace fs = std::filesystem;
  FileTree tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    // Directories are passed over, so an empty folder leaves no entry.
    if (e.is_regular_file()) tree[fs::relative(e.path(), folder).string()] = ReadFileBytes(e.path());
  }
  return tree;
}

std::vector<std::string> PathsBesides(const FileTree& tree, const std::vector<std::string>& known) {
  std::vector<std::string> others;
  for (const auto& entry : tree) {
    if (std::find(known.begin(), known.end(), entry.first) == known.end()) {
      others.push_back(entry.first);
    }
  }
  return others;
}

bool IsTemporaryNameOf(const std::string& name, const std::string& finalName) {
  const std::string head = "." + finalName + ".", tail = ".part";
  // For "a.ogg" the length must be 7 + 6 + 5 = 18; the six middle characters are not looked at.
  return name.size() == head.size() + 6 + tail.size() && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

std::string PatternBytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  // As 7 is odd, the pattern repeats only after 256 bytes.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
  return bytes;
}

}  // namespace tarnwick::test
