#include "formats/wav_writer.h"

#include <algorithm>
#include <cstring>

#include "formats/channel_layout.h"
#include "formats/sample_convert.h"
#include "formats/wave_format.h"

namespace tarnwick {
namespace {

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFFu);
  Put16(p + 2, v >> 16);
}

void Put64(std::uint8_t* p, std::uint64_t v) {
  Put32(p, static_cast<std::uint32_t>(v));
  Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// Bytes moved at a time when the audio has to move at close.
constexpr std::size_t kMoveChunk = std::size_t{1} << 20;

// A chunk identifier and its size; returns where the body starts.
std::uint8_t* PutChunkHeader(std::uint8_t* p, const char* id, std::uint32_t size) {
  std::memcpy(p, id, 4);
  Put32(p + 4, size);
  return p + 8;
}

// The "ds64" chunk of an RF64 file: three 64-bit sizes and an empty table
// of other large chunks. A file expected to turn RF64 holds its room as a
// "JUNK" chunk while it is written.
constexpr std::uint32_t kDs64Body = 28;
// The plain PCM record, the float record with its empty extension, and the
// extensible record.
constexpr std::uint32_t kPcmRecord = 16, kFloatRecord = 18, kExtensibleRecord = 40;
constexpr std::uint32_t kFactBody = 4;
// "RIFF", the size, "WAVE".
constexpr std::uint32_t kRiffHead = 12;
constexpr std::size_t kMostHeaderBytes =
    kRiffHead + 8 + kDs64Body + 8 + kExtensibleRecord + 8 + kFactBody + 8;

// How the "fmt " chunk describes a format.
struct Record {
  std::uint16_t tag;       // of the samples: PCM or IEEE float
  bool extensible;         // the extensible record, with `tag` as its sub-format
  bool fact;               // a "fact" chunk follows (every float file)
  std::uint32_t bytes;     // of the chunk's body
};

Record RecordOf(const CWavWriter::Format& f) {
  const bool floats = f.bitsPerSample == 32;
  const bool extensible = f.channels > 2 || (!floats && f.bitsPerSample > 16);
  const std::uint32_t bytes = extensible ? kExtensibleRecord : floats ? kFloatRecord : kPcmRecord;
  return {floats ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, extensible, floats, bytes};
}

std::uint32_t BlockAlignOf(const CWavWriter::Format& f) {
  return static_cast<std::uint32_t>(f.channels) * static_cast<std::uint32_t>(f.bitsPerSample / 8);
}

// Bytes before the audio: with the "ds64" chunk (or its room) or without.
std::uint32_t HeaderBytes(const CWavWriter::Format& f, bool rf64) {
  const Record r = RecordOf(f);
  return kRiffHead + (rf64 ? 8 + kDs64Body : 0) + 8 + r.bytes + (r.fact ? 8 + kFactBody : 0) + 8;
}

// The data chunk's bytes with its pad byte.
std::uint64_t Padded(std::uint64_t dataBytes) { return dataBytes + (dataBytes & 1); }

// What comes between "WAVE" and "fmt ".
enum class Lead { kNone, kRoom, kDs64 };

// Writes the header of a file of `f` holding `dataBytes` of audio into `out`
// (room for kMostHeaderBytes); returns its size.
std::size_t PutHeader(std::uint8_t* out, const CWavWriter::Format& f, Lead lead,
                      std::uint64_t dataBytes) {
  const Record r = RecordOf(f);
  const std::uint32_t headerBytes = HeaderBytes(f, lead != Lead::kNone);
  const std::uint64_t fileBytes = headerBytes + Padded(dataBytes);
  const std::uint32_t blockAlign = BlockAlignOf(f);
  const std::uint64_t frames = dataBytes / blockAlign;
  const bool rf64 = lead == Lead::kDs64;
  std::memset(out, 0, kMostHeaderBytes);
  std::uint8_t* p = PutChunkHeader(out, rf64 ? "RF64" : "RIFF",
                                   rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(fileBytes - 8));
  std::memcpy(p, "WAVE", 4);
  p += 4;
  if (lead == Lead::kRoom) {
    p = PutChunkHeader(p, "JUNK", kDs64Body) + kDs64Body;
  } else if (rf64) {
    p = PutChunkHeader(p, "ds64", kDs64Body);
    Put64(p, fileBytes - 8);  // RIFF size
    Put64(p + 8, dataBytes);  // data size
    Put64(p + 16, frames);    // sample count
    Put32(p + 24, 0);         // no table of other large chunks
    p += kDs64Body;
  }
  p = PutChunkHeader(p, "fmt ", r.bytes);
  const auto channels = static_cast<std::uint32_t>(f.channels);
  const auto bits = static_cast<std::uint32_t>(f.bitsPerSample);
  const auto rate = static_cast<std::uint32_t>(f.sampleRate);
  Put16(p, r.extensible ? std::uint16_t{WAVE_FORMAT_EXTENSIBLE} : r.tag);
  Put16(p + 2, channels);
  Put32(p + 4, rate);
  Put32(p + 8, static_cast<std::uint32_t>(std::uint64_t{rate} * blockAlign));
  Put16(p + 12, blockAlign);
  Put16(p + 14, bits);
  if (r.extensible) {
    // Every bit valid, the positions, then the sub-format GUID: the tag
    // followed by the tail shared by every sub-format a tag names.
    static constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Put16(p + 16, kExtensibleRecord - kPcmRecord - 2);
    Put16(p + 18, bits);
    Put32(p + 20, f.channelMask ? *f.channelMask : WaveChannelMask(WaveLayout(f.channels, 0)));
    Put16(p + 24, r.tag);
    std::memcpy(p + 26, kGuidTail, sizeof kGuidTail);
  }
  // The float record's extension is empty: its size field stays 0.
  p += r.bytes;
  if (r.fact) {
    p = PutChunkHeader(p, "fact", kFactBody);
    Put32(p, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(frames));
    p += kFactBody;
  }
  p = PutChunkHeader(p, "data", rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes));
  return static_cast<std::size_t>(p - out);
}

// Interleaves `channels` planes of `n` samples into `out`, `size` bytes a
// sample, each written by `put`; the common counts have loops of their own,
// as this runs for every sample.
template <typename Sample, typename Put>
void Interleave(std::uint8_t* out, const Sample* const* planes, std::uint32_t n, int channels,
                std::size_t size, Put put) {
  if (channels == 1) {
    for (std::uint32_t i = 0; i < n; ++i, out += size) put(out, planes[0][i]);
  } else if (channels == 2) {
    for (std::uint32_t i = 0; i < n; ++i, out += 2 * size) {
      put(out, planes[0][i]);
      put(out + size, planes[1][i]);
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i) {
      for (int k = 0; k < channels; ++k, out += size) put(out, planes[k][i]);
    }
  }
}

}  // namespace

CWavWriter::CWavWriter(std::uint64_t riffLimit)
    : m_riffLimit(std::min(riffLimit, kMaxFileBytes)) {}

CWavWriter::~CWavWriter() { Close(); }

std::uint64_t CWavWriter::FileBytesFor(const Format& format, std::uint64_t dataBytes) const {
  const std::uint64_t padded = Padded(dataBytes);
  const std::uint32_t plain = HeaderBytes(format, false);
  if (padded <= m_riffLimit && m_riffLimit - padded >= plain) return plain + padded;
  return HeaderBytes(format, true) + padded;
}

bool CWavWriter::Open(const std::string& path, const Format& format,
                      std::uint64_t expectedDataBytes) {
  Close();
  m_failed = false;
  m_pending = 0;
  const int bits = format.bitsPerSample;
  if ((bits != 8 && bits != 16 && bits != 24 && bits != 32) || format.channels < 1 ||
      format.sampleRate < 1 || BlockAlignOf(format) > 0xFFFFu)
    return false;
  m_info.clear();
  m_format = format;
  if (!m_file.Open(path)) return false;

  // A file expected to turn RF64 gets the room for the "ds64" chunk now;
  // until close it reads as a RIFF file of no audio.
  const std::uint64_t expected = Padded(expectedDataBytes);
  m_audioStart = static_cast<std::uint32_t>(FileBytesFor(expectedDataBytes) - expected);
  std::uint8_t header[kMostHeaderBytes];
  const Lead lead = m_audioStart == HeaderBytes(format, true) ? Lead::kRoom : Lead::kNone;
  if (!m_file.Write(header, PutHeader(header, format, lead, 0))) {
    m_file.Close();
    m_failed = true;
    return false;
  }
  return true;
}

std::uint8_t* CWavWriter::Reserve(std::size_t bytes) {
  if (m_buffer.size() < m_pending + bytes) m_buffer.resize(m_pending + bytes);
  return m_buffer.data() + m_pending;
}

bool CWavWriter::Commit(std::size_t bytes) {
  m_pending += bytes;
  return !m_failed && (m_pending < kFlushBytes || Flush());
}

bool CWavWriter::Flush() {
  const std::size_t bytes = m_pending;
  m_pending = 0;
  if (bytes == 0 || m_failed) return !m_failed;
  if (!m_file.Write(m_buffer.data(), bytes)) {
    m_failed = true;
    return false;
  }
  return true;
}

template <typename Sample, typename Put>
bool CWavWriter::Append(int bits, const Sample* const* planes, std::uint32_t n, std::size_t size,
                        Put put) {
  if (!m_file.IsOpen() || m_format.bitsPerSample != bits) return false;
  if (n == 0) return true;
  const int channels = m_format.channels;
  if (planes == nullptr || std::any_of(planes, planes + channels, [](const Sample* s) {
        return s == nullptr;
      }))
    return false;
  const std::size_t bytes = std::size_t{n} * size * static_cast<std::size_t>(channels);
  Interleave(Reserve(bytes), planes, n, channels, size, put);
  return Commit(bytes);
}

bool CWavWriter::WritePlanes16(const std::int16_t* const* planes, std::uint32_t n) {
  return Append(16, planes, n, 2, [](std::uint8_t* p, std::int16_t v) {
    // Two byte stores, which a little-endian machine makes one.
    Put16(p, static_cast<std::uint16_t>(v));
  });
}

bool CWavWriter::WritePlanes8(const std::uint8_t* const* planes, std::uint32_t n) {
  return Append(8, planes, n, 1, [](std::uint8_t* p, std::uint8_t v) { *p = v; });
}

bool CWavWriter::WritePlanesF32(const float* const* planes, std::uint32_t n) {
  if (m_format.bitsPerSample == 24) {
    return Append(24, planes, n, 3, [](std::uint8_t* p, float v) {
      const auto s = static_cast<std::uint32_t>(F32ToS24(v));
      p[0] = static_cast<std::uint8_t>(s);
      p[1] = static_cast<std::uint8_t>(s >> 8);
      p[2] = static_cast<std::uint8_t>(s >> 16);
    });
  }
  return Append(32, planes, n, 4, [](std::uint8_t* p, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(p, bits);
  });
}

bool CWavWriter::WritePlanesS32(const std::int32_t* const* planes, std::uint32_t n) {
  return Append(24, planes, n, 3, [](std::uint8_t* p, std::int32_t v) {
    const auto s = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(s >> 8);
    p[1] = static_cast<std::uint8_t>(s >> 16);
    p[2] = static_cast<std::uint8_t>(s >> 24);
  });
}

bool CWavWriter::MoveBytes(std::uint64_t from, std::uint64_t to, std::uint64_t count) {
  const auto piece = [](std::uint64_t left) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(left, kMoveChunk));
  };
  std::vector<std::uint8_t> chunk(piece(count));
  // Towards the end the copy runs backwards, so that no byte is overwritten
  // before it was read.
  const bool up = to > from;
  std::uint64_t done = 0;
  while (done < count) {
    const std::size_t n = piece(count - done);
    const std::uint64_t offset = up ? count - done - n : done;
    if (!m_file.ReadAt(from + offset, chunk.data(), n) ||
        !m_file.WriteAt(to + offset, chunk.data(), n))
      return false;
    done += n;
  }
  return true;
}

bool CWavWriter::FinishHeader(std::uint64_t dataBytes) {
  const std::uint64_t start = FileBytesFor(dataBytes) - Padded(dataBytes);
  const Lead lead = start == HeaderBytes(m_format, true) ? Lead::kDs64 : Lead::kNone;
  std::uint8_t header[kMostHeaderBytes];
  const std::size_t bytes = PutHeader(header, m_format, lead, dataBytes);
  if (!m_file.WriteAt(0, header, bytes)) return false;
  // The pad byte of an odd data chunk.
  const std::uint8_t pad = 0;
  return (dataBytes & 1) == 0 || m_file.WriteAt(start + dataBytes, &pad, 1);
}

bool CWavWriter::AppendInfo(std::uint64_t dataBytes) {
  const std::uint64_t fileBytes = FileBytesFor(dataBytes);
  // An RF64 file, or one the chunk would take past 4 GiB, stays without it.
  if (fileBytes - Padded(dataBytes) == HeaderBytes(m_format, true)) return true;
  std::string chunk = "LIST";
  std::uint8_t size[4];
  Put32(size, static_cast<std::uint32_t>(m_info.size()));
  chunk.append(reinterpret_cast<const char*>(size), 4);
  chunk += m_info;
  if (m_info.size() & 1) chunk.push_back('\0');
  const std::uint64_t total = fileBytes + chunk.size();
  if (total - 8 > 0xFFFFFFFFu) return true;
  Put32(size, static_cast<std::uint32_t>(total - 8));
  return m_file.WriteAt(fileBytes, chunk.data(), chunk.size()) && m_file.WriteAt(4, size, 4);
}

bool CWavWriter::Close() {
  if (!m_file.IsOpen()) return !m_failed;
  bool ok = Flush();
  // The sizes come from the file's length, whatever was written.
  const std::int64_t length = m_file.Length();
  if (length < static_cast<std::int64_t>(m_audioStart)) {
    ok = false;
  } else {
    const std::uint64_t dataBytes = static_cast<std::uint64_t>(length) - m_audioStart;
    const std::uint64_t start = FileBytesFor(dataBytes) - Padded(dataBytes);
    if (start != m_audioStart) {
      // The size was not foreseen: the audio moves to where the finished
      // header ends. Pointless for a file that failed anyway.
      ok = ok && MoveBytes(m_audioStart, start, dataBytes) &&
           (start > m_audioStart || m_file.Truncate(start + dataBytes)) && FinishHeader(dataBytes);
    } else {
      ok = FinishHeader(dataBytes) && ok;
    }
    if (ok && !m_info.empty()) ok = AppendInfo(dataBytes);
  }
  ok = m_file.Close() && ok;
  m_failed = !ok;
  return ok;
}

void CWavWriter::Abandon() {
  if (!m_file.IsOpen()) return;
  m_file.Close();
  m_failed = true;
}

}  // namespace tarnwick
