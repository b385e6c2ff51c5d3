#include "engine/loudness_meter.h"

#include <ebur128.h>

#include "engine/true_peak.h"

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

// The true peak is measured by TruePeak, beside the library.
constexpr int kMode = EBUR128_MODE_I;
constexpr double kPeakCeilingDb = -1.0;  // dBTP

// The library answers with its own codes; anything but success makes the
// meter useless, which callers see as a failed Add.
bool Succeeded(int code) { return code == EBUR128_SUCCESS; }

}  // namespace

struct LoudnessMeter::State {
  State(ebur128_state* s, int channels, int rate) : state(s), peaks(channels, TruePeak(rate)) {}
  ~State() { ebur128_destroy(&state); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ebur128_state* state;
  std::vector<TruePeak> peaks;  // one per channel
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::Prepare(int channels, int rate) {
  if (!m_segments.empty() && channels == m_channels && rate == m_rate) return true;
  ebur128_state* state =
      ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), kMode);
  if (!state) return false;
  m_segments.push_back(std::make_unique<State>(state, channels, rate));
  m_channels = channels;
  m_rate = rate;
  return true;
}

bool LoudnessMeter::Add(const void* first, const void* second, std::uint32_t n, int channels,
                        int bits, int rate) {
  if (m_failed || n == 0) return !m_failed;
  if (!Prepare(channels, rate)) {
    m_failed = true;
    return false;
  }
  // Floats at full scale 1.0, per channel for the true peak, interleaved
  // for the library.
  const std::size_t count = static_cast<std::size_t>(n) * channels;
  const void* planes[2] = {first, second};
  m_floats.resize(count);
  m_plane.resize(n);
  State& segment = *m_segments.back();
  for (int c = 0; c < channels; ++c) {
    float* const out = m_plane.data();
    if (bits == 32) {
      const float* in = static_cast<const float*>(planes[c]);
      std::copy(in, in + n, out);
    } else if (bits == 8) {
      const std::uint8_t* in = static_cast<const std::uint8_t*>(planes[c]);
      for (std::uint32_t i = 0; i < n; ++i) out[i] = (in[i] - 128) / 128.0f;
    } else {
      const std::int16_t* in = static_cast<const std::int16_t*>(planes[c]);
      for (std::uint32_t i = 0; i < n; ++i) out[i] = in[i] / 32768.0f;
    }
    segment.peaks[c].Add(out, n);
    for (std::uint32_t i = 0; i < n; ++i) m_floats[i * channels + c] = out[i];
  }
  const int code = ebur128_add_frames_float(segment.state, m_floats.data(), n);
  if (!Succeeded(code)) m_failed = true;
  return !m_failed;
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
  std::vector<ebur128_state*> states;
  double peak = 0.0;
  for (const LoudnessMeter* meter : meters) {
    if (meter->m_failed) continue;
    for (const auto& segment : meter->m_segments) states.push_back(segment->state);
    peak = std::max(peak, meter->Peak());
  }
  double loudness = 0.0;
  if (states.empty() ||
      !Succeeded(ebur128_loudness_global_multiple(states.data(), states.size(), &loudness)) ||
      !std::isfinite(loudness))
    return std::nullopt;
  return LoudnessFigures{loudness, peak};
}

double NormaliseFactor(const std::optional<LoudnessFigures>& figures, double targetLufs) {
  if (!figures) return 1.0;
  double gainDb = targetLufs - figures->loudness;
  if (figures->peak > 0.0)
    gainDb = std::min(gainDb, kPeakCeilingDb - 20.0 * std::log10(figures->peak));
  return std::pow(10.0, gainDb / 20.0);
}

}  // namespace tarnwick
