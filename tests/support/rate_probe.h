// A probe signal for the rate conversion stage and its measurements, shared
// by the stage's tests and its benchmark.
//
// The signal (as -1..1) has two parts: a Gaussian pulse centred on
// kPulseAt seconds (sigma 0.5 ms, so it lies far inside every passband),
// then from kTonesFrom seconds a reference tone near 1 kHz plus a second tone
// at `probeHz`, both at amplitude 0.4 and with the phase of absolute time. The
// pulse's centre in the output shows the time alignment; the tones' levels
// over the whole second from kWindowFrom show the in-band level and the
// rejection of whatever lands outside the band.
//
// The reference is 997 Hz, not 1000: a prime frequency makes the 16-bit
// rounding error of the output repeat only once a second, so it spreads over
// every 1 Hz bin instead of piling up (about -105 dB) on the multiples of
// gcd(rate, 1000) Hz, where a leak would then be measured wrongly.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/resampler.h"

namespace tarnwick::test {

constexpr double kPulseAt = 0.1;
constexpr double kTonesFrom = 0.25;
constexpr double kWindowFrom = 0.5;
constexpr double kProbeSeconds = 1.6;  // the window's second plus a margin
constexpr double kReferenceHz = 997;

double ProbeSignal(std::uint64_t i, int rate, double probeHz);

// Where the probe tone ends up at the output rate: a tone above the output's
// Nyquist folds back (aliasing); when rising in rate, the first image of the
// tone (input rate - tone) is what leaks, folded likewise.
double FoldedFrequency(double probeHz, int inRate, int outRate);

// A probe tone for a rate pair: when falling, midway between the two
// Nyquist frequencies (so above the new one); when rising, 0.4 of the input
// rate (inside the input's band). Moved up by a few hertz where needed, so
// that its fold keeps clear of the reference's harmonics.
double ProbeFrequency(int inRate, int outRate);

// The amplitude of the `hz` component of v[from, from + count) at `rate`
// (exact for whole cycles in the window), and its phase against
// sin(2 pi hz k / rate).
struct Component {
  double amplitude = 0, phase = 0;
};
Component Measure(const std::vector<double>& v, std::size_t from, std::size_t count, double hz,
                  int rate);

// The centre (first moment) of v[from, to), in samples.
double Centre(const std::vector<double>& v, std::size_t from, std::size_t to);

double Decibels(double ratio);

// One converted probe stream: the stage's output per channel as -1..1.
struct Converted {
  std::vector<double> first, second;
  std::vector<double> source;  // the first input channel as given, -1..1
  std::uint64_t inTotal = 0;
  double probeHz = 0;
  bool prepared = false;
};

// Runs the probe signal with `probeHz` (0: ProbeFrequency) through a stage
// prepared on the spot, 16-bit samples in blocks of `block`, and flushes it.
// The second input channel is the first negated when two stay two, the same
// signal otherwise (so a mix keeps it).
Converted ConvertProbe(int inRate, int outRate, int inChannels, int outChannels,
                       std::uint32_t block, double probeHz = 0);

// The measurements of one channel of a converted probe.
struct ProbeFigures {
  double levelChangeDb = 0;  // reference tone, output against source
  double rejectionDb = 0;    // folded probe tone against the reference, output
  double shiftSamples = 0;   // pulse centre, output against its ideal place
  double phaseShiftSamples = 0;  // the same from the reference tone's phase
};
ProbeFigures MeasureProbe(const Converted& c, const std::vector<double>& channel, int inRate,
                          int outRate, double sign);

}  // namespace tarnwick::test
