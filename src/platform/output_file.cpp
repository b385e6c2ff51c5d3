/*
 * Wraps one POSIX file descriptor so that a failed transfer cannot go unnoticed. Open() clears the
 * failure flag, the operations that write, read, seek or cut set it on an error and then refuse
 * further work, and Close() hands the result to the caller. Write() and Seek() use the
 * descriptor's own position, while WriteAt() and ReadAt() share a loop that takes its offset as an
 * argument.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarnwick {

// The result of Close() is dropped here, so a writer that must know whether the file is complete
// has to call Close() itself.
OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path) {
  Close();
  // Reset after Close(), which may itself set the flag for the file that was open before.
  m_failed = false;
  m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (m_fd < 0 && errno == EACCES)  // a file its owner may write but not read
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return m_fd >= 0;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (m_fd < 0 || m_failed) return false;
  const char* p = static_cast<const char*>(data);
  // write() may take fewer bytes than asked: with 10 to go and 4 taken, the loop goes on with 6
  // from p + 4.
  while (size > 0) {
    const ssize_t n = ::write(m_fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // error, EFBIG, ENOSPC, or no progress at all
      m_failed = true;
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::Seek(std::uint64_t offset) {
  if (m_fd < 0 || m_failed) return false;
  if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    m_failed = true;
    return false;
  }
  return true;
}

namespace {

// Reads or writes all `size` bytes at `offset`; false on an error, or when
// no progress is made (end of file, EFBIG, ENOSPC).
bool TransferAt(int fd, bool write, char* p, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    const off_t at = static_cast<off_t>(offset);
    const ssize_t n = write ? ::pwrite(fd, p, size, at) : ::pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (m_fd < 0 || m_failed) return false;
  // pwrite only reads the bytes.
  if (!TransferAt(m_fd, true, const_cast<char*>(static_cast<const char*>(data)), size, offset))
    m_failed = true;
  return !m_failed;
}

bool OutputFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) {
  if (m_fd < 0 || m_failed) return false;
  if (!TransferAt(m_fd, false, static_cast<char*>(data), size, offset)) m_failed = true;
  return !m_failed;
}

bool OutputFile::Truncate(std::uint64_t size) {
  if (m_fd < 0 || m_failed) return false;
  int r;
  do {
    r = ::ftruncate(m_fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  if (r != 0) m_failed = true;
  return r == 0;
}

std::int64_t OutputFile::Length() {
  if (m_fd < 0) return -1;
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) {
    m_failed = true;
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

bool OutputFile::Close() {
  if (m_fd >= 0) {
    if (::close(m_fd) != 0) m_failed = true;
    // The descriptor counts as gone even when close() reported an error, as closing the same
    // number again could hit a file opened since.
    m_fd = -1;
  }
  return !m_failed;
}

void IgnoreFileSizeSignal() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace tarnwick
