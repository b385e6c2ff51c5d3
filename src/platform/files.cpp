/*
 * Answers questions about paths, files and free space through POSIX calls, and takes file names
 * and extensions out of paths. The functions keep no state between calls and report failure
 * through their return value, without passing on errno. Answers about the file system hold only
 * for the moment of the call, so a later open or write can still fail.
 */
#include "platform/files.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include "platform/text.h"

namespace tarnwick {

// Follows symbolic links, so a link whose target is gone counts as absent; a folder counts as
// existing.
bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Finds the real path behind one that was displayed with U+FFFD in place of some bytes. It walks
// an absolute path part by part, taking a part literally where it exists and otherwise looking for
// the one folder entry whose shown form is the same.
std::optional<std::string> FindPathShownAs(const std::string& shown) {
  if (FileExists(shown)) return shown;
  if (shown.empty() || shown[0] != '/') return std::nullopt;
  std::string found;  // the bytes of the parts matched so far
  std::size_t start = 1;
  while (start <= shown.size()) {
    std::size_t end = shown.find('/', start);
    if (end == std::string::npos) end = shown.size();
    const std::string part = shown.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    struct stat st {};
    // lstat, so a symbolic link matches by its own name even when its target is missing.
    if (::lstat((found + "/" + part).c_str(), &st) == 0) {
      found += "/" + part;
      continue;
    }
    // Only a part shown with U+FFFD can stand for other bytes.
    if (part.find("\xEF\xBF\xBD") == std::string::npos) return std::nullopt;
    DIR* dir = ::opendir(found.empty() ? "/" : found.c_str());
    if (dir == nullptr) return std::nullopt;
    const std::string wanted = ShownForm(part);
    std::string match;
    int matches = 0;
    while (const dirent* entry = ::readdir(dir)) {
      // Counts every match but keeps only the first name, so that ambiguity can be detected below.
      if (ShownForm(entry->d_name) == wanted && ++matches == 1) match = entry->d_name;
    }
    ::closedir(dir);
    // Two names with different bytes can look alike when shown; no path is returned then, rather
    // than a guess at one of them.
    if (matches != 1) return std::nullopt;
    found += "/" + match;
  }
  return found.empty() ? std::nullopt : std::optional<std::string>(found);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::uint64_t> GetFileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Device and inode together identify a file, so hard links and symbolic links to it compare equal.
// If either path cannot be examined, the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Removes the name only: for a symbolic link the link goes and its target stays.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace {

// "4.50 GiB", "12.0 MiB" or "900 bytes".
std::string SizeText(std::uint64_t bytes) {
  char text[48];
  // The largest unit that fits is used: 4831838208 bytes give "4.50 GiB".
  if (bytes >= (std::uint64_t{1} << 30))
    std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1u << 30));
  else if (bytes >= (std::uint64_t{1} << 20))
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
  else
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  return text;
}

}  // namespace

// Returns false only when a known limit is too small; a limit that cannot be queried does not
// count against the target. `reason` is set only together with false.
bool CanHold(const std::string& path, std::uint64_t expectedBytes, std::string& reason) {
  const auto slash = path.rfind('/');
  // The folder is asked because the target need not exist yet: "x" gives ".", "/x" gives "/" and
  // "/a/x" gives "/a".
  const std::string folder =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string needed = "the target needs " + SizeText(expectedBytes);

  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      expectedBytes > limit.rlim_cur) {
    reason = needed + ", above this process's file size limit of " + SizeText(limit.rlim_cur);
    return false;
  }
  // The bits of the largest file size; 32 on FAT, whose files stop below
  // 4 GiB, so the count is taken as unsigned.
  const long bits = ::pathconf(folder.c_str(), _PC_FILESIZEBITS);
  // pathconf gives -1 when it has no figure, and a shift by 64 would be undefined, hence both
  // bounds. With 32 bits the largest size is 4294967295 bytes.
  if (bits > 0 && bits < 64) {
    const std::uint64_t largest = (std::uint64_t{1} << bits) - 1;
    if (expectedBytes > largest) {
      reason = needed + ", above the largest file its folder's file system holds (" +
               SizeText(largest) + ")";
      return false;
    }
  }
  struct statvfs fs {};
  // Some file systems (FUSE, network) report no blocks at all: no figure.
  if (::statvfs(folder.c_str(), &fs) == 0 && fs.f_blocks > 0 && fs.f_frsize > 0) {
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize; it is widened first
    // so the product is computed in 64 bits.
    const std::uint64_t free = std::uint64_t{fs.f_bavail} * fs.f_frsize;
    if (expectedBytes > free) {
      reason = needed + ", but only " + SizeText(free) + " are free in its folder";
      return false;
    }
  }
  return true;
}

std::size_t FolderNameMax(const std::string& folder) {
  // A file system that claims more still meets tools that assume 255.
  const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  // A failed query (-1) and any larger figure both give kDefaultNameMax; only a smaller limit is
  // passed on.
  return max > 0 && static_cast<std::size_t>(max) < kDefaultNameMax ? static_cast<std::size_t>(max)
                                                                     : kDefaultNameMax;
}

std::string_view FileNamePart(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FileExtension(std::string_view path) {
  // Cutting off the folders first keeps their dots out: "/a.b/c" has no extension. The dot is part
  // of the result, and a name like ".profile" is returned whole.
  const std::string_view name = FileNamePart(path);
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace tarnwick
