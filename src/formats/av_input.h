// The only way bytes reach FFmpeg's demuxers: an I/O context of our own over
// one opened file or over bytes in memory. No URL is ever handed to FFmpeg,
// so none of its protocols (network, pipes, playlists of other files) runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"

struct AVIOContext;

namespace tarnwick {

class AvInput {
 public:
  AvInput() = default;
  ~AvInput();
  AvInput(const AvInput&) = delete;
  AvInput& operator=(const AvInput&) = delete;

  // Opens the regular file at `path` for reading.
  Status OpenFile(const std::string& path);
  // Reads `size` bytes at `data`, which must stay valid while open.
  Status OpenMemory(const std::uint8_t* data, std::size_t size);
  // Releases the context and the file. Safe when not open.
  void Close();

  // Reads up to `size` bytes at `offset` as the file holds them, without
  // moving the demuxer's place: the number read (less at the end), or -1.
  std::int64_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) const;
  // Every later read shows `bytes` in place of the file's at `offset`.
  void Replace(std::int64_t offset, std::string bytes);
  // A demuxer may read `bytes` more (skipped bytes are not read); a read
  // past them fails, and OverLimit() says so. -1: no limit.
  void LimitReads(std::int64_t bytes);
  bool OverLimit() const { return m_overLimit; }
  // The bytes demuxers have read in all (skipped bytes are not read).
  std::int64_t BytesRead() const { return m_bytesRead; }

  // The context to hand a demuxer; null while not open.
  AVIOContext* Context() const { return m_io; }
  std::int64_t Size() const { return m_size; }
  // Whether a demuxer has asked for bytes past the end (since its last
  // seek): an error then means the file was cut short.
  bool AtEnd() const;
  // The system's error of a read that failed (0 when none did): an error
  // of the demuxer then means the file could not be read.
  int ReadErrno() const { return m_errno; }

 private:
  Status MakeContext();
  static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  int m_fd = -1;
  const std::uint8_t* m_data = nullptr;  // memory input
  std::int64_t m_size = 0;
  std::int64_t m_position = 0;
  int m_errno = 0;
  struct Replacement {
    std::int64_t offset;
    std::string bytes;
  };
  std::vector<Replacement> m_replacements;
  std::int64_t m_readsLeft = -1;  // -1: no limit
  bool m_overLimit = false;
  std::int64_t m_bytesRead = 0;
  AVIOContext* m_io = nullptr;
};

}  // namespace tarnwick
