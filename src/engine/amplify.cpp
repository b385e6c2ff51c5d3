#include "engine/amplify.h"

namespace tarnwick {
namespace {

// The exact product, truncated toward zero and clipped to lo..hi. A
// sample of at most 16 bits times a float's 24-bit mantissa fits a
// double's 53 bits: the product is exact, and fast.
long ScaleClipped(long value, float factor, long lo, long hi) {
  const double v = static_cast<double>(value) * static_cast<double>(factor);
  if (v > hi) return hi;
  if (v < lo) return lo;
  return static_cast<long>(v);  // conversion truncates toward zero
}

void Scale16(std::int16_t* samples, std::uint32_t n, float factor) {
  for (std::uint32_t i = 0; i < n; ++i)
    samples[i] = static_cast<std::int16_t>(ScaleClipped(samples[i], factor, -32767, 32767));
}

void Scale8(std::uint8_t* samples, std::uint32_t n, float factor) {
  for (std::uint32_t i = 0; i < n; ++i)
    samples[i] =
        static_cast<std::uint8_t>(ScaleClipped(long{samples[i]} - 128, factor, -128, 127) + 128);
}

}  // namespace

void Amplify16(std::int16_t* first, std::int16_t* second, std::uint32_t n, int channels,
               float factor) {
  Scale16(first, n, factor);
  if (channels == 2) Scale16(second, n, factor);
}

void Amplify8(std::uint8_t* first, std::uint8_t* second, std::uint32_t n, int channels,
              float factor) {
  Scale8(first, n, factor);
  if (channels == 2) Scale8(second, n, factor);
}

Amplification AmplificationFor(std::int32_t amplifyFlag, std::int32_t coefficient) {
  Amplification a;
  a.on = amplifyFlag != 0 && coefficient != 100;
  if (a.on) a.factor = static_cast<float>(coefficient) * 0.01f;
  return a;
}

void AmplifyF32(float* first, float* second, std::uint32_t n, int channels, float factor) {
  for (std::uint32_t i = 0; i < n; ++i) first[i] *= factor;
  if (channels == 2) {
    for (std::uint32_t i = 0; i < n; ++i) second[i] *= factor;
  }
}

}  // namespace tarnwick
