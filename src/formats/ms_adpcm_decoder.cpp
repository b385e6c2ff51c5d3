#include "formats/ms_adpcm_decoder.h"

#include <algorithm>
#include <utility>

namespace tarnwick {
namespace {

constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                 768, 614, 512, 409, 307, 230, 230, 230};
constexpr std::int64_t kMinDelta = 16;
// Any larger delta already saturates every non-zero code; the bound keeps
// the adaptation arithmetic from overflowing on hostile data.
constexpr std::int64_t kMaxDelta = 1 << 21;

inline std::int16_t ReadS16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

CMsAdpcmDecoder::CMsAdpcmDecoder(const WaveFormatEx& format, std::uint16_t samplesPerBlock,
                                 std::vector<Coefficients> coefficients)
    : m_format(format), m_samplesPerBlock(samplesPerBlock),
      m_coefficients(std::move(coefficients)) {}

CMsAdpcmDecoder::~CMsAdpcmDecoder() = default;

std::size_t CMsAdpcmDecoder::BlockBytesNeeded(unsigned channels, unsigned samplesPerBlock) {
  const std::size_t codes =
      samplesPerBlock < 2 ? 0 : static_cast<std::size_t>(channels) * (samplesPerBlock - 2);
  return 7u * channels + (codes + 1) / 2;
}

bool CMsAdpcmDecoder::IsConsistent(const WaveFormatEx& format, std::uint16_t samplesPerBlock,
                                   std::size_t coefficientCount) {
  if (format.channels < 1 || format.channels > 2 || samplesPerBlock < 2) return false;
  if (coefficientCount < 1 || coefficientCount > kMaxCoefficients) return false;
  return format.blockAlign >= BlockBytesNeeded(format.channels, samplesPerBlock);
}

std::size_t CMsAdpcmDecoder::DecodeBlock(const std::uint8_t* block, std::size_t size,
                                         std::int16_t* out, std::size_t outCapacity) const {
  const unsigned channels = m_format.channels;
  const std::size_t frames = m_samplesPerBlock;
  if (channels < 1 || channels > 2 || frames < 2 || m_coefficients.empty()) return 0;
  if (size < BlockBytesNeeded(channels, m_samplesPerBlock) || outCapacity < frames * channels)
    return 0;

  // Header, each field per channel in turn: predictor index, initial delta,
  // sample 1, sample 2. Sample 2 is the first frame, sample 1 the second.
  Coefficients coef[2];
  std::int64_t delta[2] = {};
  std::int64_t sample1[2] = {};
  std::int64_t sample2[2] = {};
  for (unsigned c = 0; c < channels; ++c) {
    const std::size_t index = std::min<std::size_t>(block[c], m_coefficients.size() - 1);
    coef[c] = m_coefficients[index];
    delta[c] = ReadS16(block + channels + 2 * c);
    sample1[c] = ReadS16(block + 3 * channels + 2 * c);
    sample2[c] = ReadS16(block + 5 * channels + 2 * c);
    out[c] = static_cast<std::int16_t>(sample2[c]);
    out[channels + c] = static_cast<std::int16_t>(sample1[c]);
  }

  // Two codes per byte, high nibble first, channels alternating.
  const std::uint8_t* codes = block + 7 * channels;
  const std::size_t codeCount = channels * (frames - 2);
  std::int16_t* dst = out + 2 * channels;
  for (std::size_t i = 0; i < codeCount; ++i) {
    const unsigned c = static_cast<unsigned>(i % channels);
    const unsigned nibble = (i & 1) ? (codes[i / 2] & 0x0F) : (codes[i / 2] >> 4);
    const std::int64_t code = nibble >= 8 ? static_cast<std::int64_t>(nibble) - 16 : nibble;
    // The prediction rounds toward minus infinity (an arithmetic shift), as
    // the encoders do; rounding toward zero drifts from their reconstruction.
    const std::int64_t predictor = (sample1[c] * coef[c].coef1 + sample2[c] * coef[c].coef2) >> 8;
    const std::int64_t sample = std::clamp<std::int64_t>(predictor + code * delta[c], -32768, 32767);
    delta[c] = std::clamp<std::int64_t>(kAdaptation[nibble] * delta[c] / 256, kMinDelta, kMaxDelta);
    sample2[c] = sample1[c];
    sample1[c] = sample;
    dst[i] = static_cast<std::int16_t>(sample);
  }
  return frames;
}

}  // namespace tarnwick
