// IMA ADPCM (DVI, format tag 0x11) block decoder for one or two channels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/wave_format.h"

namespace tarnwick {

// The step sizes and the step-index change of each 4-bit code, shared by
// every IMA ADPCM coder.
inline constexpr int kImaMaxStepIndex = 88;

inline constexpr std::int16_t kImaStepTable[kImaMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

inline constexpr int kImaIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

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
