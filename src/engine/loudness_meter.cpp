#include "engine/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

constexpr int kMode = EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK;
constexpr double kPeakCeilingDb = -1.0;  // dBTP

// The library answers with its own codes; anything but success makes the
// meter useless, which callers see as a failed Add.
bool Succeeded(int code) { return code == EBUR128_SUCCESS; }

}  // namespace

struct LoudnessMeter::State {
  explicit State(ebur128_state* s) : state(s) {}
  ~State() { ebur128_destroy(&state); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ebur128_state* state;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

bool LoudnessMeter::Prepare(int channels, int rate) {
  if (!m_segments.empty() && channels == m_channels && rate == m_rate) return true;
  ebur128_state* state =
      ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), kMode);
  if (!state) return false;
  m_segments.push_back(std::make_unique<State>(state));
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
  // The library takes interleaved frames.
  const std::size_t count = static_cast<std::size_t>(n) * channels;
  const void* planes[2] = {first, second};
  int code;
  if (bits == 32) {
    m_floats.resize(count);
    for (int c = 0; c < channels; ++c) {
      const float* in = static_cast<const float*>(planes[c]);
      for (std::uint32_t i = 0; i < n; ++i) m_floats[i * channels + c] = in[i];
    }
    code = ebur128_add_frames_float(m_segments.back()->state, m_floats.data(), n);
  } else {
    m_shorts.resize(count);
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        const std::uint8_t* in = static_cast<const std::uint8_t*>(planes[c]);
        for (std::uint32_t i = 0; i < n; ++i)
          m_shorts[i * channels + c] = static_cast<std::int16_t>((in[i] - 128) * 256);
      } else {
        const std::int16_t* in = static_cast<const std::int16_t*>(planes[c]);
        for (std::uint32_t i = 0; i < n; ++i) m_shorts[i * channels + c] = in[i];
      }
    }
    code = ebur128_add_frames_short(m_segments.back()->state, m_shorts.data(), n);
  }
  if (!Succeeded(code)) m_failed = true;
  return !m_failed;
}

double LoudnessMeter::Peak() const {
  double peak = 0.0;
  for (const auto& segment : m_segments) {
    for (unsigned c = 0; c < segment->state->channels; ++c) {
      double p = 0.0;
      if (Succeeded(ebur128_true_peak(segment->state, c, &p))) peak = std::max(peak, p);
    }
  }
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
