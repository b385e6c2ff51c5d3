// Conversions between the sample types blocks travel in, one buffer of one
// channel at a time. Narrowing to 16 bits is the one rounding every 16-bit
// path has always used; widening to float is exact for every integer type
// of up to 24 valid bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include "formats/sample_format.h"

namespace tarnwick {

// n samples of `from` as 16-bit samples: 32-bit integers rounded to the
// nearest 16-bit step (ties up, the top clamped); floats scaled by 32768,
// rounded, clamped, NaN silent; 16-bit copied; 8-bit unsigned shifted up.
void NarrowToS16(SampleType from, const void* in, std::int16_t* out, std::uint32_t n);

// n samples of `from` as floats at full scale 1.0: integers divided by their
// full scale, floats as they are (doubles rounded to float).
void WidenToF32(SampleType from, const void* in, float* out, std::uint32_t n);

// A float sample as a 24-bit integer: scaled by 2^23, rounded to nearest
// (ties to even), clamped; NaN is silence. Inline, as writers call it for
// every sample: the value is clamped first (the same result, since the
// bounds are whole numbers) and rounded by adding and taking away 1.5 × 2^52,
// which leaves a double of that size no fraction to keep.
inline std::int32_t F32ToS24(float v) {
  if (!(v == v)) return 0;
  constexpr double kRound = 6755399441055744.0;
  const double x = std::clamp(static_cast<double>(v) * 8388608.0, -8388608.0, 8388607.0);
  return static_cast<std::int32_t>((x + kRound) - kRound);
}

}  // namespace tarnwick
