/*
 * Gives a test a folder of its own and helpers to fill and inspect it. The constructor makes the
 * folder and the destructor clears it away; the free functions work on plain paths and keep no
 * state.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tarnwick::test {

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so it needs a writable buffer. On failure m_path stays
  // empty and the destructor does nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-XXXXXX").string();
  if (char* made = ::mkdtemp(pattern.data())) m_path = made;
}

TempDir::~TempDir() {
  if (m_path.empty()) return;
  std::error_code ec;
  // Restore write permission on anything a test made read-only, then remove.
  for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Done before the iterator moves on, because moving on opens this entry if it is a folder,
    // which needs read and search rights.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

std::string MakeFolderOfLength(const std::string& base, std::size_t bytes) {
  std::string path = base;
  while (path.size() + 1 < bytes) {
    // No part of a single byte at the end: split what is left in two.
    std::size_t part = std::min<std::size_t>(200, bytes - path.size() - 1);
    // One byte left over would hold only a slash. With a base of 10 bytes and a goal of 212, 201
    // remain after the slash: the part shrinks from 200 to 199, which leaves room for "/d".
    if (bytes - path.size() - 1 - part == 1) --part;
    path += "/" + std::string(part, 'd');
  }
  std::error_code ec;
  if (path.size() != bytes || !std::filesystem::create_directories(path, ec)) return {};
  return path;
}

std::vector<std::string> PartFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (it->path().extension() == ".part") found.push_back(it->path().string());
  }
  return found;
}

}  // namespace tarnwick::test
