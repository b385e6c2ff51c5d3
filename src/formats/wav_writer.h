// Writes an uncompressed PCM WAVE file: the header at open, interleaved
// sample blocks as they come, the sizes patched at close, and a LIST/INFO
// chunk after the audio when one was given. 8-bit (unsigned), 16-bit or
// 24-bit (signed) integers or 32-bit IEEE floats, one or two channels,
// always little-endian on disk.
//
// A file that fits the 32-bit sizes of RIFF is a plain RIFF file with a
// 44-byte header. A larger one becomes RF64 at close: "RF64", a "ds64" chunk
// with the 64-bit sizes, then "fmt " and "data" (an 80-byte header). The
// layout depends only on the final size; the size expected at open decides
// where the audio starts while writing, so that the common case never moves
// the audio at close.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file.h"

namespace tarnwick {

class CWavWriter {
 public:
  // The largest plain RIFF file: the RIFF size (file size minus 8) is an
  // unsigned 32-bit number.
  static constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull + 8;
  static constexpr std::uint32_t kHeaderBytes = 44;
  static constexpr std::uint32_t kRf64HeaderBytes = 80;

  CWavWriter() = default;
  // A writer whose files turn RF64 above `riffLimit` bytes instead of above
  // kMaxFileBytes (never more than that); tests lower it to see RF64 files
  // without writing gigabytes.
  explicit CWavWriter(std::uint64_t riffLimit);
  virtual ~CWavWriter();
  CWavWriter(const CWavWriter&) = delete;
  CWavWriter& operator=(const CWavWriter&) = delete;

  // Creates (or replaces) `path` and writes the header. Bits per sample must
  // be 8, 16, 24 or 32 (floats). `expectedDataBytes` is the audio the caller expects to
  // write (0: unknown); it only saves moving the audio at close when the
  // file turns RF64, and never changes the finished file. False when the
  // file cannot be created or the header not written; a file created before
  // the failure is left for the caller to remove.
  bool Open(const std::string& path, bool stereo, int bitsPerSample, int sampleRate,
            std::uint64_t expectedDataBytes = 0);

  // The size of a finished file holding `dataBytes` bytes of audio.
  std::uint64_t FileBytesFor(std::uint64_t dataBytes) const;

  // Appends n samples per channel of 16-bit signed PCM (a 16-bit file only).
  // For one channel `right` is ignored. Audio reaches the file in pieces of
  // 64 KiB: a refused write shows in the block that hands a piece over, or
  // in Close. False once any write was refused.
  bool WriteBlock16(const std::int16_t* left, const std::int16_t* right, std::uint32_t n);
  // Appends n samples per channel of 8-bit unsigned PCM, 128 being silence
  // (an 8-bit file only). For one channel `right` is ignored.
  bool WriteBlock8(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t n);

  // Appends n samples per channel of floats at full scale 1.0 (a 24-bit or
  // float file only): a 24-bit file stores them rounded and clamped, a
  // float file as they are.
  bool WriteBlockF32(const float* left, const float* right, std::uint32_t n);
  // Appends n samples per channel of 32-bit integers at full scale (a 24-bit
  // file only): their top 24 bits, which is what WriteBlockF32 stores for
  // their floats when they have no more than 24 valid bits.
  bool WriteBlockS32(const std::int32_t* left, const std::int32_t* right, std::uint32_t n);

  // The body of a LIST chunk ("INFO" and its fields) that Close appends
  // after the audio of a plain RIFF file, correcting the RIFF size; an RF64
  // file, or one the chunk would take past 4 GiB, stays without it.
  void SetInfoChunk(std::string body) { m_info = std::move(body); }

  // Finishes the header (plain RIFF or RF64, by the audio's size) and closes
  // the file. False when any write, the header or the close failed. Does
  // nothing on a closed writer and returns the previous result.
  bool Close();
  // Closes the file without finishing its header: a failed row's target,
  // which its caller removes.
  void Abandon();

  bool IsOpen() const { return m_file.IsOpen(); }

 private:
  // Audio collects in the buffer and reaches the file in pieces of at least
  // kFlushBytes, which saves most of the system calls of block-sized
  // writes. Room for `bytes` more bytes at the buffer's end.
  std::uint8_t* Reserve(std::size_t bytes);
  // Counts `bytes` reserved bytes as filled; writes the buffer out once it
  // holds kFlushBytes or more.
  bool Commit(std::size_t bytes);
  // Writes whatever the buffer holds.
  bool Flush();
  // Moves `count` bytes of the file from offset `from` to offset `to`.
  bool MoveBytes(std::uint64_t from, std::uint64_t to, std::uint64_t count);
  // Writes the finished header for `dataBytes` bytes of audio at its place.
  bool FinishHeader(std::uint64_t dataBytes);
  // Appends the LIST chunk to the finished file of `dataBytes` of audio.
  bool AppendInfo(std::uint64_t dataBytes);

  OutputFile m_file;
  std::uint64_t m_riffLimit = kMaxFileBytes;
  std::uint32_t m_audioStart = kHeaderBytes;  // where the audio sits while writing
  int m_channels = 0;
  int m_bitsPerSample = 0;
  int m_sampleRate = 0;
  bool m_failed = false;
  static constexpr std::size_t kFlushBytes = 64 * 1024;
  std::vector<std::uint8_t> m_buffer;  // interleaved little-endian audio, grows only
  std::size_t m_pending = 0;           // bytes of m_buffer not yet written
  std::string m_info;                  // LIST chunk body appended at close
};

}  // namespace tarnwick
