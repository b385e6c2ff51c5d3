// IMA ADPCM (DVI, format tag 0x11) block decoder for one or two channels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/wave_format.h"

namespace tarnwick {

class CImaAdpcmDecoder {
 public:
  // `format` is the file's format record, `samplesPerBlock` the frames one
  // block decodes to. Check the pair with IsConsistent first.
  CImaAdpcmDecoder(const WaveFormatEx& format, std::uint16_t samplesPerBlock);
  virtual ~CImaAdpcmDecoder();

  // True when the format has one or two channels and a block of
  // `format.blockAlign` bytes holds the per-channel headers and the codes
  // for `samplesPerBlock` frames (at least one).
  static bool IsConsistent(const WaveFormatEx& format, std::uint16_t samplesPerBlock);
  // Bytes a block needs: 4 header bytes per channel, then 4-byte code groups
  // of 8 samples per channel.
  static std::size_t BlockBytesNeeded(unsigned channels, unsigned samplesPerBlock);

  // Decodes one block of `size` bytes into `out`, interleaved by channel.
  // Returns the frames written (samples per block), or 0 when the block is
  // shorter than needed or `outCapacity` (in samples) cannot hold them.
  std::size_t DecodeBlock(const std::uint8_t* block, std::size_t size, std::int16_t* out,
                          std::size_t outCapacity) const;

  const WaveFormatEx& Format() const { return m_format; }
  std::uint16_t SamplesPerBlock() const { return m_samplesPerBlock; }

 private:
  WaveFormatEx m_format;
  std::uint16_t m_samplesPerBlock;
};

}  // namespace tarnwick
