// The format record of a RIFF WAVE file: the fields of the "fmt " chunk up to
// and including the extra-size field, and the format tags this program reads.
#pragma once

#include <cstdint>

namespace tarnwick {

struct WaveFormatEx {
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samplesPerSec = 0;   // Hz
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;      // bytes per block (per frame for PCM)
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;       // bytes of format extension after this record
};

// The most channels of PCM or float samples this program reads, and so
// writes where it keeps a source's channels.
inline constexpr int kMaxWaveChannels = 8;

enum WaveFormatTag : std::uint16_t {
  WAVE_FORMAT_PCM = 0x0001,
  WAVE_FORMAT_ADPCM = 0x0002,        // Microsoft ADPCM
  WAVE_FORMAT_IEEE_FLOAT = 0x0003,
  WAVE_FORMAT_ALAW = 0x0006,
  WAVE_FORMAT_MULAW = 0x0007,
  WAVE_FORMAT_IMA_ADPCM = 0x0011,
  WAVE_FORMAT_GSM610 = 0x0031,
  WAVE_FORMAT_MPEG = 0x0050,
  WAVE_FORMAT_MPEGLAYER3 = 0x0055,
  WAVE_FORMAT_EXTENSIBLE = 0xFFFE,   // its sub-format names the encoding
};

}  // namespace tarnwick
