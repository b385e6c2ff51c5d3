// Addresses and texts that are settings of this build.
#pragma once

#include <string>

namespace tarnwick {

// Web address of Brindle, the maker's converter between WAV and MP3.
inline constexpr const char kBrindleAddress[] = "https://www.velmora.example/brindle/";

// The support e-mail address named at the end of the failure summary.
inline constexpr const char kSupportAddress[] = "support@tarnwick.invalid";

// The Status text of a row whose pair of formats is left to Brindle.
inline std::string SkippedPairText() {
  return std::string("Skipped. Please use Brindle (") + kBrindleAddress +
         ") to convert between WAV and MP3.";
}

}  // namespace tarnwick
