// The sample rates a source may state. A header that says 0 Hz, or more
// than any audio interface runs at, describes no audio a target could take:
// such a file is refused when it is opened, before it reaches a list.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

inline constexpr std::uint64_t kMaxSourceRate = 768000;

inline bool IsSourceRate(std::uint64_t rate) { return rate >= 1 && rate <= kMaxSourceRate; }

// "unsupported sample rate: 0 Hz (1 to 768000 Hz)"
inline std::string UnsupportedSourceRate(std::uint64_t rate) {
  return "unsupported sample rate: " + std::to_string(rate) + " Hz (1 to " +
         std::to_string(kMaxSourceRate) + " Hz)";
}

}  // namespace tarnwick
