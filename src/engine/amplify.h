// Volume scaling of a PCM block in place, with clipping.
#pragma once

#include <cstdint>

namespace tarnwick {

// Scales n 16-bit samples of `first`, and of `second` when `channels` is 2.
// Each product is taken exactly (extended precision), truncated toward zero
// and clipped to -32767..32767.
void Amplify16(std::int16_t* first, std::int16_t* second, std::uint32_t n, int channels,
               float factor);

// The same for 8-bit unsigned samples (128 is silence): the distance from
// 128 is scaled, truncated toward zero and clipped to -128..127.
void Amplify8(std::uint8_t* first, std::uint8_t* second, std::uint32_t n, int channels,
              float factor);

// The same for float samples: scaled, never clipped (a float target keeps
// what lies beyond full scale; an integer target clamps when it stores).
void AmplifyF32(float* first, float* second, std::uint32_t n, int channels, float factor);

// Amplification of one target: on when the flag is set and the coefficient
// is not 100; the factor is coefficient × 0.01 held as a 32-bit float.
struct Amplification {
  bool on = false;
  float factor = 1.0f;
};
Amplification AmplificationFor(std::int32_t amplifyFlag, std::int32_t coefficient);

}  // namespace tarnwick
