// Writes an uncompressed PCM RIFF WAVE file: a 44-byte header at open,
// interleaved sample blocks as they come, and the RIFF and data sizes patched
// from the file's length at close. 8-bit (unsigned) or 16-bit (signed) samples,
// one or two channels, always little-endian on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace tarnwick {

class CWavWriter {
 public:
  // The largest file whose sizes the header can hold: the RIFF size (file
  // size minus 8) is an unsigned 32-bit number.
  static constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull + 8;
  static constexpr std::uint32_t kHeaderBytes = 44;

  CWavWriter() = default;
  // A writer that refuses any block that would make the file longer than
  // `maxFileBytes` (never more than kMaxFileBytes).
  explicit CWavWriter(std::uint64_t maxFileBytes);
  virtual ~CWavWriter();
  CWavWriter(const CWavWriter&) = delete;
  CWavWriter& operator=(const CWavWriter&) = delete;

  // Creates (or replaces) `path` and writes the header. Bits per sample must
  // be 8 or 16. False when the file cannot be created or the header not
  // written; a file created before the failure is left for the caller to
  // remove.
  bool Open(const std::string& path, bool stereo, int bitsPerSample, int sampleRate);

  // Appends n samples per channel of 16-bit signed PCM (a 16-bit file only).
  // For one channel `right` is ignored. True when the whole block was written.
  bool WriteBlock16(const std::int16_t* left, const std::int16_t* right, std::uint32_t n);
  // Appends n samples per channel of 8-bit unsigned PCM, 128 being silence
  // (an 8-bit file only). For one channel `right` is ignored.
  bool WriteBlock8(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t n);

  // Patches the two size fields and closes the file. False when any write,
  // the patch or the close failed, or a block was refused. Does nothing on a
  // closed writer and returns the previous result.
  bool Close();

  bool IsOpen() const { return m_file.IsOpen(); }

 private:
  // Reserves the room for `bytes` more bytes, or refuses the block.
  bool Fits(std::uint64_t bytes);
  // Writes the interleave buffer's first `bytes` bytes as one block.
  bool WriteBuffer(std::size_t bytes);

  OutputFile m_file;
  std::uint64_t m_maxFileBytes = kMaxFileBytes;
  std::uint64_t m_fileBytes = 0;  // bytes written so far
  int m_channels = 0;
  int m_bitsPerSample = 0;
  bool m_failed = false;
  std::vector<std::uint8_t> m_buffer;  // interleaved little-endian block, grows only
};

}  // namespace tarnwick
