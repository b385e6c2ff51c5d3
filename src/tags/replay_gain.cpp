/*
 * Formats loudness and peak figures as tag texts; a gain is the reference minus the measured
 * loudness.
 */
#include "tags/replay_gain.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tarnwick {
namespace {

// Fixed-point text in the C form whatever the locale says.
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  std::string text(buffer, result.ptr);
  // A tiny negative value such as -0.001 prints as "-0.00"; without a nonzero digit the sign is
  // dropped.
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return text;
}

}  // namespace

std::string ReplayGainText(double loudness) {
  return Fixed(kReplayGainReference - loudness, 2) + " dB";
}

std::string ReplayPeakText(double peak) { return Fixed(peak, 6); }

std::string R128GainText(double loudness) {
  // At -18 LUFS this is (-23 + 18) * 256 = -1280.
  const double q = std::round((kR128Reference - loudness) * 256.0);
  return std::to_string(static_cast<int>(std::clamp(q, -32768.0, 32767.0)));
}

}  // namespace tarnwick
