#include "formats/av_container_facts.h"

#include <cstring>
#include <string>

#include "formats/av_input.h"

namespace tarnwick {
namespace {

// Most bytes of one box read whole (an stts or elst table).
constexpr std::int64_t kMaxTableBytes = 64 * 1024 * 1024;

std::uint32_t Be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint64_t Be64(const std::uint8_t* p) { return std::uint64_t{Be32(p)} << 32 | Be32(p + 4); }

// The bytes [offset, offset + size) of the input; empty when short.
std::string Bytes(const AvInput& input, std::int64_t offset, std::int64_t size) {
  if (size < 0 || size > kMaxTableBytes) return {};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (input.ReadAt(offset, bytes.data(), bytes.size()) != size) return {};
  return bytes;
}

struct Box {
  char type[4] = {};
  std::int64_t body = 0, end = 0;  // the box's contents
};

// The boxes in [from, to), in order; stops at the first that does not fit.
std::vector<Box> Children(const AvInput& input, std::int64_t from, std::int64_t to) {
  std::vector<Box> boxes;
  while (to - from >= 8) {
    std::uint8_t head[16];
    if (input.ReadAt(from, head, 8) != 8) break;
    Box box;
    std::memcpy(box.type, head + 4, 4);
    std::uint64_t size = Be32(head);
    box.body = from + 8;
    if (size == 1) {
      if (input.ReadAt(from + 8, head + 8, 8) != 8) break;
      size = Be64(head + 8);
      box.body += 8;
    } else if (size == 0) {
      size = static_cast<std::uint64_t>(to - from);
    }
    if (size < static_cast<std::uint64_t>(box.body - from) ||
        size > static_cast<std::uint64_t>(to - from))
      break;
    box.end = from + static_cast<std::int64_t>(size);
    boxes.push_back(box);
    from = box.end;
  }
  return boxes;
}

const Box* Find(const std::vector<Box>& boxes, const char* type) {
  for (const Box& b : boxes)
    if (std::memcmp(b.type, type, 4) == 0) return &b;
  return nullptr;
}

// The contents of a full box (version and flags first) of `type` among
// `boxes`, whole.
std::string FullBox(const AvInput& input, const std::vector<Box>& boxes, const char* type) {
  const Box* box = Find(boxes, type);
  if (!box || box->end - box->body < 4) return {};
  return Bytes(input, box->body, box->end - box->body);
}

const std::uint8_t* U8(const std::string& s) {
  return reinterpret_cast<const std::uint8_t*>(s.data());
}

// The time scale of an mvhd or mdhd box's contents (after their creation
// and modification times, 32 or 64 bits by version).
std::uint32_t TimeScale(const std::string& header) {
  const std::size_t at = header.empty() ? 0 : (header[0] == 1 ? 20 : 12);
  return at > 0 && header.size() >= at + 4 ? Be32(U8(header) + at) : 0;
}

std::uint64_t TableDuration(const std::string& stts) {
  if (stts.size() < 8) return 0;
  const std::uint32_t entries = Be32(U8(stts) + 4);
  if (stts.size() < 8 + std::uint64_t{entries} * 8) return 0;
  std::uint64_t total = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint64_t run =
        std::uint64_t{Be32(U8(stts) + 8 + i * 8)} * Be32(U8(stts) + 12 + i * 8);
    if (__builtin_add_overflow(total, run, &total)) return 0;
  }
  return total;
}

std::vector<Mp4TrackTiming::Edit> Edits(const std::string& elst) {
  std::vector<Mp4TrackTiming::Edit> edits;
  if (elst.size() < 8) return edits;
  const bool wide = elst[0] == 1;
  const std::size_t step = wide ? 20 : 12;
  const std::uint32_t entries = Be32(U8(elst) + 4);
  if (elst.size() < 8 + std::uint64_t{entries} * step) return edits;
  for (std::uint32_t i = 0; i < entries; ++i) {
    const std::uint8_t* e = U8(elst) + 8 + i * step;
    Mp4TrackTiming::Edit edit;
    edit.segment = wide ? Be64(e) : Be32(e);
    edit.mediaTime =
        wide ? static_cast<std::int64_t>(Be64(e + 8)) : static_cast<std::int32_t>(Be32(e + 4));
    edits.push_back(edit);
  }
  return edits;
}

// A varint of Musepack SV8: 7 bits a byte, the high bit set on all but the last.
bool MpcVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < 9 && p < end; ++i) {
    const std::uint8_t b = *p++;
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// An EBML element number at p: its length in bytes by the first byte's
// leading zeros; `value` without the length marker; `unknown` when every
// value bit is set.
bool EbmlNumber(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value,
                bool& unknown) {
  if (p >= end || *p == 0) return false;
  int length = 1;
  while (!(*p & (0x80 >> (length - 1)))) ++length;
  if (end - p < length) return false;
  value = *p & (0xFFu >> length);
  bool ones = value == (0xFFu >> length);
  for (int i = 1; i < length; ++i) {
    value = value << 8 | p[i];
    ones = ones && p[i] == 0xFF;
  }
  unknown = ones;
  p += length;
  return true;
}

}  // namespace

std::optional<std::uint64_t> Mp4TrackTiming::ExactLength(int rate) const {
  if (rate <= 0 || mediaScale != static_cast<std::uint32_t>(rate) || tableDuration == 0)
    return std::nullopt;
  if (edits.empty()) return tableDuration;
  if (edits.size() != 1 || edits[0].mediaTime < 0 || movieScale == 0) return std::nullopt;
  const std::uint64_t start = static_cast<std::uint64_t>(edits[0].mediaTime);
  if (start >= tableDuration) return std::nullopt;
  const std::uint64_t rest = tableDuration - start;
  if (edits[0].segment > (UINT64_MAX - movieScale) / mediaScale) return rest;  // claims more
  const std::uint64_t edit = (edits[0].segment * mediaScale + movieScale / 2) / movieScale;
  const std::uint64_t tick = (mediaScale + movieScale - 1) / movieScale;
  if (edit + tick < rest) return std::nullopt;  // the edit ends the audio early
  return rest;
}

std::optional<Mp4TrackTiming> ReadMp4TrackTiming(const AvInput& input, std::uint32_t trackId) {
  const Box* moov = nullptr;
  const std::vector<Box> top = Children(input, 0, input.Size());
  if (!(moov = Find(top, "moov"))) return std::nullopt;
  const std::vector<Box> movie = Children(input, moov->body, moov->end);
  Mp4TrackTiming timing;
  timing.movieScale = TimeScale(FullBox(input, movie, "mvhd"));
  for (const Box& trak : movie) {
    if (std::memcmp(trak.type, "trak", 4) != 0) continue;
    const std::vector<Box> track = Children(input, trak.body, trak.end);
    const std::string tkhd = FullBox(input, track, "tkhd");
    const std::size_t idAt = !tkhd.empty() && tkhd[0] == 1 ? 20 : 12;
    if (tkhd.size() < idAt + 4 || Be32(U8(tkhd) + idAt) != trackId) continue;
    if (const Box* edts = Find(track, "edts"))
      timing.edits = Edits(FullBox(input, Children(input, edts->body, edts->end), "elst"));
    const Box* mdia = Find(track, "mdia");
    if (!mdia) return std::nullopt;
    const std::vector<Box> media = Children(input, mdia->body, mdia->end);
    timing.mediaScale = TimeScale(FullBox(input, media, "mdhd"));
    const Box* minf = Find(media, "minf");
    const std::vector<Box> info =
        minf ? Children(input, minf->body, minf->end) : std::vector<Box>();
    const Box* stbl = Find(info, "stbl");
    if (!stbl) return std::nullopt;
    timing.tableDuration =
        TableDuration(FullBox(input, Children(input, stbl->body, stbl->end), "stts"));
    return timing;
  }
  return std::nullopt;
}

std::optional<Mpc8Length> ReadMpc8Length(const AvInput& input) {
  // "MPCK", then packets of a two-letter key and a size counting both; the
  // stream header "SH" holds a CRC, the version, the sample count and the
  // beginning silence.
  std::uint8_t head[64] = {};
  const std::int64_t got = input.ReadAt(0, head, sizeof head);
  const std::uint8_t* const end = head + (got > 0 ? got : 0);
  if (got < 4 || std::memcmp(head, "MPCK", 4) != 0) return std::nullopt;
  const std::uint8_t* p = head + 4;
  while (end - p >= 2) {
    const bool header = p[0] == 'S' && p[1] == 'H';
    const std::uint8_t* const key = p;
    p += 2;
    std::uint64_t size = 0;
    if (!MpcVarint(p, end, size) || size < static_cast<std::uint64_t>(p - key) ||
        size > static_cast<std::uint64_t>(end - key))
      return std::nullopt;
    if (!header) {
      p = key + size;
      continue;
    }
    p += 5;  // CRC and version
    Mpc8Length length;
    if (p >= end || !MpcVarint(p, end, length.samples) || !MpcVarint(p, end, length.beginSilence) ||
        length.beginSilence > length.samples)
      return std::nullopt;
    return length;
  }
  return std::nullopt;
}

std::optional<std::int64_t> ReadMatroskaSegmentEnd(const AvInput& input) {
  std::uint8_t head[256] = {};
  const std::int64_t got = input.ReadAt(0, head, sizeof head);
  const std::uint8_t* const end = head + (got > 0 ? got : 0);
  static const std::uint8_t kEbml[] = {0x1A, 0x45, 0xDF, 0xA3};
  static const std::uint8_t kSegment[] = {0x18, 0x53, 0x80, 0x67};
  if (got < 4 || std::memcmp(head, kEbml, 4) != 0) return std::nullopt;
  const std::uint8_t* p = head + 4;
  std::uint64_t size = 0;
  bool unknown = false;
  if (!EbmlNumber(p, end, size, unknown) || unknown || size > static_cast<std::uint64_t>(end - p))
    return std::nullopt;
  p += size;
  if (end - p < 4 || std::memcmp(p, kSegment, 4) != 0) return std::nullopt;
  p += 4;
  if (!EbmlNumber(p, end, size, unknown) || unknown || size > (std::uint64_t{1} << 62))
    return std::nullopt;
  return static_cast<std::int64_t>(p - head) + static_cast<std::int64_t>(size);
}

bool IsHybridWavPack(const AvInput& input) {
  // "wvpk", its size, version, track and index, the total samples, the
  // block's index and samples, then the flags; bit 3 marks a hybrid block.
  std::uint8_t head[28] = {};
  if (input.ReadAt(0, head, sizeof head) != static_cast<std::int64_t>(sizeof head) ||
      std::memcmp(head, "wvpk", 4) != 0)
    return false;
  const std::uint32_t flags = std::uint32_t{head[24]} | std::uint32_t{head[25]} << 8 |
                              std::uint32_t{head[26]} << 16 | std::uint32_t{head[27]} << 24;
  return (flags & 0x8) != 0;
}

}  // namespace tarnwick
