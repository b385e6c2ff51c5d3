// The sample formats blocks travel in. A reader delivers planar buffers of
// one carrier type; the valid bits say how much of it the source fills.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnwick {

enum class SampleType : std::uint8_t {
  kU8,   // unsigned 8-bit, 128 is silence
  kS16,  // signed 16-bit
  kS32,  // signed 32-bit at full scale: a 24-bit sample fills the high 24 bits
  kF32,  // single-precision float, full scale -1.0..1.0
  kF64,  // double-precision float, full scale -1.0..1.0
};

struct SampleFormat {
  SampleType type = SampleType::kS16;
  int validBits = 16;  // integers: 1 to 32, the upper bits of the carrier; floats: 32 or 64

  bool operator==(const SampleFormat& o) const {
    return type == o.type && validBits == o.validBits;
  }
  bool operator!=(const SampleFormat& o) const { return !(*this == o); }
};

inline constexpr std::size_t BytesPerSample(SampleType type) {
  switch (type) {
    case SampleType::kU8: return 1;
    case SampleType::kS16: return 2;
    case SampleType::kS32:
    case SampleType::kF32: return 4;
    case SampleType::kF64: return 8;
  }
  return 2;
}

// Wider than the 16 bits every lossy encoder and the classic targets take.
inline constexpr bool IsWide(SampleType type) {
  return type == SampleType::kS32 || type == SampleType::kF32 || type == SampleType::kF64;
}

}  // namespace tarnwick
