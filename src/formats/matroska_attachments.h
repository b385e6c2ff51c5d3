// Finds the attached files of a Matroska or WebM file that FFmpeg's demuxer
// is not to read: every one but pictures, and pictures past a small total.
// FFmpeg reads each attachment whole into memory while it opens the file,
// whatever its size; each one found here is shown to it as a Void element of
// the same length, which it skips without reading. Only element headers
// are read, never an attachment's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

class MatroskaAttachments {
 public:
  // Reads up to `size` bytes at `offset`: the number read, less at the end.
  using ReadAt = std::function<std::int64_t(std::int64_t offset, void* buffer, std::size_t size)>;

  // Bytes to show in place of the file's own at `offset`.
  struct Replacement {
    std::int64_t offset = 0;
    std::string bytes;
  };

  // The attached pictures kept, in all: enough for any cover.
  static constexpr std::uint64_t kKeptPictureBytes = 16 * 1024 * 1024;

  // The replacements that hide the attachments of the file `read` reads
  // (of `size` bytes); none when it is no Matroska file or holds none.
  static std::vector<Replacement> Hidden(const ReadAt& read, std::int64_t size);
};

}  // namespace tarnwick
