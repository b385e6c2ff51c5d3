#include "formats/ogg_page_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tarnwick {
namespace {

// Bytes read at a time; a page is at most 65307 bytes.
constexpr long kChunk = 64 * 1024;

}  // namespace

OggPageSource::OggPageSource() { ogg_sync_init(&m_sync); }

OggPageSource::~OggPageSource() {
  Close();
  ogg_sync_clear(&m_sync);
}

bool OggPageSource::Open(const std::string& path, int& error) {
  Close();
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode)) m_size = info.st_size;
  return true;
}

void OggPageSource::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_size = -1;
  m_consumed = 0;
  m_readError = 0;
  ogg_sync_reset(&m_sync);
}

bool OggPageSource::Next(ogg_page& page, std::int64_t within) {
  if (m_fd < 0) return false;
  for (;;) {
    const long result = ogg_sync_pageseek(&m_sync, &page);
    if (result > 0) {
      m_consumed += result;
      return true;
    }
    if (result < 0) {  // bytes that form no page
      m_consumed -= result;
      continue;
    }
    if (within >= 0 && m_consumed > within) return false;
    char* buffer = ogg_sync_buffer(&m_sync, kChunk);
    if (!buffer) return false;
    ssize_t got;
    do {
      got = ::read(m_fd, buffer, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      if (got < 0) m_readError = errno;
      return false;
    }
    ogg_sync_wrote(&m_sync, static_cast<long>(got));
  }
}

bool OggPageSource::Seek(std::int64_t offset) {
  if (m_fd < 0 || m_size < 0 || ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return false;
  ogg_sync_reset(&m_sync);
  m_consumed = offset;
  return true;
}

std::optional<OggPageSource::LastGranule> OggPageSource::FindLastGranule() {
  if (m_size < 0) return std::nullopt;
  // Windows of growing reach back from the end, each read to the end of the
  // file; a page cut by a window's start is found whole by the next one.
  for (std::int64_t reach = kChunk;; reach *= 2) {
    const std::int64_t from = reach < m_size ? m_size - reach : 0;
    if (!Seek(from)) return std::nullopt;
    std::optional<LastGranule> last;
    ogg_page page;
    while (Next(page)) {
      if (ogg_page_granulepos(&page) != -1)
        last = LastGranule{ogg_page_serialno(&page), ogg_page_granulepos(&page)};
    }
    if (last || from == 0) return last;
  }
}

}  // namespace tarnwick
