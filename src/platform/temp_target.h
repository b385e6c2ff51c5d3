// A target file written under a temporary name beside its final name and
// moved there only once it is complete. Until then the final name is never
// touched: an old file of that name survives a failed conversion, and a
// process killed mid-write leaves only a hidden ".part" file behind.
#pragma once

#include <string>

namespace tarnwick {

// How a finished temporary file takes its final name.
enum class CommitMode {
  Replace,    // an existing file of the final name is replaced
  NoReplace,  // an existing file of the final name is kept and the commit fails
};

enum class CommitResult {
  Done,         // the file now has its final name
  TargetTaken,  // NoReplace and the final name exists
  Failed,       // the file could not be moved (it is still at Path())
};

class TempTarget {
 public:
  TempTarget() = default;
  // Removes the temporary file unless it was committed.
  ~TempTarget();
  TempTarget(const TempTarget&) = delete;
  TempTarget& operator=(const TempTarget&) = delete;

  // Creates an empty file ".<name>.XXXXXX.part" in the folder of
  // `finalPath`, exclusively, with the permissions a new file gets there.
  // False when the folder does not allow it (which proves it unwritable).
  bool Create(const std::string& finalPath);

  // The temporary file's path; empty before Create succeeded.
  const std::string& Path() const { return m_path; }
  const std::string& FinalPath() const { return m_finalPath; }

  // Flushes the file to disk and gives it its final name.
  CommitResult Commit(CommitMode mode);

  // Removes the temporary file if it is still there.
  void Discard();

 private:
  std::string m_path;
  std::string m_finalPath;
};

}  // namespace tarnwick
