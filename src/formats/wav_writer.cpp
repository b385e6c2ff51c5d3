#include "formats/wav_writer.h"

#include <algorithm>
#include <cstring>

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

}  // namespace

CWavWriter::CWavWriter(std::uint64_t maxFileBytes)
    : m_maxFileBytes(std::min(maxFileBytes, kMaxFileBytes)) {}

CWavWriter::~CWavWriter() { Close(); }

bool CWavWriter::Open(const std::string& path, bool stereo, int bitsPerSample, int sampleRate) {
  Close();
  m_failed = false;
  m_fileBytes = 0;
  if (bitsPerSample != 8 && bitsPerSample != 16) return false;
  m_channels = stereo ? 2 : 1;
  m_bitsPerSample = bitsPerSample;
  if (!m_file.Open(path)) return false;

  const std::uint32_t channels = static_cast<std::uint32_t>(m_channels);
  const std::uint32_t bits = static_cast<std::uint32_t>(bitsPerSample);
  const std::uint32_t rate = static_cast<std::uint32_t>(sampleRate);
  std::uint8_t header[kHeaderBytes] = {};
  std::memcpy(header, "RIFF", 4);
  Put32(header + 4, 0);  // RIFF size, patched at close
  std::memcpy(header + 8, "WAVEfmt ", 8);
  Put32(header + 16, 16);
  Put16(header + 20, 1);  // PCM
  Put16(header + 22, channels);
  Put32(header + 24, rate);
  Put32(header + 28, (channels * bits * rate) >> 3);
  Put16(header + 32, channels * bits / 8);
  Put16(header + 34, bits);
  std::memcpy(header + 36, "data", 4);
  Put32(header + 40, 0);  // data size, patched at close
  if (!m_file.Write(header, sizeof header)) {
    m_file.Close();
    m_failed = true;
    return false;
  }
  m_fileBytes = kHeaderBytes;
  return true;
}

bool CWavWriter::Fits(std::uint64_t bytes) {
  if (bytes > m_maxFileBytes - m_fileBytes) {
    m_failed = true;  // the header could not describe the file any more
    return false;
  }
  return true;
}

bool CWavWriter::WriteBuffer(std::size_t bytes) {
  if (!m_file.Write(m_buffer.data(), bytes)) {
    m_failed = true;
    return false;
  }
  m_fileBytes += bytes;
  return true;
}

bool CWavWriter::WriteBlock16(const std::int16_t* left, const std::int16_t* right,
                              std::uint32_t n) {
  if (!m_file.IsOpen() || m_bitsPerSample != 16) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  const std::size_t bytes = std::size_t{n} * 2u * static_cast<std::size_t>(m_channels);
  if (!Fits(bytes)) return false;
  if (m_buffer.size() < bytes) m_buffer.resize(bytes);
  std::uint8_t* out = m_buffer.data();
  if (m_channels == 2) {
    for (std::uint32_t i = 0; i < n; ++i, out += 4) {
      Put16(out, static_cast<std::uint16_t>(left[i]));
      Put16(out + 2, static_cast<std::uint16_t>(right[i]));
    }
  } else {
    for (std::uint32_t i = 0; i < n; ++i, out += 2) Put16(out, static_cast<std::uint16_t>(left[i]));
  }
  return WriteBuffer(bytes);
}

bool CWavWriter::WriteBlock8(const std::uint8_t* left, const std::uint8_t* right,
                             std::uint32_t n) {
  if (!m_file.IsOpen() || m_bitsPerSample != 8) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  const std::size_t bytes = std::size_t{n} * static_cast<std::size_t>(m_channels);
  if (!Fits(bytes)) return false;
  if (m_channels == 1) {
    if (!m_file.Write(left, bytes)) {
      m_failed = true;
      return false;
    }
    m_fileBytes += bytes;
    return true;
  }
  if (m_buffer.size() < bytes) m_buffer.resize(bytes);
  std::uint8_t* out = m_buffer.data();
  for (std::uint32_t i = 0; i < n; ++i, out += 2) {
    out[0] = left[i];
    out[1] = right[i];
  }
  return WriteBuffer(bytes);
}

bool CWavWriter::Close() {
  if (!m_file.IsOpen()) return !m_failed;
  bool ok = !m_failed;
  // The sizes come from the file's length, whatever was written.
  const std::int64_t length = m_file.Length();
  if (length < static_cast<std::int64_t>(kHeaderBytes) ||
      static_cast<std::uint64_t>(length) > kMaxFileBytes) {
    ok = false;
  } else {
    const std::uint64_t size = static_cast<std::uint64_t>(length);
    std::uint8_t field[4];
    Put32(field, static_cast<std::uint32_t>(size - 8));
    ok = m_file.Seek(4) && m_file.Write(field, 4) && ok;
    Put32(field, static_cast<std::uint32_t>(size - kHeaderBytes));
    ok = m_file.Seek(40) && m_file.Write(field, 4) && ok;
  }
  ok = m_file.Close() && ok;
  m_failed = !ok;
  return ok;
}

}  // namespace tarnwick
