/*
 * Sends a synthetic signal through the resampler and works out level, leakage and delay from what
 * comes back. ConvertProbe picks the probe tone, feeds ProbeSignal block by block into a
 * CResampler, flushes it and stores input and output. MeasureProbe then takes that record with the
 * same two rates, because it derives the leak's frequency again from them and the stored probe
 * tone.
 */
#include "support/rate_probe.h"

#include <algorithm>
#include <cmath>

namespace tarnwick::test {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPulseSigma = 0.0005;
constexpr double kToneAmplitude = 0.4;

// Mirrors a non-negative frequency into 0..rate/2: 24696 Hz at 48000 becomes 23304 Hz.
double Fold(double hz, int rate) {
  const double r = std::fmod(hz, static_cast<double>(rate));
  return r > rate / 2.0 ? rate - r : r;
}

// No clipping is needed: the pulse peaks at 0.5 and has died away before the two tones start,
// which add up to 0.8 at most.
std::int16_t ToSample(double v) { return static_cast<std::int16_t>(std::lround(v * 32767)); }

}  // namespace

double ProbeSignal(std::uint64_t i, int rate, double probeHz) {
  const double t = static_cast<double>(i) / rate;
  const double d = (t - kPulseAt) / kPulseSigma;
  double v = 0.5 * std::exp(-0.5 * d * d);
  if (t >= kTonesFrom)
    v += kToneAmplitude * (std::sin(2 * kPi * kReferenceHz * t) + std::sin(2 * kPi * probeHz * t));
  return v;
}

double FoldedFrequency(double probeHz, int inRate, int outRate) {
  // Equal rates take the image branch. From 44100 to 48000 a 19404 Hz probe has its image at 24696
  // Hz, which folds to 23304 Hz.
  return outRate < inRate ? Fold(probeHz, outRate) : Fold(inRate - probeHz, outRate);
}

double ProbeFrequency(int inRate, int outRate) {
  // Falling, the probe sits just above the new Nyquist frequency (0.525 against 0.5 of the output
  // rate); otherwise it lies at 0.44 of the input rate. Whole hertz give whole cycles in the
  // one-second window.
  double probe = std::floor(outRate < inRate ? 0.525 * outRate : 0.44 * inRate);
  // Distortion of the reference tone would land on its folded harmonics and be counted as leakage,
  // so 3 Hz around each of the first 199 is avoided.
  const auto nearHarmonic = [&](double hz) {
    for (int k = 1; k < 200; ++k)
      if (std::fabs(Fold(k * kReferenceHz, outRate) - hz) < 3) return true;
    return false;
  };
  while (nearHarmonic(FoldedFrequency(probe, inRate, outRate))) probe += 5;
  return probe;
}

Component Measure(const std::vector<double>& v, std::size_t from, std::size_t count, double hz,
                  int rate) {
  double s = 0, c = 0;
  for (std::size_t k = from; k < from + count; ++k) {
    // The angle counts from the start of `v`, not of the window, so phases stay comparable with
    // the absolute time of ProbeSignal. For A sin(w + p) the sums scale to A cos p and A sin p,
    // which give back A and p.
    const double w = 2 * kPi * hz * static_cast<double>(k) / rate;
    s += v[k] * std::sin(w);
    c += v[k] * std::cos(w);
  }
  s *= 2.0 / static_cast<double>(count);
  c *= 2.0 / static_cast<double>(count);
  return {std::hypot(s, c), std::atan2(c, s)};
}

double Centre(const std::vector<double>& v, std::size_t from, std::size_t to) {
  double moment = 0, mass = 0;
  for (std::size_t k = from; k < to; ++k) {
    moment += static_cast<double>(k) * v[k];
    mass += v[k];
  }
  return mass != 0 ? moment / mass : 0;
}

// The floor turns a ratio of zero into -600 dB instead of minus infinity.
double Decibels(double ratio) { return 20 * std::log10(std::max(ratio, 1e-30)); }

Converted ConvertProbe(int inRate, int outRate, int inChannels, int outChannels,
                       std::uint32_t block, double probeHz) {
  Converted c;
  c.probeHz = probeHz > 0 ? probeHz : ProbeFrequency(inRate, outRate);
  CResampler r;
  r.m_inChannels = inChannels;
  r.m_inRate = inRate;
  r.m_inBits = 16;
  r.m_outChannels = outChannels;
  r.m_outRate = outRate;
  r.m_outBits = 16;
  if (!r.Prepare()) return c;
  c.prepared = true;
  const double sign = inChannels == 2 && outChannels == 2 ? -1 : 1;
  const auto total = static_cast<std::uint64_t>(kProbeSeconds * inRate);
  const std::uint32_t room = r.OutputCapacity(block);
  std::vector<std::int16_t> in1(block), in2(block), out1(room), out2(room);
  const auto collect = [&](std::uint32_t m) {
    for (std::uint32_t i = 0; i < m; ++i) {
      c.first.push_back(out1[i] / 32768.0);
      if (outChannels == 2) c.second.push_back(out2[i] / 32768.0);
    }
  };
  for (std::uint64_t at = 0; at < total;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(block, total - at));
    for (std::uint32_t i = 0; i < n; ++i) {
      const double v = ProbeSignal(at + i, inRate, c.probeHz);
      in1[i] = ToSample(v);
      in2[i] = ToSample(sign * v);
      // The source is stored after rounding to 16 bits, so levels are compared with what the stage
      // really received.
      c.source.push_back(in1[i] / 32768.0);
    }
    collect(r.Process(in1.data(), in2.data(), n, out1.data(), out2.data()));
    at += n;
    c.inTotal += n;
  }
  // The stage holds back samples until flushed; the call limit keeps one that never returns 0 from
  // hanging the test.
  for (int calls = 0; calls < 100000; ++calls) {
    const std::uint32_t m = r.Flush(out1.data(), out2.data());
    if (m == 0) break;
    collect(m);
  }
  return c;
}

ProbeFigures MeasureProbe(const Converted& c, const std::vector<double>& channel, int inRate,
                          int outRate, double sign) {
  ProbeFigures f;
  const auto inFrom = static_cast<std::size_t>(kWindowFrom * inRate);
  const auto outFrom = static_cast<std::size_t>(kWindowFrom * outRate);
  const auto outCount = static_cast<std::size_t>(outRate);
  // Both streams must reach 1.5 seconds; a shorter one leaves every figure at zero.
  if (channel.size() < outFrom + outCount || c.source.size() < inFrom + inRate) return f;

  const Component source = Measure(c.source, inFrom, static_cast<std::size_t>(inRate),
                                   kReferenceHz, inRate);
  const Component reference = Measure(channel, outFrom, outCount, kReferenceHz, outRate);
  const Component leak =
      Measure(channel, outFrom, outCount, FoldedFrequency(c.probeHz, inRate, outRate), outRate);
  f.levelChangeDb = Decibels(reference.amplitude / source.amplitude);
  f.rejectionDb = Decibels(leak.amplitude / reference.amplitude);

  // A negated channel is a half-cycle turn of the phase, not a delay.
  double phase = reference.phase - (sign < 0 ? kPi : 0);
  // Wrapped to half a cycle either way, so this figure is ambiguous beyond about 24 samples at
  // 48000 Hz. A lagging phase gives a positive shift.
  phase = std::remainder(phase, 2 * kPi);
  f.phaseShiftSamples = -phase / (2 * kPi * kReferenceHz) * outRate;

  // The pulse: the sign-corrected channel around its ideal centre.
  const double ideal = kPulseAt * outRate;
  // From 0.05 to 0.15 seconds, which ends before the tones begin and would pull the centre away.
  const auto from = static_cast<std::size_t>(0.5 * kPulseAt * outRate);
  const auto to = static_cast<std::size_t>(1.5 * kPulseAt * outRate);
  std::vector<double> pulse(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(to));
  for (double& v : pulse) v *= sign;
  f.shiftSamples = Centre(pulse, from, to) - ideal;
  return f;
}

}  // namespace tarnwick::test
