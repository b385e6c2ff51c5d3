/*
 * Reads a small file whole into memory and replaces it whole through a temporary file, so a caller
 * edits the bytes in between and no write ever touches the existing file in place. The functions
 * share no state; each one turns a failed system call into a status whose text names the path.
 * Replacing starts with the writability check, then goes through write, flush, close and rename,
 * and the first failure decides the result. A file reported as too large can be renamed aside,
 * which frees its path for a fresh one.
 */
#include "platform/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace tarnwick {
namespace {

std::string ErrorText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped. On
// false, errno tells the caller why.
bool WriteAll(int fd, const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, and the caller would otherwise report a stale one.
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

StoreStatus ReadStoreFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR)
      return {StoreResult::Missing, path + " does not exist"};
    return {StoreResult::Unreadable, path + " cannot be read: " + ErrorText(errno)};
  }
  const std::string tooLarge = path + " is larger than 64 MiB and cannot be an options file";
  struct stat st {};
  StoreStatus status;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    status = {StoreResult::Unreadable, path + " is not a regular file"};
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxStoreFileSize) {
    status = {StoreResult::Damaged, tooLarge};
  } else {
    // Only a size hint: the loop below reads until end of file, whatever fstat said.
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char buffer[65536];
  while (status.ok()) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status = {StoreResult::Unreadable, path + " cannot be read: " + ErrorText(errno)};
    } else if (n == 0) {
      break;
    } else if (out.size() + static_cast<std::size_t>(n) > kMaxStoreFileSize) {
      status = {StoreResult::Damaged, tooLarge};  // it grew while it was read
    } else {
      out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // Drops what was read before a failure, so the caller gets the whole file or nothing.
  if (!status) out.clear();
  return status;
}

StoreStatus StoreFileWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  // No write bit at all counts even for a user whom the system lets write.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0) {
    return {StoreResult::WriteFailed,
            path + " is read-only, so it is not replaced"};
  }
  return {};
}

StoreStatus ReplaceStoreFile(const std::string& folder, const std::string& path,
                             const std::string& bytes) {
  // rename needs write permission on the folder, not on the file, so without this check a
  // read-only file would be replaced.
  if (StoreStatus writable = StoreFileWritable(path); !writable) return writable;
  struct stat old {};
  const bool replacing = ::stat(path.c_str(), &old) == 0;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec)
    return {StoreResult::WriteFailed,
            "the folder " + folder + " cannot be created: " + ec.message()};
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  // mkostemp overwrites the six X in place, so later messages name the real file.
  std::string temp = folder + "/." + std::string(FileNamePart(path)) + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    return {StoreResult::WriteFailed,
            "no file can be created in " + folder + ": " + ErrorText(errno)};
  }
  StoreStatus status;
  // The new file keeps the permissions the old one had, not mkostemp's 0600.
  if (replacing && ::fchmod(fd, old.st_mode & 07777) != 0) {
    status = {StoreResult::WriteFailed,
              temp + " cannot take the permissions of " + path + ": " + ErrorText(errno)};
  } else if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    status = {StoreResult::WriteFailed, temp + " cannot be written: " + ErrorText(errno)};
  }
  // close comes first in the condition so that the descriptor is released after an earlier failure
  // too, whose message is then kept.
  if (::close(fd) != 0 && status.ok()) {
    status = {StoreResult::WriteFailed, temp + " cannot be written: " + ErrorText(errno)};
  }
  if (status.ok() && ::rename(temp.c_str(), path.c_str()) != 0) {
    status = {StoreResult::WriteFailed, path + " cannot be replaced: " + ErrorText(errno)};
  }
  if (!status) {
    ::unlink(temp.c_str());
    return status;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a failure to open or sync the folder does not change
  // the result.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return status;
}

StoreStatus MoveStoreFileAside(const std::string& path, std::string* asidePath) {
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = path + ".damaged-" + std::to_string(n);
    struct stat st {};
    // lstat also counts a dangling symbolic link as taken. With ".damaged-1" and ".damaged-2"
    // present, the file becomes ".damaged-3".
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) == 0) {
      if (asidePath) *asidePath = aside;
      return {};
    }
    return {StoreResult::Damaged,
            path + " cannot be kept aside as " + aside + ": " + ErrorText(errno)};
  }
  return {StoreResult::Damaged, path + " cannot be kept aside: too many damaged copies"};
}

}  // namespace tarnwick
