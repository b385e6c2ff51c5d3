/*
 * Decodes IMA ADPCM one block at a time into interleaved 16-bit samples. Each block's header seeds
 * a predictor and step index per channel, and every 4-bit code then moves both. That state is
 * local to DecodeBlock, so blocks can be decoded in any order.
 */
#include "formats/ima_adpcm_decoder.h"

#include <algorithm>

namespace tarnwick {
namespace {

struct ChannelState {
  int sample;
  int index;
};

// One 4-bit code applied to a channel's state; returns the new sample.
inline std::int16_t DecodeNibble(ChannelState& st, unsigned code) {
  // The step is read before the index moves, so a code affects only later steps. With step 16,
  // code 5 adds 2 + 4 + 16 = 22 and code 13 subtracts it.
  const int step = kImaStepTable[st.index];
  int diff = step >> 3;
  if (code & 1) diff += step >> 2;
  if (code & 2) diff += step >> 1;
  if (code & 4) diff += step;
  if (code & 8) diff = -diff;
  // Later codes build on the clamped value, which also keeps the cast below lossless.
  st.sample = std::clamp(st.sample + diff, -32768, 32767);
  st.index = std::clamp(st.index + kImaIndexTable[code], 0, kImaMaxStepIndex);
  return static_cast<std::int16_t>(st.sample);
}

}  // namespace

CImaAdpcmDecoder::CImaAdpcmDecoder(const WaveFormatEx& format, std::uint16_t samplesPerBlock)
    : m_format(format), m_samplesPerBlock(samplesPerBlock) {}

CImaAdpcmDecoder::~CImaAdpcmDecoder() = default;

std::size_t CImaAdpcmDecoder::BlockBytesNeeded(unsigned channels, unsigned samplesPerBlock) {
  if (samplesPerBlock == 0) return 4u * channels;
  // Rounds up to whole groups: 505 mono samples need 63 groups, or 256 bytes with the header.
  const std::size_t groups = (static_cast<std::size_t>(samplesPerBlock) - 1 + 7) / 8;
  return 4u * channels + groups * 4u * channels;
}

bool CImaAdpcmDecoder::IsConsistent(const WaveFormatEx& format, std::uint16_t samplesPerBlock) {
  if (format.channels < 1 || format.channels > 2 || samplesPerBlock < 1) return false;
  return format.blockAlign >= BlockBytesNeeded(format.channels, samplesPerBlock);
}

std::size_t CImaAdpcmDecoder::DecodeBlock(const std::uint8_t* block, std::size_t size,
                                          std::int16_t* out, std::size_t outCapacity) const {
  const unsigned channels = m_format.channels;
  const std::size_t frames = m_samplesPerBlock;
  if (channels < 1 || channels > 2 || frames < 1) return 0;
  // The capacity counts samples over all channels, not frames. A short block yields 0 with nothing
  // written.
  if (size < BlockBytesNeeded(channels, m_samplesPerBlock) || outCapacity < frames * channels)
    return 0;

  // Per-channel header: initial sample, step index, reserved byte. The
  // initial samples are the first frame.
  ChannelState state[2] = {};
  for (unsigned c = 0; c < channels; ++c) {
    const std::uint8_t* h = block + 4 * c;
    state[c].sample = static_cast<std::int16_t>(h[0] | (h[1] << 8));
    // The header byte can reach 255, so it is capped before it indexes the step table.
    state[c].index = std::min<int>(h[2], kImaMaxStepIndex);
    out[c] = static_cast<std::int16_t>(state[c].sample);
  }

  // Then 4-byte groups per channel in turn, each holding 8 codes of that
  // channel, low nibble first.
  const std::uint8_t* codes = block + 4 * channels;
  const std::size_t groups = (frames - 1 + 7) / 8;
  for (std::size_t g = 0; g < groups; ++g) {
    for (unsigned c = 0; c < channels; ++c) {
      const std::uint8_t* group = codes + (g * channels + c) * 4;
      for (unsigned k = 0; k < 8; ++k) {
        const std::size_t frame = 1 + g * 8 + k;
        // The last group may be partly unused: with 10 frames, the second group supplies only
        // frame 9. The break leaves this channel's group only.
        if (frame >= frames) break;
        const unsigned code = (group[k / 2] >> ((k & 1) * 4)) & 0x0F;
        out[frame * channels + c] = DecodeNibble(state[c], code);
      }
    }
  }
  return frames;
}

}  // namespace tarnwick
