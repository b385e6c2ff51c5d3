#include "formats/wav_writer.h"

#include <algorithm>
#include <cstring>

#include "formats/sample_convert.h"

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

// Bytes moved at a time when the audio has to move at close.
constexpr std::size_t kMoveChunk = std::size_t{1} << 20;

void Put64(std::uint8_t* p, std::uint64_t v) {
  Put32(p, static_cast<std::uint32_t>(v));
  Put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// The "fmt " chunk (header and 16-byte body) of a PCM file; 32 bits are
// IEEE floats.
void PutFormat(std::uint8_t* p, std::uint32_t channels, std::uint32_t bits, std::uint32_t rate) {
  std::memcpy(p, "fmt ", 4);
  Put32(p + 4, 16);
  Put16(p + 8, bits == 32 ? 3 : 1);  // IEEE float or PCM
  Put16(p + 10, channels);
  Put32(p + 12, rate);
  Put32(p + 16, (channels * bits * rate) >> 3);
  Put16(p + 20, channels * bits / 8);
  Put16(p + 22, bits);
}

// Interleaves one or two planes of `n` samples into `out`, `size` bytes a
// sample, each written by `put`; one loop per channel count, as this runs
// for every sample.
template <typename Sample, typename Put>
void Interleave(std::uint8_t* out, const Sample* left, const Sample* right, std::uint32_t n,
                int channels, std::size_t size, Put put) {
  if (channels == 2) {
    for (std::uint32_t i = 0; i < n; ++i, out += 2 * size) {
      put(out, left[i]);
      put(out + size, right[i]);
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i, out += size) put(out, left[i]);
  }
}

}  // namespace

CWavWriter::CWavWriter(std::uint64_t riffLimit)
    : m_riffLimit(std::min(riffLimit, kMaxFileBytes)) {}

CWavWriter::~CWavWriter() { Close(); }

std::uint64_t CWavWriter::FileBytesFor(std::uint64_t dataBytes) const {
  if (dataBytes <= m_riffLimit && m_riffLimit - dataBytes >= kHeaderBytes)
    return kHeaderBytes + dataBytes;
  return kRf64HeaderBytes + dataBytes;
}

bool CWavWriter::Open(const std::string& path, bool stereo, int bitsPerSample, int sampleRate,
                      std::uint64_t expectedDataBytes) {
  Close();
  m_failed = false;
  m_pending = 0;
  if (bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
    return false;
  m_info.clear();
  m_channels = stereo ? 2 : 1;
  m_bitsPerSample = bitsPerSample;
  m_sampleRate = sampleRate;
  if (!m_file.Open(path)) return false;

  // A file expected to turn RF64 gets the room for the "ds64" chunk now, as
  // a "JUNK" chunk; until close it reads as a RIFF file of no audio.
  m_audioStart = static_cast<std::uint32_t>(FileBytesFor(expectedDataBytes) - expectedDataBytes);
  std::uint8_t header[kRf64HeaderBytes] = {};
  std::uint8_t* p = header;
  std::memcpy(p, "RIFF", 4);
  std::memcpy(p + 8, "WAVE", 4);
  p += 12;
  if (m_audioStart == kRf64HeaderBytes) {
    std::memcpy(p, "JUNK", 4);
    Put32(p + 4, 28);
    p += 36;
  }
  PutFormat(p, static_cast<std::uint32_t>(m_channels), static_cast<std::uint32_t>(bitsPerSample),
            static_cast<std::uint32_t>(sampleRate));
  std::memcpy(p + 24, "data", 4);
  if (!m_file.Write(header, m_audioStart)) {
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

bool CWavWriter::WriteBlock16(const std::int16_t* left, const std::int16_t* right,
                              std::uint32_t n) {
  if (!m_file.IsOpen() || m_bitsPerSample != 16) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  const std::size_t bytes = std::size_t{n} * 2u * static_cast<std::size_t>(m_channels);
  std::uint8_t* out = Reserve(bytes);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // The file's byte order is the machine's: whole samples and frames are
  // copied (this runs for every sample).
  if (m_channels == 2) {
    for (std::uint32_t i = 0; i < n; ++i, out += 4) {
      const std::uint32_t frame = static_cast<std::uint16_t>(left[i]) |
                                  std::uint32_t{static_cast<std::uint16_t>(right[i])} << 16;
      std::memcpy(out, &frame, 4);
    }
  } else {
    std::memcpy(out, left, bytes);
  }
#else
  if (m_channels == 2) {
    for (std::uint32_t i = 0; i < n; ++i, out += 4) {
      Put16(out, static_cast<std::uint16_t>(left[i]));
      Put16(out + 2, static_cast<std::uint16_t>(right[i]));
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i, out += 2) Put16(out, static_cast<std::uint16_t>(left[i]));
  }
#endif
  return Commit(bytes);
}

bool CWavWriter::WriteBlock8(const std::uint8_t* left, const std::uint8_t* right,
                             std::uint32_t n) {
  if (!m_file.IsOpen() || m_bitsPerSample != 8) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  const std::size_t bytes = std::size_t{n} * static_cast<std::size_t>(m_channels);
  std::uint8_t* out = Reserve(bytes);
  if (m_channels == 1) {
    std::memcpy(out, left, bytes);
  } else {
    for (std::uint32_t i = 0; i < n; ++i, out += 2) {
      out[0] = left[i];
      out[1] = right[i];
    }
  }
  return Commit(bytes);
}

bool CWavWriter::WriteBlockF32(const float* left, const float* right, std::uint32_t n) {
  if (!m_file.IsOpen() || (m_bitsPerSample != 24 && m_bitsPerSample != 32)) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  const std::size_t sampleBytes = static_cast<std::size_t>(m_bitsPerSample / 8);
  const std::size_t bytes = std::size_t{n} * sampleBytes * static_cast<std::size_t>(m_channels);
  std::uint8_t* out = Reserve(bytes);
  const auto put24 = [](std::uint8_t* p, float v) {
    const auto s = static_cast<std::uint32_t>(F32ToS24(v));
    p[0] = static_cast<std::uint8_t>(s);
    p[1] = static_cast<std::uint8_t>(s >> 8);
    p[2] = static_cast<std::uint8_t>(s >> 16);
  };
  const auto putFloat = [](std::uint8_t* p, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Put32(p, bits);
  };
  if (m_bitsPerSample == 24)
    Interleave(out, left, right, n, m_channels, 3, put24);
  else
    Interleave(out, left, right, n, m_channels, 4, putFloat);
  return Commit(bytes);
}

bool CWavWriter::WriteBlockS32(const std::int32_t* left, const std::int32_t* right,
                               std::uint32_t n) {
  if (!m_file.IsOpen() || m_bitsPerSample != 24) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  const std::size_t bytes = std::size_t{n} * 3u * static_cast<std::size_t>(m_channels);
  std::uint8_t* out = Reserve(bytes);
  const auto put24 = [](std::uint8_t* p, std::int32_t v) {
    const auto s = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(s >> 8);
    p[1] = static_cast<std::uint8_t>(s >> 16);
    p[2] = static_cast<std::uint8_t>(s >> 24);
  };
  Interleave(out, left, right, n, m_channels, 3, put24);
  return Commit(bytes);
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
  const std::uint64_t fileBytes = FileBytesFor(dataBytes);
  const bool rf64 = fileBytes - dataBytes == kRf64HeaderBytes;
  std::uint8_t header[kRf64HeaderBytes] = {};
  std::uint8_t* p = header;
  std::memcpy(p, rf64 ? "RF64" : "RIFF", 4);
  Put32(p + 4, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(fileBytes - 8));
  std::memcpy(p + 8, "WAVE", 4);
  p += 12;
  if (rf64) {
    std::memcpy(p, "ds64", 4);
    Put32(p + 4, 28);
    Put64(p + 8, fileBytes - 8);  // RIFF size
    Put64(p + 16, dataBytes);     // data size
    Put64(p + 24, dataBytes / (static_cast<std::uint64_t>(m_channels) * (m_bitsPerSample / 8)));
    Put32(p + 32, 0);             // no table of other large chunks
    p += 36;
  }
  PutFormat(p, static_cast<std::uint32_t>(m_channels), static_cast<std::uint32_t>(m_bitsPerSample),
            static_cast<std::uint32_t>(m_sampleRate));
  std::memcpy(p + 24, "data", 4);
  Put32(p + 28, rf64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(dataBytes));
  return m_file.WriteAt(0, header, static_cast<std::size_t>(fileBytes - dataBytes));
}

bool CWavWriter::AppendInfo(std::uint64_t dataBytes) {
  const std::uint64_t fileBytes = FileBytesFor(dataBytes);
  // An RF64 file, or one the chunk would take past 4 GiB, stays without it.
  if (fileBytes - dataBytes == kRf64HeaderBytes) return true;
  std::string chunk;
  if (fileBytes & 1) chunk.push_back('\0');  // the last chunk's pad byte
  chunk += "LIST";
  std::uint8_t size[4];
  Put32(size, static_cast<std::uint32_t>(m_info.size()));
  chunk.append(reinterpret_cast<const char*>(size), 4);
  chunk += m_info;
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
    const std::uint64_t start = FileBytesFor(dataBytes) - dataBytes;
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
