// Microsoft ADPCM (format tag 0x02) block decoder for one or two channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/wave_format.h"

namespace tarnwick {

class CMsAdpcmDecoder {
 public:
  // One predictor: the weights of the previous and the one-before-previous
  // sample, in 1/256 units.
  struct Coefficients {
    std::int16_t coef1 = 0;
    std::int16_t coef2 = 0;
  };

  static constexpr std::size_t kMaxCoefficients = 256;

  // `format` is the file's format record, `samplesPerBlock` the frames one
  // block decodes to, `coefficients` the format's predictor table. Check them
  // with IsConsistent first.
  CMsAdpcmDecoder(const WaveFormatEx& format, std::uint16_t samplesPerBlock,
                  std::vector<Coefficients> coefficients);
  virtual ~CMsAdpcmDecoder();

  // True when the format has one or two channels, 1 to 256 coefficient
  // pairs, and a block of `format.blockAlign` bytes holds the headers and the
  // codes for `samplesPerBlock` frames (at least the two header frames).
  static bool IsConsistent(const WaveFormatEx& format, std::uint16_t samplesPerBlock,
                           std::size_t coefficientCount);
  // Bytes a block needs: 7 header bytes per channel and one byte per two codes.
  static std::size_t BlockBytesNeeded(unsigned channels, unsigned samplesPerBlock);

  // Decodes one block of `size` bytes into `out`, interleaved by channel.
  // Returns the frames written (samples per block), or 0 when the block is
  // shorter than needed or `outCapacity` (in samples) cannot hold them. A
  // predictor index beyond the table uses the table's last pair.
  std::size_t DecodeBlock(const std::uint8_t* block, std::size_t size, std::int16_t* out,
                          std::size_t outCapacity) const;

  const WaveFormatEx& Format() const { return m_format; }
  std::uint16_t SamplesPerBlock() const { return m_samplesPerBlock; }
  std::uint16_t CoefficientCount() const {
    return static_cast<std::uint16_t>(m_coefficients.size());
  }

 private:
  WaveFormatEx m_format;
  std::uint16_t m_samplesPerBlock;
  std::vector<Coefficients> m_coefficients;
};

}  // namespace tarnwick
