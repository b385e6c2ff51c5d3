// Conversions between the sample types blocks travel in, one buffer of one
// channel at a time. Narrowing to 16 bits is the one rounding every 16-bit
// path has always used; widening to float is exact for every integer type
// of up to 24 valid bits.
#pragma once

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

// A float sample as a 24-bit integer: scaled by 2^23, rounded to nearest,
// clamped; NaN is silence.
std::int32_t F32ToS24(float v);

}  // namespace tarnwick
