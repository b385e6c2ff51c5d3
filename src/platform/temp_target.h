// A target file written under a temporary name beside its final name and
// moved there only once it is complete. Until then the final name is never
// touched: an old file of that name survives a failed conversion, and a
// process killed mid-write leaves only a hidden ".part" file behind.
//
// The writing process holds an advisory lock (flock) on its temporary file
// until the file has its final name or is gone, so that a later conversion
// into the folder can tell a file left by a dead process from one being
// written, and remove only the former.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>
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
  // `finalPath`, exclusively, with the permissions a new file gets there,
  // and locks it. <name> is the final file name, cut between characters so
  // that the temporary name fits the folder's limit for a name. False when
  // the folder does not allow it (which proves it unwritable).
  bool Create(const std::string& finalPath);

  // The most bytes the temporary name beside a final file name of
  // `finalNameBytes` bytes takes, in a folder whose names hold at most
  // `nameMax` bytes: 13 more than the final name, or less where the final
  // name is cut.
  static std::size_t NameBytes(std::size_t finalNameBytes, std::size_t nameMax = 255);

  // The temporary file's path; empty before Create succeeded.
  const std::string& Path() const { return m_path; }
  const std::string& FinalPath() const { return m_finalPath; }
  // Another final name in the same folder, for a name taken meanwhile.
  void SetFinalPath(const std::string& finalPath) { m_finalPath = finalPath; }

  // Flushes the file to disk and gives it its final name. On Failed the
  // file stays at Path(), still locked, and LastError() tells why.
  CommitResult Commit(CommitMode mode);

  // Removes the temporary file if it is still there and gives up its lock.
  // False when a file was there and could not be removed (a folder turned
  // read-only); it is then emptied where that is allowed, and a later
  // RemoveStaleTempFiles in the folder removes it. LastError() tells why.
  bool Discard();

  // The error number of the last failed Commit or Discard; 0 when none.
  int LastError() const { return m_error; }

 private:
  void Unlock();

  std::string m_path;
  std::string m_finalPath;
  int m_fd = -1;  // holds the lock while the file is ours
  int m_error = 0;
};

// Removes from `folder` the temporary files of the form
// ".<name>.XXXXXX.part" that are regular files locked by no live process,
// the remains of killed conversions. Nothing else is touched: not other
// names, not links, not a file being written. Returns how many were removed.
std::size_t RemoveStaleTempFiles(const std::string& folder);

// Sweeps each target folder once per batch: the first call for a folder
// removes its stale temporary files, later calls do nothing. Safe to call
// from several threads.
class TempFolderSweep {
 public:
  // Sweeps the folder of `targetPath` unless it was swept already.
  void SweepFolderOf(const std::string& targetPath);

 private:
  std::mutex m_mutex;
  std::set<std::string> m_swept;
};

}  // namespace tarnwick
