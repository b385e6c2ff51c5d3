// Which resampler an Opus target should use for a source that is not at
// 48 kHz: libopusenc's own (the source's rate given to the encoder) or the
// pipeline's conversion stage (libsoxr, high quality) in front of an encoder
// at 48 kHz.
//
// `opus_resampling_bench [SECONDS]` (default 20) encodes tones at 437, 1789,
// 3203 Hz, and where the source's band holds them 9001 and 15013 Hz
// (stereo, 0.15 each), from 8, 22.05, 44.1 and 96 kHz, both ways, at 64,
// 128, 256 and 510 kbps, decodes each file at 48 kHz and prints:
// - the CPU time of resampling and encoding (best of three);
// - the signal-to-residual ratio: the decoded audio against the best fit of
//   the known tones (amplitude and phase per tone) over its middle half, so
//   the codec's noise, the resampler's images and aliases and its ripple
//   all count, and a time shift does not;
// - the level left where the resampler should leave nothing, against a tone
//   of 0.15: for 96 kHz the alias of an extra 30011 Hz tone (at 17989 Hz),
//   for the slower sources the image of the highest tone (rate - tone);
// - the decoded length against the source's at 48 kHz.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/conversion_stage.h"
#include "formats/opus_reader.h"
#include "formats/opus_writer.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

std::vector<double> TonesFor(int rate) {
  std::vector<double> tones = {437, 1789, 3203};
  for (double f : {9001.0, 15013.0})
    if (f < 0.45 * rate) tones.push_back(f);
  return tones;
}

// A tone the resampler must remove, and where what it leaves lands at
// 48 kHz: above 24 kHz for a faster source (its alias), else none; for a
// slower source the image of its highest tone (rate - tone).
struct Leak {
  double tone = 0;  // an extra source tone, 0 for none
  double at = 0;    // where to measure
};
Leak LeakFor(int rate) {
  if (rate > 48000) return {30011, 48000 - 30011};
  const double top = TonesFor(rate).back();
  return {0, rate - top};
}

std::vector<float> MakeChannel(int rate, std::size_t frames, int channel) {
  std::vector<float> pcm(frames);
  std::vector<double> tones = TonesFor(rate);
  if (LeakFor(rate).tone > 0) tones.push_back(LeakFor(rate).tone);
  for (std::size_t i = 0; i < frames; ++i) {
    double v = 0;
    for (std::size_t k = 0; k < tones.size(); ++k)
      v += 0.15 * std::sin(2 * M_PI * tones[k] * i / rate + channel + 0.7 * k);
    pcm[i] = static_cast<float>(v);
  }
  return pcm;
}

// Signal over residual, in dB, of `x` (at 48 kHz) against the best fit of
// `tones`: least squares over sin and cos of each tone plus a constant.
double FitRatio(const std::vector<float>& x, const std::vector<double>& tones) {
  const std::size_t from = x.size() / 4, n = x.size() / 2;
  const std::size_t m = 2 * tones.size() + 1;
  std::vector<double> ata(m * m, 0.0), atb(m, 0.0), row(m);
  for (std::size_t i = from; i < from + n; ++i) {
    for (std::size_t k = 0; k < tones.size(); ++k) {
      const double w = 2 * M_PI * tones[k] * i / 48000.0;
      row[2 * k] = std::sin(w);
      row[2 * k + 1] = std::cos(w);
    }
    row[m - 1] = 1;
    for (std::size_t a = 0; a < m; ++a) {
      atb[a] += row[a] * x[i];
      for (std::size_t b = 0; b < m; ++b) ata[a * m + b] += row[a] * row[b];
    }
  }
  // Gaussian elimination with partial pivoting.
  for (std::size_t c = 0; c < m; ++c) {
    std::size_t p = c;
    for (std::size_t r = c + 1; r < m; ++r)
      if (std::fabs(ata[r * m + c]) > std::fabs(ata[p * m + c])) p = r;
    for (std::size_t k = 0; k < m; ++k) std::swap(ata[c * m + k], ata[p * m + k]);
    std::swap(atb[c], atb[p]);
    for (std::size_t r = c + 1; r < m; ++r) {
      const double f = ata[r * m + c] / ata[c * m + c];
      for (std::size_t k = c; k < m; ++k) ata[r * m + k] -= f * ata[c * m + k];
      atb[r] -= f * atb[c];
    }
  }
  std::vector<double> coef(m);
  for (std::size_t c = m; c-- > 0;) {
    double s = atb[c];
    for (std::size_t k = c + 1; k < m; ++k) s -= ata[c * m + k] * coef[k];
    coef[c] = s / ata[c * m + c];
  }
  double signal = 0, residual = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    double fit = coef[m - 1];
    for (std::size_t k = 0; k < tones.size(); ++k) {
      const double w = 2 * M_PI * tones[k] * i / 48000.0;
      fit += coef[2 * k] * std::sin(w) + coef[2 * k + 1] * std::cos(w);
    }
    signal += fit * fit;
    residual += (x[i] - fit) * (x[i] - fit);
  }
  return 10 * std::log10(signal / residual);
}

// The level of `frequency` in `x` (48 kHz) in dB against a tone of 0.15.
double LevelDb(const std::vector<float>& x, double frequency) {
  const std::size_t from = x.size() / 4, n = x.size() / 2;
  double re = 0, im = 0;
  for (std::size_t i = from; i < from + n; ++i) {
    const double w = 2 * M_PI * frequency * i / 48000.0;
    re += x[i] * std::cos(w);
    im += x[i] * std::sin(w);
  }
  return 20 * std::log10(2 * std::hypot(re, im) / n / 0.15);
}

struct Result {
  double cpu = 1e9;
  double ratio = 0, leak = 0;
  long long lengthError = 0;
};

// Encodes the channels to `path` at `kbps`, through the stage when `ours`.
bool Encode(const std::string& path, const std::vector<float>& left,
            const std::vector<float>& right, int rate, int kbps, bool ours) {
  COpusWriter writer;
  if (!writer.Open(path)) return false;
  const int encoderRate = ours ? 48000 : rate;
  if (!writer.Start(encoderRate, 2, kbps, COpusWriter::kVbr)) return false;
  ConversionStage stage;
  if (ours && !stage.Prepare(2, rate, 32, 2, 48000, 32)) return false;
  const auto write = [&](std::uint32_t m) {
    return writer.Write(static_cast<const float*>(stage.First()),
                        static_cast<const float*>(stage.Second()), m);
  };
  for (std::size_t at = 0; at < left.size(); at += ConversionStage::kBlock) {
    const auto n = static_cast<std::uint32_t>(
        std::min<std::size_t>(ConversionStage::kBlock, left.size() - at));
    if (stage.Active()) {
      if (!write(stage.Process(&left[at], &right[at], n))) return false;
    } else if (!writer.Write(&left[at], &right[at], n)) {
      return false;
    }
  }
  if (!stage.Drain(write)) return false;
  return writer.Close();
}

std::vector<float> DecodeLeft(const std::string& path) {
  COpusReader reader;
  std::vector<float> out;
  if (!reader.OpenSource(path)) return out;
  std::vector<std::vector<float>> buffers(reader.Facts().bufferChannels,
                                          std::vector<float>(AudioReader::kMaxBlock));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  std::uint32_t n = 0;
  while (reader.Read(pointers.data(), n) == ReadStatus::kData)
    out.insert(out.end(), buffers[0].begin(), buffers[0].begin() + n);
  out.insert(out.end(), buffers[0].begin(), buffers[0].begin() + n);
  return out;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  test::TempDir dir;
  const std::string path = dir.File("probe.opus");
  std::printf("%7s %5s | %31s | %31s | %s\n", "rate", "kbps",
              "libopusenc: CPU s  S/R dB leak", "stage+enc:  CPU s  S/R dB leak",
              "length error (smp)");
  for (const int rate : {8000, 22050, 44100, 96000}) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const std::vector<float> left = MakeChannel(rate, frames, 0), right = MakeChannel(rate, frames, 1);
    const auto expected = static_cast<long long>(std::llround(frames * 48000.0 / rate));
    for (const int kbps : {64, 128, 256, 510}) {
      Result results[2];
      for (int way = 0; way < 2; ++way) {
        for (int round = 0; round < 3; ++round) {
          const double start = CpuSeconds();
          if (!Encode(path, left, right, rate, kbps, way == 1)) {
            std::fprintf(stderr, "encoding failed\n");
            return 1;
          }
          results[way].cpu = std::min(results[way].cpu, CpuSeconds() - start);
        }
        const std::vector<float> decoded = DecodeLeft(path);
        results[way].ratio = FitRatio(decoded, TonesFor(rate));
        results[way].leak = LevelDb(decoded, LeakFor(rate).at);
        results[way].lengthError = static_cast<long long>(decoded.size()) - expected;
      }
      std::printf("%7d %5d | %13.3f %8.1f %8.1f | %13.3f %8.1f %8.1f | %+lld / %+lld\n", rate,
                  kbps, results[0].cpu, results[0].ratio, results[0].leak, results[1].cpu,
                  results[1].ratio, results[1].leak, results[0].lengthError,
                  results[1].lengthError);
    }
  }
  return 0;
}
