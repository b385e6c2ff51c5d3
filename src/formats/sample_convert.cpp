/*
 * Turns a buffer of one channel's samples from any of the five carrier types into 16-bit integers
 * or floats. Both public functions switch on the source type and hand a per-sample lambda to one
 * shared loop; a source already in the target type is copied as bytes. No state is kept between
 * calls.
 */
#include "formats/sample_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tarnwick {
namespace {

// Adding half a step before the shift sends ties up: with shift 16, 32768 gives 1 and -32768 gives
// 0. The sum needs 64 bits, as 2147483647 + 32768 overflows 32; it comes to step 32768, hence the
// upper clamp. The lowest input lands on -32768 and needs none.
std::int16_t RoundShiftToS16(std::int64_t v, int shift) {
  const std::int64_t r = (v + (std::int64_t{1} << (shift - 1))) >> shift;
  return static_cast<std::int16_t>(std::min<std::int64_t>(r, 32767));
}

// Full scale is -1.0..1.0 (1.0 is 32768 steps); values beyond are clamped,
// NaN is silence.
std::int16_t FloatToS16(double v) {
  if (!(v == v)) return 0;
  // Clamped while still a double, since converting an out-of-range value to an integer is
  // undefined.
  return static_cast<std::int16_t>(std::clamp(std::floor(v * 32768.0 + 0.5), -32768.0, 32767.0));
}

template <typename In, typename Out, typename Convert>
void Each(const void* in, Out* out, std::uint32_t n, Convert convert) {
  const auto* p = static_cast<const In*>(in);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = convert(p[i]);
}

}  // namespace

void NarrowToS16(SampleType from, const void* in, std::int16_t* out, std::uint32_t n) {
  switch (from) {
    case SampleType::kU8:
      Each<std::uint8_t>(in, out, n,
                         [](std::uint8_t u) { return static_cast<std::int16_t>((u - 128) * 256); });
      break;
    case SampleType::kS16:
      std::memcpy(out, in, n * sizeof(std::int16_t));
      break;
    case SampleType::kS32:
      Each<std::int32_t>(in, out, n, [](std::int32_t v) { return RoundShiftToS16(v, 16); });
      break;
    case SampleType::kF32:
      Each<float>(in, out, n, [](float v) { return FloatToS16(v); });
      break;
    case SampleType::kF64:
      Each<double>(in, out, n, [](double v) { return FloatToS16(v); });
      break;
  }
}

void WidenToF32(SampleType from, const void* in, float* out, std::uint32_t n) {
  switch (from) {
    case SampleType::kU8:
      Each<std::uint8_t>(in, out, n, [](std::uint8_t u) { return (u - 128) * (1.0f / 128.0f); });
      break;
    case SampleType::kS16:
      Each<std::int16_t>(in, out, n, [](std::int16_t v) { return v * (1.0f / 32768.0f); });
      break;
    case SampleType::kS32:
      Each<std::int32_t>(in, out, n, [](std::int32_t v) {
        return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
      });
      break;
    case SampleType::kF32:
      std::memcpy(out, in, n * sizeof(float));
      break;
    case SampleType::kF64:
      Each<double>(in, out, n, [](double v) { return static_cast<float>(v); });
      break;
  }
}

}  // namespace tarnwick
