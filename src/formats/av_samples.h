// A decoder's frames in the carriers blocks travel in: the decoder's own
// sample format kept (16-bit, 32-bit with its valid bits, float, double),
// interleaved or planar frames copied into planar buffers.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/sample_format.h"

struct AVFrame;

namespace tarnwick {

// The carrier of FFmpeg's sample format `format` (an AVSampleFormat); for
// 16- and 32-bit integers `rawBits` (the decoder's bits per raw sample, 0 when it
// does not say) gives the valid bits. 64-bit integers travel as doubles.
// Null for a format no carrier takes.
std::optional<SampleFormat> CarrierOf(int format, int rawBits);

// Copies samples [from, from + count) of every channel of `frame` into
// `out[k]` for channel k, in the carrier CarrierOf gives for its format.
void CopyFrameSamples(const AVFrame& frame, int from, int count, void* const* out);

}  // namespace tarnwick
