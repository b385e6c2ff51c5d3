// Loudness figures and the tag texts made from them: ReplayGain 2.0
// (reference -18 LUFS, gains as "-3.52 dB", peaks as "0.988547") and the
// Opus R128 gains (reference -23 LUFS, Q7.8 dB as a decimal integer).
#pragma once

#include <optional>
#include <string>

namespace tarnwick {

inline constexpr double kReplayGainReference = -18.0;  // LUFS
inline constexpr double kR128Reference = -23.0;        // LUFS

// Integrated loudness (LUFS) and true peak (linear, 1.0 full scale) of
// some audio.
struct LoudnessFigures {
  double loudness = 0.0;
  double peak = 0.0;
};

// What a target's loudness tags hold: its own figures and, once its album
// ended, the album's.
struct LoudnessValues {
  LoudnessFigures track;
  std::optional<LoudnessFigures> album;
};

// "-3.52 dB": the gain that brings `loudness` to -18 LUFS, two decimals,
// never in the locale's form.
std::string ReplayGainText(double loudness);
// "0.988547": six decimals.
std::string ReplayPeakText(double peak);
// The gain to -23 LUFS in 1/256 dB, rounded and held within a 16-bit
// signed number, as a decimal text ("-1234").
std::string R128GainText(double loudness);

}  // namespace tarnwick
