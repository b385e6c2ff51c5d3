// A target file opened for writing, where every write is checked. A short
// write, an error or a file-size limit (EFBIG) makes the file "failed": later
// writes do nothing and Close() reports false, so a writer never counts a
// truncated file as complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or truncates `path` for writing, and for reading back where the
  // file's permissions allow it. False when it cannot be opened.
  bool Open(const std::string& path);
  bool IsOpen() const { return m_fd >= 0; }

  // Writes all `size` bytes at the current position, or fails.
  bool Write(const void* data, std::size_t size);
  // Moves the write position to `offset` from the start.
  bool Seek(std::uint64_t offset);
  // Writes all `size` bytes at `offset` without moving the write position,
  // or fails.
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Reads exactly `size` bytes at `offset` without moving the write
  // position. False (and the file failed) on an error, a short read, or a
  // file that could only be opened for writing.
  bool ReadAt(std::uint64_t offset, void* data, std::size_t size);
  // Cuts or extends the file to `size` bytes.
  bool Truncate(std::uint64_t size);
  // The file's length now, or -1 on failure.
  std::int64_t Length();

  // True once any operation has failed.
  bool Failed() const { return m_failed; }

  // Closes the file. False when any write failed or the close itself failed.
  // Closing a closed file returns the last result and does nothing.
  bool Close();

 private:
  int m_fd = -1;
  bool m_failed = false;
};

// Ignores SIGXFSZ so that exceeding a file-size limit makes write() fail with
// EFBIG instead of killing the process. Front ends call it once at start.
void IgnoreFileSizeSignal();

}  // namespace tarnwick
