// The pages of an Ogg file, read in order through libogg's sync layer: each
// page whole with its checksum verified; bytes that form no page are passed
// over. Works on any readable file, pipes included; seeking needs a regular
// file.
#pragma once

#include <ogg/ogg.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

class OggPageSource {
 public:
  OggPageSource();
  ~OggPageSource();
  OggPageSource(const OggPageSource&) = delete;
  OggPageSource& operator=(const OggPageSource&) = delete;

  // Opens `path` for reading; false with errno's value in `error`.
  bool Open(const std::string& path, int& error);
  void Close();

  // The next page; it stays valid until the next call. False at the end of
  // the file or when a read fails (ReadError then tells errno's value), and
  // with `within` at 0 or above, when no page begins by that file offset.
  bool Next(ogg_page& page, std::int64_t within = -1);

  int ReadError() const { return m_readError; }
  // The file offset of the first byte not yet taken into a page or passed
  // over.
  std::int64_t Offset() const { return m_consumed; }

  // The size of a regular file; -1 for anything that cannot seek.
  std::int64_t Size() const { return m_size; }
  // Goes on reading at `offset` (a regular file only).
  bool Seek(std::int64_t offset);

  // The serial number and granule position of the last page that has one,
  // found by reading back from the end; reading then goes on at the end.
  struct LastGranule {
    int serial = 0;
    std::int64_t granule = 0;
  };
  std::optional<LastGranule> FindLastGranule();

  // Whether a beginning-of-stream page (a further link) lies at or past
  // `offset`, a page boundary: read from page header to page header without
  // the bodies or their checksums. Nothing when bytes that form no page
  // header get in the way (a damaged file: its pages are to be read whole).
  std::optional<bool> BeginsAgainFrom(std::int64_t offset) const;

 private:
  int m_fd = -1;
  std::int64_t m_size = -1;
  std::int64_t m_consumed = 0;  // file offset of the sync layer's next byte
  int m_readError = 0;
  ogg_sync_state m_sync;
};

}  // namespace tarnwick
