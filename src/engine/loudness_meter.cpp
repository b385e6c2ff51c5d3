/*
 * Measures the loudness and true peak of PCM blocks and turns them into a gain factor. Add and
 * AddChannels choose the channel weights and hand over to AddPlanes, which brings the samples to
 * floats and feeds them to the current segment. Figures and Together pool the blocks of every
 * segment, and NormaliseFactor works from their result. Nothing here locks, so adding to a meter
 * must not overlap with other calls on it.
 */
#include "engine/loudness_meter.h"

#include <algorithm>
#include <cmath>

#include "engine/gated_loudness.h"
#include "engine/true_peak.h"

namespace tarnwick {
namespace {

constexpr double kPeakCeilingDb = -1.0;  // dBTP

}  // namespace

struct LoudnessMeter::Segment {
  Segment(const std::vector<double>& weights, int rate)
      : loudness(weights, rate), peaks(weights.size(), TruePeak(rate)) {}
  GatedLoudness loudness;
  std::vector<TruePeak> peaks;  // one per channel
};

// Defined here because destroying the unique_ptr members needs Segment to be a complete type.
LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

LoudnessMeter::Segment& LoudnessMeter::SegmentFor(const std::vector<double>& weights, int rate) {
  // Only the last segment is compared: 44100, 48000, then 44100 Hz again makes three segments.
  if (m_segments.empty() || weights != m_weights || rate != m_rate) {
    m_segments.push_back(std::make_unique<Segment>(weights, rate));
    m_weights = weights;
    m_rate = rate;
  }
  return *m_segments.back();
}

void LoudnessMeter::Add(const void* first, const void* second, std::uint32_t n, int channels,
                        int bits, int rate) {
  static const std::vector<double> kMono{1.0}, kStereo{1.0, 1.0};
  const void* in[2] = {first, second};
  AddPlanes(in, n, channels == 1 ? kMono : kStereo, bits, rate);
}

void LoudnessMeter::AddChannels(const void* const* planes, std::uint32_t n,
                                const ChannelLayout& layout, int bits, int rate) {
  if (layout.positions != m_layout.positions) {
    m_layout = layout;
    m_layoutWeights = LoudnessWeights(layout);
  }
  AddPlanes(planes, n, m_layoutWeights, bits, rate);
}

void LoudnessMeter::AddPlanes(const void* const* in, std::uint32_t n,
                              const std::vector<double>& weights, int bits, int rate) {
  // Returns before SegmentFor, so an empty block opens no segment.
  if (n == 0) return;
  Segment& segment = SegmentFor(weights, rate);
  const int channels = static_cast<int>(weights.size());
  // Floats at full scale 1.0, one plane per channel.
  if (m_planes.size() < weights.size()) m_planes.resize(weights.size());
  std::vector<const float*>& planes = m_pointers;
  planes.resize(weights.size());
  for (int c = 0; c < channels; ++c) {
    if (bits == 32) {
      planes[c] = static_cast<const float*>(in[c]);
      continue;
    }
    // m_planes gets its size before this loop, so the pointers taken below stay valid until both
    // measurements have read them.
    std::vector<float>& plane = m_planes[c];
    plane.resize(n);
    if (bits == 8) {
      const std::uint8_t* from = static_cast<const std::uint8_t*>(in[c]);
      // Unsigned samples are centred on 128: 0 gives -1.0, 128 gives 0 and 255 about 0.992.
      for (std::uint32_t i = 0; i < n; ++i) plane[i] = (from[i] - 128) / 128.0f;
    } else {
      const std::int16_t* from = static_cast<const std::int16_t*>(in[c]);
      for (std::uint32_t i = 0; i < n; ++i) plane[i] = from[i] / 32768.0f;
    }
    planes[c] = plane.data();
  }
  for (int c = 0; c < channels; ++c) segment.peaks[c].Add(planes[c], n);
  segment.loudness.Add(planes.data(), n);
}

double LoudnessMeter::Peak() const {
  double peak = 0.0;
  for (const auto& segment : m_segments)
    for (const TruePeak& channel : segment->peaks) peak = std::max(peak, channel.Peak());
  return peak;
}

std::optional<LoudnessFigures> LoudnessMeter::Figures() const { return Together({this}); }

std::optional<LoudnessFigures> LoudnessMeter::Together(
    const std::vector<const LoudnessMeter*>& meters) {
  std::vector<const std::vector<double>*> blocks;
  double peak = 0.0;
  for (const LoudnessMeter* meter : meters) {
    for (const auto& segment : meter->m_segments) blocks.push_back(&segment->loudness.Blocks());
    peak = std::max(peak, meter->Peak());
  }
  // All blocks go in as one pool, so the result is not an average of each meter's loudness.
  const std::optional<double> loudness = GatedLoudness::Integrated(blocks);
  if (!loudness) return std::nullopt;
  return LoudnessFigures{*loudness, peak};
}

double NormaliseFactor(const std::optional<LoudnessFigures>& figures, double targetLufs) {
  if (!figures) return 1.0;
  double gainDb = targetLufs - figures->loudness;
  // Going from -20 to -14 LUFS asks for 6 dB, but a peak of 0.5 (-6.02 dB) leaves 5.02 dB, a
  // factor of about 1.78. A zero peak has no logarithm and sets no limit.
  if (figures->peak > 0.0)
    gainDb = std::min(gainDb, kPeakCeilingDb - 20.0 * std::log10(figures->peak));
  return std::pow(10.0, gainDb / 20.0);
}

}  // namespace tarnwick
