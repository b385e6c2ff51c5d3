// Writes an uncompressed WAVE file: the header at open, interleaved sample
// blocks as they come, the sizes patched at close, and a LIST/INFO chunk
// after the audio when one was given. 8-bit (unsigned), 16-bit or 24-bit
// (signed) integers or 32-bit IEEE floats, any number of channels, always
// little-endian on disk.
//
// The "fmt " chunk follows the format's rules: 8 or 16-bit integers in one
// or two channels have the plain PCM record (a 44-byte header); wider
// integers and more channels have the extensible record with the valid
// bits, the channel mask and the sub-format; floats in one or two channels
// have the float tag with an empty extension and a "fact" chunk with the
// sample count, in more channels the extensible record and the "fact"
// chunk. An odd-sized data chunk is followed by its pad byte.
//
// A file that fits the 32-bit sizes of RIFF is a plain RIFF file. A larger
// one becomes RF64 at close: "RF64", a "ds64" chunk with the 64-bit sizes,
// then the chunks of the plain file (36 bytes more). The layout depends only
// on the final size; the size expected at open decides where the audio
// starts while writing, so that the common case never moves the audio at
// close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file.h"

namespace tarnwick {

class CWavWriter {
 public:
  // What the file holds.
  struct Format {
    int channels = 2;
    int bitsPerSample = 16;  // 8, 16, 24 (integers) or 32 (floats)
    int sampleRate = 44100;
    // The speaker positions an extensible record states, one mask bit per
    // channel; nothing: the usual positions for the channel count.
    std::optional<std::uint32_t> channelMask;
  };

  // The largest plain RIFF file: the RIFF size (file size minus 8) is an
  // unsigned 32-bit number.
  static constexpr std::uint64_t kMaxFileBytes = 0xFFFFFFFFull + 8;

  CWavWriter() = default;
  // A writer whose files turn RF64 above `riffLimit` bytes instead of above
  // kMaxFileBytes (never more than that); tests lower it to see RF64 files
  // without writing gigabytes.
  explicit CWavWriter(std::uint64_t riffLimit);
  virtual ~CWavWriter();
  CWavWriter(const CWavWriter&) = delete;
  CWavWriter& operator=(const CWavWriter&) = delete;

  // Creates (or replaces) `path` and writes the header. Bits per sample must
  // be 8, 16, 24 or 32 (floats), and a frame no more than 65535 bytes.
  // `expectedDataBytes` is the audio the caller expects to write (0:
  // unknown); it only saves moving the audio at close when the file turns
  // RF64, and never changes the finished file. False when the format is
  // refused, the file cannot be created or the header not written; a file
  // created before the failure is left for the caller to remove.
  bool Open(const std::string& path, const Format& format, std::uint64_t expectedDataBytes = 0);
  // One or two channels at their usual positions.
  bool Open(const std::string& path, bool stereo, int bitsPerSample, int sampleRate,
            std::uint64_t expectedDataBytes = 0) {
    return Open(path, Format{stereo ? 2 : 1, bitsPerSample, sampleRate, std::nullopt},
                expectedDataBytes);
  }

  // The size of a finished file of `format` holding `dataBytes` bytes of
  // audio; without a format, of the one opened last (16-bit stereo before).
  std::uint64_t FileBytesFor(const Format& format, std::uint64_t dataBytes) const;
  std::uint64_t FileBytesFor(std::uint64_t dataBytes) const {
    return FileBytesFor(m_format, dataBytes);
  }

  // Append n samples per channel, one buffer per channel in the file's
  // order. Audio reaches the file in pieces of 64 KiB: a refused write
  // shows in the block that hands a piece over, or in Close. False once any
  // write was refused, or when the width is not the file's.
  //
  // 16-bit signed PCM (a 16-bit file only).
  bool WritePlanes16(const std::int16_t* const* planes, std::uint32_t n);
  // 8-bit unsigned PCM, 128 being silence (an 8-bit file only).
  bool WritePlanes8(const std::uint8_t* const* planes, std::uint32_t n);
  // Floats at full scale 1.0 (a 24-bit or float file only): a 24-bit file
  // stores them rounded and clamped, a float file as they are.
  bool WritePlanesF32(const float* const* planes, std::uint32_t n);
  // 32-bit integers at full scale (a 24-bit file only): their top 24 bits,
  // which is what WritePlanesF32 stores for their floats when they have no
  // more than 24 valid bits.
  bool WritePlanesS32(const std::int32_t* const* planes, std::uint32_t n);

  // The same for one or two channels; for one channel `right` is ignored.
  bool WriteBlock16(const std::int16_t* left, const std::int16_t* right, std::uint32_t n) {
    const std::int16_t* planes[2] = {left, right};
    return WritePlanes16(planes, n);
  }
  bool WriteBlock8(const std::uint8_t* left, const std::uint8_t* right, std::uint32_t n) {
    const std::uint8_t* planes[2] = {left, right};
    return WritePlanes8(planes, n);
  }
  bool WriteBlockF32(const float* left, const float* right, std::uint32_t n) {
    const float* planes[2] = {left, right};
    return WritePlanesF32(planes, n);
  }
  bool WriteBlockS32(const std::int32_t* left, const std::int32_t* right, std::uint32_t n) {
    const std::int32_t* planes[2] = {left, right};
    return WritePlanesS32(planes, n);
  }

  // The body of a LIST chunk ("INFO" and its fields, of even size) that
  // Close appends after the audio of a plain RIFF file, correcting the RIFF
  // size; an RF64 file, or one the chunk would take past 4 GiB, stays
  // without it.
  void SetInfoChunk(std::string body) { m_info = std::move(body); }

  // Finishes the header (plain RIFF or RF64, by the audio's size), pads an
  // odd data chunk and closes the file. False when any write, the header or
  // the close failed. Does nothing on a closed writer and returns the
  // previous result.
  bool Close();
  // Closes the file without finishing its header: a failed row's target,
  // which its caller removes.
  void Abandon();

  bool IsOpen() const { return m_file.IsOpen(); }

 private:
  // Checks the file is open at `bits` and the planes are there, then
  // interleaves n samples of each plane, `size` bytes a sample each written
  // by `put`, into the buffer.
  template <typename Sample, typename Put>
  bool Append(int bits, const Sample* const* planes, std::uint32_t n, std::size_t size, Put put);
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
  std::uint32_t m_audioStart = 0;  // where the audio sits while writing
  Format m_format;
  bool m_failed = false;
  static constexpr std::size_t kFlushBytes = 64 * 1024;
  std::vector<std::uint8_t> m_buffer;  // interleaved little-endian audio, grows only
  std::size_t m_pending = 0;           // bytes of m_buffer not yet written
  std::string m_info;                  // LIST chunk body appended at close
};

}  // namespace tarnwick
