// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// Writes a whole file; false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);
// Makes a chain of folders below `base` whose whole path is `bytes` bytes
// long (parts of at most 200 'd's) and returns that path; empty when it
// could not be made or `base` is longer already.
std::string MakeFolderOfLength(const std::string& base, std::size_t bytes);
// Every temporary target (".part" file) below `dir`.
std::vector<std::string> PartFiles(const std::string& dir);

}  // namespace tarnwick::test
