#include "platform/temp_target.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/text.h"

namespace tarnwick {
namespace {

// Longest part of the final file name kept in the temporary name, so that
// the added 13 bytes never exceed the 255-byte limit of a name.
constexpr std::size_t kMaxNamePart = 200;
constexpr int kCreateAttempts = 100;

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

bool TempTarget::Create(const std::string& finalPath) {
  Discard();
  const auto slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath.substr(0, slash + 1);
  const std::string_view fullName =
      slash == std::string::npos ? std::string_view(finalPath) : std::string_view(finalPath).substr(slash + 1);
  const std::string name(Utf8Prefix(fullName, kMaxNamePart));
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string path = folder + "." + name + "." + RandomSuffix(this, attempt) + ".part";
    // 0666 lets the umask and the folder's default ACL decide, as for any
    // new file; exclusive creation never opens someone else's file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      m_path = std::move(path);
      m_finalPath = finalPath;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

CommitResult TempTarget::Commit(CommitMode mode) {
  if (m_path.empty()) return CommitResult::Failed;
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CommitResult::Failed;
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync
  ::close(fd);
  if (!synced) return CommitResult::Failed;

  int err = 0;
  if (mode == CommitMode::Replace) {
    err = ::rename(m_path.c_str(), m_finalPath.c_str()) == 0 ? 0 : errno;
  } else {
    err = RenameNoReplace(m_path, m_finalPath);
  }
  if (err == 0) {
    m_path.clear();
    return CommitResult::Done;
  }
  return err == EEXIST ? CommitResult::TargetTaken : CommitResult::Failed;
}

void TempTarget::Discard() {
  if (m_path.empty()) return;
  ::unlink(m_path.c_str());
  m_path.clear();
}

}  // namespace tarnwick
