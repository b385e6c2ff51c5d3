#include "platform/temp_target.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

// Longest part of the final file name kept in the temporary name.
constexpr std::size_t kMaxNamePart = 200;
// What the temporary name adds to that part: ".", ".XXXXXX.part".
constexpr std::size_t kAddedBytes = 1 + 1 + 6 + 5;
constexpr int kCreateAttempts = 100;

// The longest part of the final file name kept in the temporary name, so
// that the added bytes fit a limit of `nameMax` bytes for a name.
std::size_t KeptNameBytes(std::size_t nameMax) {
  return std::min(kMaxNamePart, nameMax > kAddedBytes + 1 ? nameMax - kAddedBytes : 1);
}

// Six letters or digits, random enough that two writers never meet.
std::string RandomSuffix(const void* salt, int attempt) {
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t v = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 20) ^
                      reinterpret_cast<std::uintptr_t>(salt) ^
                      (static_cast<std::uint64_t>(::getpid()) << 32) ^
                      static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ull;
    for (auto& b : bytes) {
      b = static_cast<unsigned char>(v);
      v = (v >> 8) | (v << 56);
      v *= 0x100000001B3ull;
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kChars[b % (sizeof kChars - 1)];
  return s;
}

// The files this process holds as temporaries, by device and inode. Where
// flock is emulated with POSIX locks (NFS), another open in the same process
// would neither see the lock nor keep it on close, so the sweep asks here
// first.
struct OwnFiles {
  std::mutex mutex;
  std::set<std::pair<dev_t, ino_t>> ids;
};

OwnFiles& Own() {
  static OwnFiles own;
  return own;
}

bool IsOwn(const struct stat& st) {
  OwnFiles& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  return own.ids.count({st.st_dev, st.st_ino}) != 0;
}

void SetOwn(const struct stat& st, bool owned) {
  OwnFiles& own = Own();
  std::lock_guard<std::mutex> lock(own.mutex);
  if (owned)
    own.ids.insert({st.st_dev, st.st_ino});
  else
    own.ids.erase({st.st_dev, st.st_ino});
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// ".<name>.XXXXXX.part" with a name of at least one byte and six letters or
// digits: exactly the names Create makes.
bool IsTempName(std::string_view name) {
  constexpr std::string_view kEnd = ".part";
  constexpr std::size_t kTail = kAddedBytes - 1;  // ".XXXXXX.part"
  if (name.size() < 1 + 1 + kTail || name[0] != '.') return false;
  if (name.substr(name.size() - kEnd.size()) != kEnd) return false;
  const std::size_t dot = name.size() - kTail;
  if (name[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < dot + 7; ++i)
    if (!IsAsciiAlnum(name[i])) return false;
  return true;
}

bool NameTaken(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Moves `from` to `to` unless `to` exists. 0 on success, else an errno value.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // The file system cannot rename without replacing: a hard link fails when
  // the name exists, just as well.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP) return errno;
  // No hard links either (FAT and the like): check, then rename.
  if (NameTaken(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

TempTarget::~TempTarget() { Discard(); }

std::size_t TempTarget::NameBytes(std::size_t finalNameBytes, std::size_t nameMax) {
  return std::min(finalNameBytes, KeptNameBytes(nameMax)) + kAddedBytes;
}

bool TempTarget::Create(const std::string& finalPath) {
  Discard();
  m_error = 0;
  const auto slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string_view fullName =
      slash == std::string::npos ? std::string_view(finalPath) : std::string_view(finalPath).substr(slash + 1);
  const std::string name(Utf8Prefix(fullName, KeptNameBytes(FolderNameMax(folder))));
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = folder + "." + name + "." + RandomSuffix(this, attempt) + ".part";
    // 0666 lets the umask and the folder's default ACL decide, as for any
    // new file; exclusive creation never opens someone else's file. The
    // descriptor only holds the lock, so it is not opened for writing (a
    // folder may still be remounted read-only while it is open).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return false;
      continue;
    }
    // Between the creation and the lock a sweep may have taken the file:
    // it is ours only if it is still there under that name once locked.
    struct stat mine {}, named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &mine) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && SameInode(mine, named)) {
      SetOwn(mine, true);
      m_fd = fd;
      m_path = std::move(path);
      m_finalPath = finalPath;
      return true;
    }
    ::close(fd);
  }
  return false;
}

void TempTarget::Unlock() {
  if (m_fd < 0) return;
  struct stat st {};
  if (::fstat(m_fd, &st) == 0) SetOwn(st, false);
  ::close(m_fd);  // gives up the lock
  m_fd = -1;
}

CommitResult TempTarget::Commit(CommitMode mode) {
  if (m_path.empty()) return CommitResult::Failed;
  m_error = 0;
  if (::fsync(m_fd) != 0 && errno != EINVAL) {  // some file systems cannot sync
    m_error = errno;
    return CommitResult::Failed;
  }

  int err = 0;
  if (mode == CommitMode::Replace) {
    err = ::rename(m_path.c_str(), m_finalPath.c_str()) == 0 ? 0 : errno;
  } else {
    err = RenameNoReplace(m_path, m_finalPath);
  }
  if (err == 0) {
    m_path.clear();
    Unlock();
    return CommitResult::Done;
  }
  m_error = err;
  return err == EEXIST ? CommitResult::TargetTaken : CommitResult::Failed;
}

bool TempTarget::Discard() {
  bool removed = true;
  if (!m_path.empty()) {
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT) {
      m_error = errno;
      removed = false;
      // At least give the space back; unlocked, the next sweep of the
      // folder removes the empty file once it is writable again.
      if (::truncate(m_path.c_str(), 0) != 0) {
        // A read-only file system: the file stays as it is.
      }
    }
    m_path.clear();
  }
  Unlock();
  return removed;
}

std::size_t RemoveStaleTempFiles(const std::string& folder) {
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (dir == nullptr) {
    ::close(dirFd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (!IsTempName(name)) continue;
    struct stat named {};
    if (::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        IsOwn(named))
      continue;
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // Locked: a live process writes it. Once locked here, the name must
    // still be the file that was checked, or it is left alone.
    struct stat opened {}, again {};
    if (::fstat(fd, &opened) == 0 && SameInode(opened, named) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, name, &again, AT_SYMLINK_NOFOLLOW) == 0 && SameInode(again, opened) &&
        ::unlinkat(dirFd, name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);  // closes dirFd too
  return removed;
}

void TempFolderSweep::SweepFolderOf(const std::string& targetPath) {
  const auto slash = targetPath.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : targetPath.substr(0, slash);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_swept.insert(folder).second) return;
  }
  RemoveStaleTempFiles(folder);
}

}  // namespace tarnwick
