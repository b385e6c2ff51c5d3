// The rate conversion stage against sox's own rate effect.
//
// `resampler_bench` (no arguments) does both parts below.
//
// Quality (`--quality`): generated tones through CResampler, 16-bit stereo:
// the level of the 1 kHz reference against the source's, the level of what a
// tone outside the band leaves behind (its alias when falling in rate, its
// image when rising) against the reference, and the time shift of the output
// against the input, for 44.1 -> 22.05 kHz (a 15 kHz tone, alias at 7050 Hz),
// 48 -> 44.1 kHz and 8 -> 44.1 kHz.
//
// Speed and memory (`--sox [pairs]`): a 3-minute 44.1 kHz stereo Ogg file
// (made once, kept in /tmp/tarnwick-bench-cache) converted to a 22.05 kHz
// 16-bit stereo WAV file, alternately by the Ogg to WAV pipeline and by
// `sox IN -r 22050 OUT rate -h`, each run in a child process of its own
// (5 pairs unless given). Prints each run's CPU time (user + system) and peak
// resident set size from wait4, the ratio per pair and the median ratio.
// Skipped when sox is not installed.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "support/test_row.h"
#include "options/conv_options.h"
#include "support/audio_maker.h"
#include "support/rate_probe.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

// ---- Quality --------------------------------------------------------------

int Quality() {
  struct Pair {
    int in, out;
    double probeHz;  // 0: the probe's own choice
  };
  const Pair pairs[] = {{44100, 22050, 15000}, {48000, 44100, 0}, {8000, 44100, 0}};
  std::printf("%-16s %9s %10s %12s %12s %12s\n", "rates", "probe Hz", "leak at Hz",
              "level dB", "rejection dB", "shift smp");
  for (const Pair& p : pairs) {
    const test::Converted c = test::ConvertProbe(p.in, p.out, 2, 2, 1152, p.probeHz);
    if (!c.prepared) {
      std::fprintf(stderr, "%d -> %d: the stage cannot be prepared\n", p.in, p.out);
      return 1;
    }
    for (int ch = 0; ch < 2; ++ch) {
      const test::ProbeFigures f =
          test::MeasureProbe(c, ch == 0 ? c.first : c.second, p.in, p.out, ch == 0 ? 1 : -1);
      std::printf("%6d -> %-6d %9.0f %10.0f %12.4f %12.1f %12.3f%s\n", p.in, p.out, c.probeHz,
                  test::FoldedFrequency(c.probeHz, p.in, p.out), f.levelChangeDb, f.rejectionDb,
                  f.shiftSamples, ch == 0 ? "" : "  (second channel)");
    }
  }
  return 0;
}

// ---- Speed and memory against sox ----------------------------------------

constexpr const char* kCacheDir = "/tmp/tarnwick-bench-cache";
constexpr long kRate = 44100;

std::string CachedSource() {
  ::mkdir(kCacheDir, 0755);
  const std::string path = std::string(kCacheDir) + "/resample-3min.ogg";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  std::fprintf(stderr, "making %s (once)...\n", path.c_str());
  // Tones with noise on top: work in every band for the decoder and the filter.
  test::TestOggSpec spec;
  spec.channels = 2;
  spec.rate = kRate;
  spec.quality = 0.4f;
  const std::size_t frames = 180 * kRate;
  spec.pcm = test::MakePcm(2, kRate, frames, test::Signal::kTone, 0.35);
  const std::vector<std::int16_t> noise = test::MakePcm(2, kRate, frames, test::Signal::kNoise, 0.12);
  for (std::size_t i = 0; i < spec.pcm.size(); ++i)
    spec.pcm[i] = static_cast<std::int16_t>(spec.pcm[i] + noise[i]);
  const std::string part = path + ".part";
  if (!test::WriteTestOgg(part, spec) || std::rename(part.c_str(), path.c_str()) != 0) return {};
  return path;
}

struct Run {
  bool ok = false;
  double cpu = 0;  // user + system seconds
  long maxRssKiB = 0;
};

// Runs `argv` in a child process and reads its resources from wait4.
Run Measure(const std::vector<std::string>& argv) {
  Run run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  const auto seconds = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec * 1e-6; };
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.maxRssKiB = usage.ru_maxrss;
  return run;
}

bool SoxInstalled() {
  return Measure({"sh", "-c", "command -v sox >/dev/null 2>&1"}).ok;
}

// The pipeline's child: Ogg to 22.05 kHz 16-bit stereo WAV.
int ConvertChild(const std::string& source, const std::string& target) {
  ConvOptions options;
  options.AutoDestWAVEncodingParam = 0;
  options.WAVSampleRate = 22050;
  options.WAVChannelNum = 2;
  options.WAVBitsPerSample = 16;
  TestRow window;
  return ConvertOggToWav(source, target, options, window) ? 0 : 1;
}

long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int AgainstSox(int pairs) {
  if (!SoxInstalled()) {
    std::printf("sox is not installed: the comparison is skipped\n");
    return 0;
  }
  const std::string source = CachedSource();
  if (source.empty()) {
    std::fprintf(stderr, "could not make the source\n");
    return 1;
  }
  test::TempDir dir;
  const std::string ours = dir.File("ours.wav"), theirs = dir.File("sox.wav");
  const std::vector<std::string> ourArgs = {"/proc/self/exe", "--convert-child", source, ours};
  const std::vector<std::string> soxArgs = {"sox", source, "-r", "22050", theirs, "rate", "-h"};
  std::printf("Ogg (3 min, 44.1 kHz stereo) to 22.05 kHz WAV, CPU s and peak RSS KiB per run:\n");
  std::printf("%4s %10s %10s %10s %10s %8s\n", "pair", "ours cpu", "sox cpu", "ours rss",
              "sox rss", "ratio");
  std::vector<double> ratios;
  long ourPeak = 0;
  for (int i = 0; i < pairs; ++i) {
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    // Alternate the order so that neither side always runs on a warm cache.
    Run a, b;
    if (i % 2 == 0) {
      a = Measure(ourArgs);
      b = Measure(soxArgs);
    } else {
      b = Measure(soxArgs);
      a = Measure(ourArgs);
    }
    if (!a.ok || !b.ok) {
      std::fprintf(stderr, "a conversion failed (ours %d, sox %d)\n", a.ok, b.ok);
      return 1;
    }
    ratios.push_back(a.cpu / b.cpu);
    ourPeak = std::max(ourPeak, a.maxRssKiB);
    std::printf("%4d %10.3f %10.3f %10ld %10ld %8.3f\n", i + 1, a.cpu, b.cpu, a.maxRssKiB,
                b.maxRssKiB, ratios.back());
  }
  std::printf("median CPU ratio ours / sox: %.3f; our peak RSS: %ld KiB (%.1f MiB)\n",
              Median(ratios), ourPeak, ourPeak / 1024.0);
  std::printf("target bytes: ours %lld, sox %lld\n", FileSize(ours), FileSize(theirs));
  return 0;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc == 4 && std::strcmp(argv[1], "--convert-child") == 0)
    return ConvertChild(argv[2], argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "--quality") == 0) return Quality();
  if (argc >= 2 && std::strcmp(argv[1], "--sox") == 0)
    return AgainstSox(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 5);
  if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--quality | --sox [pairs]]\n", argv[0]);
    return 2;
  }
  const int quality = Quality();
  std::printf("\n");
  return quality != 0 ? quality : AgainstSox(5);
}
