/*
 * Records a regular file's size at construction and later compares it with the size seen through
 * the same descriptor.
 */
#include "engine/source_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

SourceWatch::SourceWatch(const std::string& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode)) m_size = st.st_size;
}

SourceWatch::~SourceWatch() {
  if (m_fd >= 0) ::close(m_fd);
}

bool SourceWatch::Shrank() const {
  struct stat st {};
  // m_size stays -1 when opening failed, so fstat is not reached without a descriptor.
  return m_size >= 0 && ::fstat(m_fd, &st) == 0 && st.st_size < m_size;
}

}  // namespace tarnwick
