/*
 * Picks the sample type that blocks carry for a decoder's format and copies stretches of a decoded
 * frame into one buffer per channel in that type. Both functions reduce the format to its packed
 * form first, so planar and interleaved frames of one kind share a carrier. Only 64-bit integers
 * change value on the way; the rest move bit for bit.
 */
#include "formats/av_samples.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstring>

namespace tarnwick {
namespace {

// One channel of an interleaved frame into its planar buffer.
template <typename T>
void Deinterleave(const std::uint8_t* data, int channels, int channel, int from, int count,
                  void* out) {
  // The first wanted sample: in stereo, from 10 and channel 1 start at index 21, and the loop then
  // steps by 2.
  const T* in =
      reinterpret_cast<const T*>(data) + static_cast<std::size_t>(from) * channels + channel;
  T* to = static_cast<T*>(out);
  for (int i = 0; i < count; ++i) to[i] = in[static_cast<std::size_t>(i) * channels];
}

// 64-bit integers at full scale as doubles at full scale.
void S64ToF64(const std::int64_t* in, std::size_t step, int count, double* out) {
  // Dividing by 2^63 puts the lowest integer at exactly -1.0; a double's 53-bit mantissa rounds
  // the low bits of large values.
  for (int i = 0; i < count; ++i)
    out[i] = static_cast<double>(in[static_cast<std::size_t>(i) * step]) / 9223372036854775808.0;
}

}  // namespace

std::optional<SampleFormat> CarrierOf(int format, int rawBits) {
  switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
    case AV_SAMPLE_FMT_U8:
      return SampleFormat{SampleType::kU8, 8};
    case AV_SAMPLE_FMT_S16:  // an 8-bit WavPack's samples fill the upper 8 bits
      // A rawBits of 0, or one outside 4 to 15, means the full 16 bits; 12 stays 12.
      return SampleFormat{SampleType::kS16, rawBits >= 4 && rawBits < 16 ? rawBits : 16};
    case AV_SAMPLE_FMT_S32:
      // 17 to 24 raw bits all count as 24, so 20 gives 24, while 0 gives 32.
      return SampleFormat{SampleType::kS32, rawBits > 16 && rawBits <= 24 ? 24 : 32};
    case AV_SAMPLE_FMT_FLT:
      return SampleFormat{SampleType::kF32, 32};
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_S64:
      return SampleFormat{SampleType::kF64, 64};
    default:
      return std::nullopt;
  }
}

// The caller keeps from + count within the frame's samples and gives each channel a buffer for
// count samples; nothing is checked here.
void CopyFrameSamples(const AVFrame& frame, int from, int count, void* const* out) {
  const auto format = static_cast<AVSampleFormat>(frame.format);
  const int channels = frame.ch_layout.nb_channels;
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  const std::size_t bytes = static_cast<std::size_t>(av_get_bytes_per_sample(format));
  for (int k = 0; k < channels; ++k) {
    // Tested before planar, since these samples need converting even when a plain copy would fit
    // their arrangement.
    if (packed == AV_SAMPLE_FMT_S64) {
      const auto* in = reinterpret_cast<const std::int64_t*>(planar ? frame.extended_data[k]
                                                                    : frame.extended_data[0]);
      const std::size_t step = planar ? 1 : static_cast<std::size_t>(channels);
      S64ToF64(in + static_cast<std::size_t>(from) * step + (planar ? 0 : k), step, count,
               static_cast<double*>(out[k]));
    } else if (planar) {
      std::memcpy(out[k], frame.extended_data[k] + static_cast<std::size_t>(from) * bytes,
                  static_cast<std::size_t>(count) * bytes);
    } else if (bytes == 1) {
      Deinterleave<std::uint8_t>(frame.extended_data[0], channels, k, from, count, out[k]);
    } else if (bytes == 2) {
      Deinterleave<std::int16_t>(frame.extended_data[0], channels, k, from, count, out[k]);
    } else if (bytes == 4) {
      // Float frames come here too: the type is chosen by width alone, because the bits are only
      // moved.
      Deinterleave<std::int32_t>(frame.extended_data[0], channels, k, from, count, out[k]);
    } else {
      Deinterleave<std::int64_t>(frame.extended_data[0], channels, k, from, count, out[k]);
    }
  }
}

}  // namespace tarnwick
