/*
 * Feeds FFmpeg's I/O callbacks from a file descriptor or from memory the caller keeps alive.
 * Opening records the source and its size, then builds a context that carries this object's
 * address, so the object must outlive any demuxer using it. ReadPacket fetches bytes at m_position
 * through ReadAt, lays the replacements over them and counts them against the limit, while Seek
 * only moves m_position. Opening starts with Close, which drops replacements and limits, so these
 * are set after opening.
 */
#include "formats/av_input.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarnwick {
namespace {

// The context's buffer: large enough that a demuxer's small reads cost few
// calls, small enough to be nothing per row.
constexpr int kBufferBytes = 64 * 1024;

}  // namespace

AvInput::~AvInput() { Close(); }

void AvInput::Close() {
  // avio_context_free releases the context but not its buffer, so the buffer is freed first, while
  // m_io can still reach it.
  if (m_io) {
    av_freep(&m_io->buffer);  // the demuxer may have replaced the first one
    avio_context_free(&m_io);
  }
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  m_data = nullptr;
  m_size = m_position = 0;
  m_errno = 0;
  m_replacements.clear();
  m_readsLeft = -1;
  m_overLimit = false;
  m_bytesRead = 0;
}

void AvInput::Replace(std::int64_t offset, std::string bytes) {
  m_replacements.push_back({offset, std::move(bytes)});
}

void AvInput::LimitReads(std::int64_t bytes) {
  m_readsLeft = bytes;
  m_overLimit = false;
}

bool AvInput::AtEnd() const { return m_io && m_io->eof_reached; }

Status AvInput::OpenFile(const std::string& path) {
  Close();
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, so fstat below gets the
  // chance to turn it down.
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_fd < 0) return Status::Fail(Status::Code::CannotOpen, std::strerror(errno));
  struct stat st {};
  if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return Status::Fail(Status::Code::CannotOpen, "not a regular file");
  }
  m_size = st.st_size;
  return MakeContext();
}

Status AvInput::OpenMemory(const std::uint8_t* data, std::size_t size) {
  Close();
  m_data = data;
  m_size = static_cast<std::int64_t>(size);
  return MakeContext();
}

Status AvInput::MakeContext() {
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
  // When the buffer cannot be had, m_io is still null from Close, so the one test below catches
  // both failures; av_free accepts null.
  if (buffer) m_io = avio_alloc_context(buffer, kBufferBytes, 0, this, ReadPacket, nullptr, Seek);
  if (!m_io) {
    av_free(buffer);
    Close();
    return Status::Fail(Status::Code::CannotOpen, "out of memory");
  }
  return Status::Ok();
}

int AvInput::ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto& self = *static_cast<AvInput*>(opaque);
  if (size <= 0) return 0;
  if (self.m_readsLeft == 0) {
    self.m_overLimit = true;
    return AVERROR(EFBIG);
  }
  // Cutting the request to what is left keeps m_readsLeft from falling below zero, where it would
  // mean no limit. With 10 left, a request for 64 becomes 10.
  if (self.m_readsLeft > 0) size = static_cast<int>(std::min<std::int64_t>(size, self.m_readsLeft));
  if (self.m_position >= self.m_size) return AVERROR_EOF;
  const std::int64_t got = self.ReadAt(self.m_position, buffer, static_cast<std::size_t>(size));
  if (got < 0) {
    self.m_errno = errno;
    return AVERROR(errno);
  }
  if (got == 0) return AVERROR_EOF;
  // Copies the part of each replacement that overlaps this read. A read of 64 bytes at 50 with 10
  // replaced at 100 gives from 100 and to 110, so 10 bytes land at buffer + 50. Where two overlap,
  // the one added later wins.
  for (const Replacement& r : self.m_replacements) {
    const std::int64_t from = std::max(r.offset, self.m_position);
    const std::int64_t to =
        std::min(r.offset + static_cast<std::int64_t>(r.bytes.size()), self.m_position + got);
    if (from < to) {
      std::memcpy(buffer + (from - self.m_position), r.bytes.data() + (from - r.offset),
                  static_cast<std::size_t>(to - from));
    }
  }
  self.m_position += got;
  self.m_bytesRead += got;
  if (self.m_readsLeft > 0) self.m_readsLeft -= got;
  return static_cast<int>(got);
}

std::int64_t AvInput::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const {
  if (offset < 0 || offset >= m_size) return offset < 0 ? -1 : 0;
  size = static_cast<std::size_t>(std::min<std::int64_t>(m_size - offset, static_cast<std::int64_t>(size)));
  if (m_data) {
    std::memcpy(buffer, m_data + offset, size);
    return static_cast<std::int64_t>(size);
  }
  std::size_t done = 0;
  // pread leaves the descriptor's own offset alone and may return less than asked, so the loop
  // goes on until the request is filled. An interrupted call is repeated, and a file that has
  // shrunk since opening ends the loop with what was read.
  while (done < size) {
    const ssize_t n = ::pread(m_fd, static_cast<std::uint8_t*>(buffer) + done, size - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<std::int64_t>(done);
}

std::int64_t AvInput::Seek(void* opaque, std::int64_t offset, int whence) {
  auto& self = *static_cast<AvInput*>(opaque);
  whence &= ~AVSEEK_FORCE;
  std::int64_t base = 0, to = 0;
  switch (whence) {
    case AVSEEK_SIZE:
      return self.m_size;
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = self.m_position;
      break;
    case SEEK_END:
      base = self.m_size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  // A place past the end is accepted, and the next read there reports the end; only overflow and
  // negative places are refused, leaving m_position as it was.
  if (__builtin_add_overflow(base, offset, &to) || to < 0) return AVERROR(EINVAL);
  self.m_position = to;
  return to;
}

}  // namespace tarnwick
