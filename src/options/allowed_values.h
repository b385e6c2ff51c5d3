// The values each whole-number option may take: the lists and ranges its
// options page offers. The pages show these lists, the store and --set hold
// every option to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "options/conv_options.h"

namespace tarnwick {

// One of a list (each entry times a scale), or a range.
class AllowedValues {
 public:
  template <std::size_t N>
  static constexpr AllowedValues OneOf(const std::int32_t (&list)[N], std::int32_t scale = 1) {
    return AllowedValues(list, N, scale, 0, 0);
  }
  static constexpr AllowedValues Between(std::int32_t min, std::int32_t max) {
    return AllowedValues(nullptr, 0, 1, min, max);
  }

  bool Contains(std::int32_t value) const;
  // "one of 8, 16 or 24", "a whole number from 10 to 3000"; with `unit`,
  // each value divided by it (OGGBitRate's bit/s shown as kbps).
  std::string Describe(std::int32_t unit = 1) const;

 private:
  constexpr AllowedValues(const std::int32_t* list, std::size_t count, std::int32_t scale,
                          std::int32_t min, std::int32_t max)
      : m_list(list), m_count(count), m_scale(scale), m_min(min), m_max(max) {}

  const std::int32_t* m_list;
  std::size_t m_count;
  std::int32_t m_scale;
  std::int32_t m_min, m_max;
};

// kbps, as the MP3 page offers them.
inline constexpr std::int32_t kMp3BitRates[] = {8,  16,  24,  32,  40,  48,  56,  64,  80,
                                                96, 112, 128, 144, 160, 192, 224, 256, 320};
// Hz, as the MP3 page offers them; the Ogg page offers the same rates.
inline constexpr std::int32_t kMp3SampleRates[] = {8000,  11025, 12000, 16000, 22050,
                                                   24000, 32000, 44100, 48000};
inline constexpr const auto& kOggSampleRates = kMp3SampleRates;
// LAME's numbering: 0 stereo, 1 joint stereo, 3 mono.
inline constexpr std::int32_t kMp3ChannelModes[] = {0, 1, 3};
// kbps, as the Ogg page shows them; OGGBitRate holds them in bit/s.
inline constexpr std::int32_t kOggBitRatesKbps[] = {
    8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 192, 224, 256, 320, 400, 480};
// Hz, as the WAV and FLAC pages offer them.
inline constexpr std::int32_t kWavSampleRates[] = {6000,  8000,  11025, 12000,  16000,
                                                   22050, 24000, 32000, 44100,  48000,
                                                   88200, 96000, 176400, 192000};
inline constexpr std::int32_t kWavBitsPerSample[] = {8, 16, 24, 32};  // 32: floats
inline constexpr std::int32_t kChannelCounts[] = {1, 2};
inline constexpr std::int32_t kTagChoices[] = {TAG_ADD, TAG_KEEP, TAG_NONE};
inline constexpr std::int32_t kDestChoices[] = {DEST_SAME_AS_SOURCE, DEST_SPECIFIED_FOLDER};
inline constexpr std::int32_t kTargetExistsChoices[] = {TARGET_AUTO_RENAME, TARGET_OVERWRITE,
                                                        TARGET_SKIP};
// FLAC targets: 0 is the source's depth.
inline constexpr std::int32_t kFlacBitsPerSample[] = {0, 16, 24};
inline constexpr std::int32_t kMaxFlacCompressionLevel = 8;
// A check box: off or on.
inline constexpr std::int32_t kFlagValues[] = {0, 1};
// kbps, the Opus encoder's range; its bit-rate management: VBR, constrained
// VBR, CBR.
inline constexpr std::int32_t kMinOpusKbps = 6;
inline constexpr std::int32_t kMaxOpusKbps = 510;
inline constexpr std::int32_t kOpusBitRateModes[] = {0, 1, 2};
// Loudness: off, ReplayGain tags, normalise; the loudness normalising aims
// at, in LUFS.
inline constexpr std::int32_t kLoudnessOff = 0;
inline constexpr std::int32_t kLoudnessTags = 1;
inline constexpr std::int32_t kLoudnessNormalise = 2;
inline constexpr std::int32_t kLoudnessChoices[] = {kLoudnessOff, kLoudnessTags, kLoudnessNormalise};
inline constexpr std::int32_t kLoudnessTargets[] = {-14, -16, -18, -23};
// Percent, for the volume coefficients.
inline constexpr std::int32_t kMinAmplifyCoeff = 10;
inline constexpr std::int32_t kMaxAmplifyCoeff = 3000;

}  // namespace tarnwick
