/*
 * Collects the tags of a WAV file from its ID3v2 chunk and its INFO list. ReadWavTag walks the
 * chunks once, reading the ID3v2 tag on the way but just noting where the first INFO list lies.
 * ReadInfoList runs after the walk, so ID3v2 values win whichever chunk comes first.
 */
#include "formats/riff_info_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "formats/id3v2_tag_reader.h"
#include "platform/text.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

// The bytes 10 01 00 00 (hex) give 0x110 = 272. Widening before the shift keeps a high top byte
// out of the sign bit of an int.
std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

bool SeekTo(std::FILE* file, std::uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The INFO sub-chunks between `begin` and `end` into `tags`.
void ReadInfoList(std::FILE* file, std::uint64_t begin, std::uint64_t end, TagSet& tags) {
  std::uint64_t pos = begin;
  while (pos + 8 <= end) {
    std::uint8_t h[8];
    if (!SeekTo(file, pos) || std::fread(h, 1, 8, file) != 8) return;
    const std::uint32_t size = Le32(h + 4);
    // Odd-sized data is followed by a pad byte: 5 bytes at `pos` 100 put the next sub-chunk at
    // 114. The sum is 64-bit, so a huge size cannot wrap it.
    const std::uint64_t next = pos + 8 + size + (size & 1);
    // A sub-chunk that overruns the list ends the reading; what was added before it stays.
    if (pos + 8 + size > end) return;
    const char* name = VorbisNameOfRiff(std::string(reinterpret_cast<const char*>(h), 4));
    // The cap is tested before the string is allocated, so a damaged size cannot ask for
    // gigabytes.
    if (name && size <= kFieldTextCap) {
      std::string text(size, '\0');
      if (std::fread(text.data(), 1, size, file) != size) return;
      text.resize(std::strlen(text.c_str()));  // up to the terminator
      while (!text.empty() && text.back() == ' ') text.pop_back();
      if (!tags.Has(name)) {
        // A lone byte E9 is not valid UTF-8, so it is taken as Latin-1 and becomes "é".
        const std::string utf8 = IsValidUtf8(text) ? text : Latin1ToUtf8(text);
        AddSplittingTotals(tags, name, utf8);
      }
    }
    pos = next;
  }
}

}  // namespace

std::optional<TagSet> ReadWavTag(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::uint64_t length = 0;
  if (fseeko(file, 0, SEEK_END) == 0) {
    const off_t end = ftello(file);
    if (end > 0) length = static_cast<std::uint64_t>(end);
  }
  std::uint8_t h[12];
  if (!SeekTo(file, 0) || std::fread(h, 1, 12, file) != 12 || std::memcmp(h, "RIFF", 4) != 0 ||
      std::memcmp(h + 8, "WAVE", 4) != 0) {
    std::fclose(file);
    return std::nullopt;
  }
  TagSet tags;
  bool id3Read = false;
  // The ID3v2 tag first, wherever its chunk lies; then INFO fills in.
  std::uint64_t infoBegin = 0, infoEnd = 0;
  std::uint64_t pos = 12;
  while (pos + 8 <= length) {
    std::uint8_t c[12];
    if (!SeekTo(file, pos) || std::fread(c, 1, 8, file) != 8) break;
    const std::uint32_t size = Le32(c + 4);
    const std::uint64_t body = pos + 8;
    // A chunk cut off by the end of the file is read as far as it goes; `pos` below still advances
    // by the stated size, which ends the walk.
    const std::uint64_t end = std::min<std::uint64_t>(body + size, length);
    if (std::memcmp(c, "LIST", 4) == 0 && end - body >= 4 && std::fread(c + 8, 1, 4, file) == 4 &&
        std::memcmp(c + 8, "INFO", 4) == 0 && infoEnd == 0) {
      infoBegin = body + 4;
      infoEnd = end;
    } else if ((std::memcmp(c, "id3 ", 4) == 0 || std::memcmp(c, "ID3 ", 4) == 0) && !id3Read) {
      // If this chunk yields no tag, id3Read stays false and a later one is tried.
      if (std::optional<TagSet> id3 = ReadId3v2Tag(file, body, end - body)) {
        tags = std::move(*id3);
        id3Read = true;
      }
    }
    pos = body + size + (size & 1);
  }
  // Zero means no list was found: a real end is at least 24, past the file header, the chunk
  // header and "INFO".
  if (infoEnd != 0) ReadInfoList(file, infoBegin, infoEnd, tags);
  std::fclose(file);
  if (tags.Empty()) return std::nullopt;
  return tags;
}

}  // namespace tarnwick
