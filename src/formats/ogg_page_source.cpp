#include "formats/ogg_page_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarnwick {
namespace {

// Bytes read at a time; a page is at most 65307 bytes.
constexpr long kChunk = 64 * 1024;
// A page header with the longest segment table.
constexpr std::int64_t kLongestHeader = 27 + 255;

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

std::optional<bool> OggPageSource::BeginsAgainFrom(std::int64_t offset) const {
  if (m_fd < 0 || m_size < 0) return std::nullopt;
  std::vector<unsigned char> buffer(kChunk);
  std::int64_t bufferStart = 0, bufferEnd = 0;  // the file bytes in `buffer`
  while (offset < m_size) {
    // The header whole in the buffer, refilled from it where it is not.
    const std::int64_t want = std::min(kLongestHeader, m_size - offset);
    if (offset < bufferStart || offset + want > bufferEnd) {
      ssize_t got;
      do {
        got = ::pread(m_fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return std::nullopt;
      bufferStart = offset;
      bufferEnd = offset + got;
      if (offset + want > bufferEnd) return std::nullopt;
    }
    const unsigned char* header = buffer.data() + (offset - bufferStart);
    if (want < 27 || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) return std::nullopt;
    if (header[5] & 0x02) return true;
    const int segments = header[26];
    if (want < 27 + segments) return std::nullopt;
    std::int64_t body = 0;
    for (int i = 0; i < segments; ++i) body += header[27 + i];
    offset += 27 + segments + body;
  }
  return offset == m_size ? std::optional<bool>(false) : std::nullopt;
}

}  // namespace tarnwick
