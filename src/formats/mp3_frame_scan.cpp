#include "formats/mp3_frame_scan.h"

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/mp3_frame_header.h"

namespace tarnwick {
namespace {

// Reads the file through one buffer, refilled where a request falls outside.
class ByteWindow {
 public:
  ByteWindow(std::FILE* file, std::uint64_t end) : m_file(file), m_end(end), m_buffer(1 << 16) {}

  // `n` bytes at `at`, or null when the file holds fewer there (before the end).
  const std::uint8_t* Get(std::uint64_t at, std::size_t n) {
    if (at + n > m_end) return nullptr;
    if (at < m_base || at + n > m_base + m_have) {
      if (at > static_cast<std::uint64_t>(LLONG_MAX) ||
          ::fseeko(m_file, static_cast<off_t>(at), SEEK_SET) != 0) {
        m_have = 0;
        return nullptr;
      }
      m_base = at;
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>(m_buffer.size(), m_end - at));
      m_have = std::fread(m_buffer.data(), 1, want, m_file);
      if (n > m_have) return nullptr;
    }
    return m_buffer.data() + (at - m_base);
  }

 private:
  std::FILE* m_file;
  std::uint64_t m_end;
  std::vector<std::uint8_t> m_buffer;
  std::uint64_t m_base = 0;
  std::size_t m_have = 0;
};

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Where the frames end: before an ID3v1 record and an APE tag (footer, and
// header when it has one) in front of it.
std::uint64_t AudioEnd(ByteWindow& window, std::uint64_t first, std::uint64_t end) {
  if (end - first >= 128) {
    const std::uint8_t* tag = window.Get(end - 128, 3);
    if (tag && std::memcmp(tag, "TAG", 3) == 0) end -= 128;
  }
  if (end - first >= 32) {
    const std::uint8_t* ape = window.Get(end - 32, 32);
    if (ape && std::memcmp(ape, "APETAGEX", 8) == 0) {
      const std::uint64_t size = Le32(ape + 12) + ((Le32(ape + 20) & 0x80000000u) ? 32u : 0u);
      if (size <= end - first) end -= size;
    }
  }
  return end;
}

// A frame of another stream at `at` whose next frame (or the end) follows
// it, or, once frames were counted, a Xing/Info frame of this one.
bool StartsOtherStream(ByteWindow& window, std::uint64_t at, std::uint64_t end,
                       const std::uint8_t firstHeader[4], bool counted) {
  const std::uint8_t* b = window.Get(at, 4);
  const std::optional<Mp3FrameHeader> header = b ? ParseFrameHeader(b) : std::nullopt;
  if (!header || header->bytes < 4 || at + header->bytes > end) return false;
  if (SameStream(b, firstHeader)) {
    if (!counted) return false;
    const std::uint8_t* frame = window.Get(at, header->bytes);
    return frame && ParseInfoFrame(frame, header->bytes).has_value();
  }
  std::uint8_t own[4];
  std::memcpy(own, b, 4);
  if (at + header->bytes + 4 > end) return false;
  const std::uint8_t* next = window.Get(at + header->bytes, 4);
  return next && IsFrameHeader(next) && SameStream(next, own);
}

}  // namespace

int Mp3FrameCount::AverageKbps() const {
  if (frames == 0 || samplesPerFrame <= 0) return 0;
  const double seconds = static_cast<double>(frames) * samplesPerFrame / sampleRate;
  return static_cast<int>(std::lround(static_cast<double>(bytes) * 8 / seconds / 1000));
}

std::optional<Mp3FrameCount> CountMp3Frames(std::FILE* file, std::uint64_t first,
                                            std::uint64_t end, const std::uint8_t firstHeader[4],
                                            std::uint64_t limit) {
  if (!file || first > end) return std::nullopt;
  ByteWindow window(file, end);
  end = AudioEnd(window, first, end);
  if (end - first > limit) return std::nullopt;

  Mp3FrameCount count;
  int bitRate = -1;
  bool synced = true;
  for (std::uint64_t at = first; at + 4 <= end;) {
    const std::uint8_t* b = window.Get(at, 4);
    if (!b) return std::nullopt;
    if (StartsOtherStream(window, at, end, firstHeader, count.frames > 0)) {
      count.nextStreamAt = at;
      break;
    }
    std::optional<Mp3FrameHeader> header;
    if (SameStream(b, firstHeader)) header = ParseFrameHeader(b);
    bool whole = header && header->bytes >= 4 && at + header->bytes <= end;
    // Past junk, a header counts only when the next frame (or the end) follows it.
    if (whole && !synced && at + header->bytes + 4 <= end) {
      const std::uint8_t* next = window.Get(at + header->bytes, 4);
      whole = next && IsFrameHeader(next) && SameStream(next, firstHeader);
    }
    if (!whole) {
      synced = false;
      ++at;
      continue;
    }
    synced = true;
    ++count.frames;
    count.bytes += header->bytes;
    count.samplesPerFrame = header->samples;
    count.sampleRate = header->sampleRate;
    if (bitRate >= 0 && header->bitRateKbps != bitRate) count.oneBitRate = false;
    bitRate = header->bitRateKbps;
    at += header->bytes;
  }
  return count;
}

}  // namespace tarnwick
