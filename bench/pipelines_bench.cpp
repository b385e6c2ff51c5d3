// Speed of the conversion pipelines in automatic mode, next to the bare
// library loops they are built on (ov_read, hip_decode1, lame_encode_buffer,
// libvorbisenc analysis, a plain WAV write), on the same generated audio: a
// 44100 Hz stereo tone and noise mix, 180 s long (TARNWICK_BENCH_SECONDS sets
// another length). Each benchmark reports "x_realtime" (audio seconds per
// wall second) and "x_realtime_cpu"; after the runs a summary gives each
// pipeline's overhead, pipeline time / (decode time + encode time) - 1, from
// the medians and the minima of the repetitions.
//
// Defaults: 5 repetitions in random interleaving, so a change of load on the
// machine spreads over all benchmarks instead of favouring one.
//
// Instruction counts (repeatable where timing is not): every measured run
// goes through CountedRun, so callgrind can count the runs alone:
//   TARNWICK_BENCH_SECONDS=60 valgrind --tool=callgrind --toggle-collect='*CountedRun*'
//     pipelines_bench --benchmark_repetitions=1
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep 'Workloads()::{lambda'
// where {lambda()#N} is the N-th entry of the workload table below.
//
// Peak memory: `pipelines_bench --peak-memory` converts a 3-minute and a
// 30-minute Ogg file (made once, kept in /tmp/tarnwick-bench-cache) to MP3
// and WAV, the WAV made from it to MP3 and the MP3 made from that to WAV, each in a child process of its own, and prints each child's peak
// resident set size.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/pipelines.h"
#include "support/pair_pipelines.h"
#include "support/test_row.h"
#include "options/conv_options.h"
#include "support/audio_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {

// The one function every measured run passes through (see the top of the file).
__attribute__((noinline)) bool CountedRun(const std::function<bool()>& run) {
  const bool ok = run();
  benchmark::ClobberMemory();
  return ok;
}

namespace {

constexpr long kRate = 44100;
constexpr int kChannels = 2;
constexpr int kLameKbps = 128;        // what automatic mode picks for 44100 Hz stereo
constexpr long kVorbisNominal = 128000;
constexpr std::size_t kBlock = 1152;  // samples per channel per encoder call

double BenchSeconds() {
  if (const char* text = std::getenv("TARNWICK_BENCH_SECONDS")) {
    const double seconds = std::atof(text);
    if (seconds > 0) return seconds;
  }
  return 180.0;
}

// A tone in each channel with white noise on top, so that both encoders have
// work in every band.
std::vector<std::int16_t> MixPcm(std::size_t frames) {
  std::vector<std::int16_t> mix = test::MakePcm(kChannels, kRate, frames, test::Signal::kTone, 0.35);
  const std::vector<std::int16_t> noise =
      test::MakePcm(kChannels, kRate, frames, test::Signal::kNoise, 0.12, 7);
  for (std::size_t i = 0; i < mix.size(); ++i)
    mix[i] = static_cast<std::int16_t>(mix[i] + noise[i]);  // peaks stay below 0.5 of full scale
  return mix;
}

bool WriteMixOgg(const std::string& path, std::size_t frames) {
  test::TestOggSpec spec;
  spec.channels = kChannels;
  spec.rate = kRate;
  spec.quality = 0.4f;  // about 128 kbps
  spec.pcm = MixPcm(frames);
  return test::WriteTestOgg(path, spec);
}

// Planar 16-bit PCM held in memory.
struct Pcm {
  std::vector<std::int16_t> left, right;
  std::size_t Frames() const { return left.size(); }
};

Pcm Split(const std::vector<std::int16_t>& interleaved) {
  Pcm pcm;
  const std::size_t frames = interleaved.size() / kChannels;
  pcm.left.resize(frames);
  pcm.right.resize(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    pcm.left[i] = interleaved[2 * i];
    pcm.right[i] = interleaved[2 * i + 1];
  }
  return pcm;
}

void Quiet(const char*, va_list) {}

// ---- The bare loops -------------------------------------------------------

// ov_read to nothing; with `sink`, the decoded PCM is kept.
bool BareOggDecode(const std::string& path, std::vector<std::int16_t>* sink) {
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) < 0) return false;
  char buffer[4096];
  int link = 0;
  bool ok = true;
  for (;;) {
    const long got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link);
    if (got == 0) break;
    if (got < 0) {
      ok = false;
      break;
    }
    if (sink) {
      const auto* samples = reinterpret_cast<const std::int16_t*>(buffer);
      sink->insert(sink->end(), samples, samples + got / 2);
    }
  }
  ov_clear(&file);
  return ok;
}

// hip_decode1 over the file read in pieces, to nothing; with `sink`, the
// decoded PCM is kept.
bool BareMp3Decode(const std::string& path, Pcm* sink) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  hip_t hip = hip_decode_init();
  if (!hip) {
    std::fclose(file);
    return false;
  }
  hip_set_errorf(hip, Quiet);
  hip_set_debugf(hip, Quiet);
  hip_set_msgf(hip, Quiet);
  unsigned char input[4096];
  static short left[4096], right[4096];
  bool ok = true;
  const auto take = [&](int n) {
    if (!sink) return;
    sink->left.insert(sink->left.end(), left, left + n);
    sink->right.insert(sink->right.end(), right, right + n);
  };
  for (;;) {
    const std::size_t got = std::fread(input, 1, sizeof input, file);
    int n = hip_decode1(hip, input, got, left, right);
    while (n > 0) {
      take(n);
      n = hip_decode1(hip, input, 0, left, right);
    }
    if (n < 0) ok = false;
    if (got == 0 || !ok) break;
  }
  hip_decode_exit(hip);
  std::fclose(file);
  return ok;
}

// LAME with the MP3 writer's settings (CBR, no VBR/Info frame), fed from
// memory, written to a file.
bool BareLameEncode(const Pcm& pcm, const std::string& target) {
  lame_t lame = lame_init();
  if (!lame) return false;
  lame_set_errorf(lame, Quiet);
  lame_set_debugf(lame, Quiet);
  lame_set_msgf(lame, Quiet);
  lame_set_in_samplerate(lame, kRate);
  lame_set_num_channels(lame, kChannels);
  lame_set_out_samplerate(lame, kRate);
  lame_set_brate(lame, kLameKbps);
  lame_set_bWriteVbrTag(lame, 0);
  lame_set_VBR(lame, vbr_off);
  std::FILE* out = nullptr;
  bool ok = lame_init_params(lame) >= 0 && (out = std::fopen(target.c_str(), "wb")) != nullptr;
  static unsigned char mp3[16384];
  for (std::size_t done = 0; ok && done < pcm.Frames(); done += kBlock) {
    const int n = static_cast<int>(std::min(kBlock, pcm.Frames() - done));
    const int bytes = lame_encode_buffer(lame, pcm.left.data() + done, pcm.right.data() + done, n,
                                         mp3, sizeof mp3);
    ok = bytes >= 0 && std::fwrite(mp3, 1, static_cast<std::size_t>(bytes), out) ==
                           static_cast<std::size_t>(bytes);
  }
  if (ok) {
    const int bytes = lame_encode_flush(lame, mp3, sizeof mp3);
    ok = bytes >= 0 && std::fwrite(mp3, 1, static_cast<std::size_t>(bytes), out) ==
                           static_cast<std::size_t>(bytes);
  }
  if (out && std::fclose(out) != 0) ok = false;
  lame_close(lame);
  return ok;
}

// libvorbisenc with the Ogg writer's settings (managed set-up at a nominal
// rate, bit-rate management off), fed from memory, pages written to a file.
bool BareVorbisEncode(const Pcm& pcm, const std::string& target) {
  vorbis_info info;
  vorbis_comment comments;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  ogg_page page;
  ogg_packet packet;
  vorbis_info_init(&info);
  vorbis_comment_init(&comments);
  if (vorbis_encode_setup_managed(&info, kChannels, kRate, -1, kVorbisNominal, -1) != 0 ||
      vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE2_SET, nullptr) != 0 ||
      vorbis_encode_setup_init(&info) != 0) {
    vorbis_comment_clear(&comments);
    vorbis_info_clear(&info);
    return false;
  }
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) {
    vorbis_comment_clear(&comments);
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_init(&stream, 1);
  ogg_packet id, comment, books;
  vorbis_analysis_headerout(&dsp, &comments, &id, &comment, &books);
  ogg_stream_packetin(&stream, &id);
  ogg_stream_packetin(&stream, &comment);
  ogg_stream_packetin(&stream, &books);
  bool ok = true;
  const auto writePage = [&] {
    ok = std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), out) ==
             static_cast<std::size_t>(page.header_len) &&
         std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), out) ==
             static_cast<std::size_t>(page.body_len) &&
         ok;
  };
  while (ogg_stream_flush(&stream, &page) != 0) writePage();

  bool eos = false;
  const auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (!eos && ogg_stream_pageout(&stream, &page) != 0) {
          writePage();
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  };
  for (std::size_t done = 0; done < pcm.Frames(); done += kBlock) {
    const std::size_t n = std::min(kBlock, pcm.Frames() - done);
    float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
    const std::int16_t* l = pcm.left.data() + done;
    const std::int16_t* r = pcm.right.data() + done;
    for (std::size_t i = 0; i < n; ++i) buffer[0][i] = l[i] / 32768.0f;
    for (std::size_t i = 0; i < n; ++i) buffer[1][i] = r[i] / 32768.0f;
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    drain();
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comments);
  vorbis_info_clear(&info);
  if (std::fclose(out) != 0) ok = false;
  return ok && eos;
}

// A 44-byte PCM header and the interleaved samples in blocks.
bool BareWavWrite(const std::vector<std::int16_t>& interleaved, const std::string& target) {
  std::FILE* out = std::fopen(target.c_str(), "wb");
  if (!out) return false;
  const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
  const std::uint32_t byteRate = kRate * kChannels * 2;
  unsigned char header[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, kChannels, 0};
  const std::uint32_t riffBytes = dataBytes + 36, rate = kRate;
  std::memcpy(header + 4, &riffBytes, 4);
  std::memcpy(header + 24, &rate, 4);
  std::memcpy(header + 28, &byteRate, 4);
  header[32] = kChannels * 2;
  header[34] = 16;
  std::memcpy(header + 36, "data", 4);
  std::memcpy(header + 40, &dataBytes, 4);
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  const std::size_t step = kBlock * kChannels;
  for (std::size_t done = 0; ok && done < interleaved.size(); done += step) {
    const std::size_t n = std::min(step, interleaved.size() - done);
    ok = std::fwrite(interleaved.data() + done, 2, n, out) == n;
  }
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

// ---- Sources and workloads ------------------------------------------------

struct Sources {
  bool ok = false;
  double seconds = 0;
  std::unique_ptr<test::TempDir> dir;
  std::string ogg, mp3, wav;
  std::vector<std::int16_t> fromOggInterleaved;
  Pcm fromOgg, fromMp3, fromWav;
  std::vector<std::int16_t> fromMp3Interleaved;
};

// Made once per process, on first use, outside any measurement.
const Sources& GetSources() {
  static const Sources sources = [] {
    Sources s;
    s.seconds = BenchSeconds();
    s.dir = std::make_unique<test::TempDir>();
    s.ogg = s.dir->File("source.ogg");
    s.mp3 = s.dir->File("source.mp3");
    s.wav = s.dir->File("source.wav");
    const auto frames = static_cast<std::size_t>(s.seconds * kRate);
    const std::vector<std::int16_t> mix = MixPcm(frames);
    s.fromWav = Split(mix);
    s.ok = WriteMixOgg(s.ogg, frames) && test::WriteTestWav16(s.wav, kChannels, kRate, mix) &&
           BareLameEncode(s.fromWav, s.mp3) && BareOggDecode(s.ogg, &s.fromOggInterleaved) &&
           BareMp3Decode(s.mp3, &s.fromMp3);
    s.fromOgg = Split(s.fromOggInterleaved);
    for (std::size_t i = 0; i < s.fromMp3.Frames(); ++i) {
      s.fromMp3Interleaved.push_back(s.fromMp3.left[i]);
      s.fromMp3Interleaved.push_back(s.fromMp3.right[i]);
    }
    std::fprintf(stderr, "sources: %.0f s of 44100 Hz stereo; ogg %lld, mp3 %lld, wav %lld bytes\n",
                 s.seconds, static_cast<long long>(test::ReadFileBytes(s.ogg).size()),
                 static_cast<long long>(test::ReadFileBytes(s.mp3).size()),
                 static_cast<long long>(test::ReadFileBytes(s.wav).size()));
    return s;
  }();
  return sources;
}

std::string Target(const char* extension) {
  return GetSources().dir->File(std::string("target.") + extension);
}

bool RunPipeline(bool (*pipeline)(const std::string&, const std::string&, const ConvOptions&,
                                  RowControl&),
                 const std::string& source, const char* extension) {
  ConvOptions options;  // automatic parameters for every target
  TestRow window;
  return pipeline(source, Target(extension), options, window);
}

struct Workload {
  const char* name;
  std::function<bool()> run;
};

const std::vector<Workload>& Workloads() {
  static const std::vector<Workload> workloads = {
      {"Bare/OggDecode", [] { return BareOggDecode(GetSources().ogg, nullptr); }},
      {"Bare/Mp3Decode", [] { return BareMp3Decode(GetSources().mp3, nullptr); }},
      {"Bare/LameEncode/FromOgg", [] { return BareLameEncode(GetSources().fromOgg, Target("mp3")); }},
      {"Bare/VorbisEncode/FromOgg",
       [] { return BareVorbisEncode(GetSources().fromOgg, Target("ogg")); }},
      {"Bare/VorbisEncode/FromMp3",
       [] { return BareVorbisEncode(GetSources().fromMp3, Target("ogg")); }},
      {"Bare/VorbisEncode/FromWav",
       [] { return BareVorbisEncode(GetSources().fromWav, Target("ogg")); }},
      {"Bare/WavWrite/FromOgg",
       [] { return BareWavWrite(GetSources().fromOggInterleaved, Target("wav")); }},
      // What `lame -b 128` does to the WAV file, without its file parsing.
      {"Bare/LameEncode/FromWav", [] { return BareLameEncode(GetSources().fromWav, Target("mp3")); }},
      {"Bare/LameEncode/FromMp3", [] { return BareLameEncode(GetSources().fromMp3, Target("mp3")); }},
      {"Bare/WavWrite/FromMp3",
       [] { return BareWavWrite(GetSources().fromMp3Interleaved, Target("wav")); }},
      {"Pipeline/OggToMp3", [] { return RunPipeline(ConvertOggToMp3, GetSources().ogg, "mp3"); }},
      {"Pipeline/OggToWav", [] { return RunPipeline(ConvertOggToWav, GetSources().ogg, "wav"); }},
      {"Pipeline/OggToOgg", [] { return RunPipeline(ConvertOggToOgg, GetSources().ogg, "ogg"); }},
      {"Pipeline/Mp3ToOgg", [] { return RunPipeline(ConvertMp3ToOgg, GetSources().mp3, "ogg"); }},
      {"Pipeline/WavToOgg", [] { return RunPipeline(ConvertWavToOgg, GetSources().wav, "ogg"); }},
      {"Pipeline/WavToMp3", [] { return RunPipeline(ConvertWavToMp3, GetSources().wav, "mp3"); }},
      {"Pipeline/Mp3ToMp3", [] { return RunPipeline(ConvertMp3ToMp3, GetSources().mp3, "mp3"); }},
      {"Pipeline/Mp3ToWav", [] { return RunPipeline(ConvertMp3ToWav, GetSources().mp3, "wav"); }},
      {"Pipeline/WavToWav", [] { return RunPipeline(ConvertWavToWav, GetSources().wav, "wav"); }},
  };
  return workloads;
}

// What each pipeline is compared with: its decode and its encode loop.
struct Comparison {
  const char* pipeline;
  const char* decode;  // null: the encode loop alone
  const char* encode;
};
constexpr Comparison kComparisons[] = {
    {"Pipeline/OggToMp3", "Bare/OggDecode", "Bare/LameEncode/FromOgg"},
    {"Pipeline/OggToWav", "Bare/OggDecode", "Bare/WavWrite/FromOgg"},
    {"Pipeline/OggToOgg", "Bare/OggDecode", "Bare/VorbisEncode/FromOgg"},
    {"Pipeline/Mp3ToOgg", "Bare/Mp3Decode", "Bare/VorbisEncode/FromMp3"},
    {"Pipeline/WavToOgg", nullptr, "Bare/VorbisEncode/FromWav"},
    {"Pipeline/WavToMp3", nullptr, "Bare/LameEncode/FromWav"},
    {"Pipeline/Mp3ToMp3", "Bare/Mp3Decode", "Bare/LameEncode/FromMp3"},
    {"Pipeline/Mp3ToWav", "Bare/Mp3Decode", "Bare/WavWrite/FromMp3"},
};

// Wall, CPU (user + system) and system seconds of every measured run, per
// workload.
struct Samples {
  std::vector<double> wall, cpu, sys;
};
std::map<std::string, Samples>& Measured() {
  static std::map<std::string, Samples> measured;
  return measured;
}

struct CpuTimes {
  double user = 0, sys = 0;
};

CpuTimes CpuNow() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& tv) {
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
  };
  return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

void RemoveTargets() {
  for (const char* extension : {"mp3", "ogg", "wav"}) std::remove(Target(extension).c_str());
}

void RunWorkload(benchmark::State& state, const Workload* workload) {
  const Sources& sources = GetSources();
  if (!sources.ok) {
    state.SkipWithError("making the sources failed");
    return;
  }
  double wall = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveTargets();
    std::fprintf(stderr, "run %s\n", workload->name);
    state.ResumeTiming();
    const auto wallStart = std::chrono::steady_clock::now();
    const CpuTimes cpuStart = CpuNow();
    const bool ok = CountedRun(workload->run);
    const CpuTimes cpuEnd = CpuNow();
    const double sysSpent = cpuEnd.sys - cpuStart.sys;
    const double cpuSpent = cpuEnd.user - cpuStart.user + sysSpent;
    const double wallSpent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!ok) {
      state.SkipWithError("the run failed");
      return;
    }
    wall += wallSpent;
    cpu += cpuSpent;
    Measured()[workload->name].wall.push_back(wallSpent);
    Measured()[workload->name].cpu.push_back(cpuSpent);
    Measured()[workload->name].sys.push_back(sysSpent);
  }
  const double audio = sources.seconds * static_cast<double>(state.iterations());
  state.counters["x_realtime"] = audio / wall;
  state.counters["x_realtime_cpu"] = audio / cpu;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double Min(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

void PrintSummary() {
  auto& measured = Measured();
  if (measured.empty()) return;
  const double seconds = GetSources().seconds;
  std::printf("\nPer workload, seconds per run (%.0f s of audio):\n", seconds);
  std::printf("%-26s %4s %9s %9s %9s %9s %9s %9s %9s %6s\n", "workload", "runs", "wall med",
              "wall min", "cpu med", "cpu min", "sys med", "wall sprd", "cpu sprd", "x rt");
  for (const Workload& w : Workloads()) {
    const auto it = measured.find(w.name);
    if (it == measured.end()) continue;
    const Samples& s = it->second;
    const double wallMed = Median(s.wall);
    // The spread, (max - min) / median, shows the noise of the machine.
    const auto spread = [](const std::vector<double>& v) {
      return 100 * (*std::max_element(v.begin(), v.end()) - Min(v)) / Median(v);
    };
    std::printf("%-26s %4zu %9.3f %9.3f %9.3f %9.3f %9.3f %8.1f%% %8.1f%% %6.1f\n", w.name,
                s.wall.size(), wallMed, Min(s.wall), Median(s.cpu), Min(s.cpu), Median(s.sys),
                spread(s.wall), spread(s.cpu), seconds / wallMed);
  }
  std::printf("\nOverhead = pipeline / (decode + encode) - 1:\n");
  std::printf("%-20s %10s %10s %10s %10s\n", "pipeline", "wall med", "wall min", "cpu med",
              "cpu min");
  for (const Comparison& c : kComparisons) {
    const auto p = measured.find(c.pipeline);
    const auto e = measured.find(c.encode);
    const auto d = c.decode ? measured.find(c.decode) : measured.end();
    if (p == measured.end() || e == measured.end() || (c.decode && d == measured.end())) continue;
    const auto overhead = [&](double (*pick)(const std::vector<double>&), bool useWall) {
      const auto& of = [&](const Samples& s) -> const std::vector<double>& {
        return useWall ? s.wall : s.cpu;
      };
      const double base = pick(of(e->second)) + (c.decode ? pick(of(d->second)) : 0.0);
      return 100 * (pick(of(p->second)) / base - 1);
    };
    const auto median = [](const std::vector<double>& v) { return Median(v); };
    std::printf("%-20s %+9.2f%% %+9.2f%% %+9.2f%% %+9.2f%%\n", c.pipeline + 9,
                overhead(median, true), overhead(Min, true), overhead(median, false),
                overhead(Min, false));
  }
}

// ---- Peak memory ----------------------------------------------------------

constexpr const char* kCacheDir = "/tmp/tarnwick-bench-cache";

// The cached mix of `minutes` minutes as Ogg, WAV or MP3 (`extension`),
// made in a child process the first time so that this process stays small
// for the children it measures. The WAV and MP3 files are the Ogg file
// converted by the program's own pipelines.
std::string CachedSource(int minutes, const char* extension) {
  ::mkdir(kCacheDir, 0755);
  const std::string stem = std::string(kCacheDir) + "/mix-" + std::to_string(minutes) + "min";
  const std::string path = stem + "." + extension;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
  const std::string ogg = std::strcmp(extension, "ogg") == 0 ? path : CachedSource(minutes, "ogg");
  const std::string wav = std::strcmp(extension, "mp3") == 0 ? CachedSource(minutes, "wav") : "";
  if (ogg.empty() || (std::strcmp(extension, "mp3") == 0 && wav.empty())) return {};
  std::fprintf(stderr, "making %s (once)...\n", path.c_str());
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string part = path + ".part";
    ConvOptions options;
    TestRow row;
    bool ok;
    if (std::strcmp(extension, "ogg") == 0) {
      ok = WriteMixOgg(part, static_cast<std::size_t>(minutes) * 60 * kRate);
    } else if (std::strcmp(extension, "wav") == 0) {
      ok = ConvertOggToWav(ogg, part, options, row);
    } else {
      ok = ConvertWavToMp3(wav, part, options, row);
    }
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return {};
  return path;
}

struct ChildResult {
  bool ok = false;
  long maxRssKiB = 0;
  double wall = 0;
};

// Runs this program again as `--convert-child kind source target` and reads
// the child's own peak resident set size.
ChildResult MeasureChild(const char* kind, const std::string& source, const std::string& target) {
  ChildResult result;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/proc/self/exe", "pipelines_bench", "--convert-child", kind, source.c_str(),
            target.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return result;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return result;
  result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.maxRssKiB = usage.ru_maxrss;
  return result;
}

int ConvertChild(const std::string& kind, const std::string& source, const std::string& target) {
  ConvOptions options;
  TestRow window;
  if (kind == "none") return 0;
  if (kind == "OggToMp3") return ConvertOggToMp3(source, target, options, window) ? 0 : 1;
  if (kind == "OggToWav") return ConvertOggToWav(source, target, options, window) ? 0 : 1;
  if (kind == "WavToMp3") return ConvertWavToMp3(source, target, options, window) ? 0 : 1;
  if (kind == "Mp3ToWav") return ConvertMp3ToWav(source, target, options, window) ? 0 : 1;
  return 2;
}

int PeakMemory() {
  struct Run {
    const char* kind;
    const char* from;  // the source's extension
    const char* to;    // the target's
  };
  const Run runs[] = {{"none", "ogg", "mp3"},     {"OggToMp3", "ogg", "mp3"},
                      {"OggToWav", "ogg", "wav"}, {"WavToMp3", "wav", "mp3"},
                      {"Mp3ToWav", "mp3", "wav"}};
  const int lengths[] = {3, 30};
  test::TempDir dir;
  std::printf("Peak resident set size of one child process per conversion (wait4 ru_maxrss):\n");
  std::printf("%-10s %8s %12s %10s %14s\n", "pipeline", "minutes", "maxrss KiB", "wall s",
              "target bytes");
  bool allOk = true;
  for (const Run& run : runs) {
    for (const int minutes : lengths) {
      const std::string source = CachedSource(minutes, run.from);
      if (source.empty()) {
        std::fprintf(stderr, "could not make the %d-minute %s source\n", minutes, run.from);
        return 1;
      }
      const std::string target = dir.File(std::string("target.") + run.to);
      const ChildResult r = MeasureChild(run.kind, source, target);
      struct stat st {};
      const long long bytes = ::stat(target.c_str(), &st) == 0 ? st.st_size : 0;
      std::printf("%-10s %8d %12ld %10.2f %14lld%s\n", run.kind, minutes, r.maxRssKiB, r.wall,
                  bytes, r.ok ? "" : "  FAILED");
      allOk = allOk && r.ok;
      std::remove(target.c_str());
    }
  }
  std::printf("(\"none\" is the program starting and exiting: the floor.)\n");
  return allOk ? 0 : 1;
}

}  // namespace
}  // namespace tarnwick

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc == 5 && std::strcmp(argv[1], "--convert-child") == 0)
    return ConvertChild(argv[2], argv[3], argv[4]);
  if (argc == 2 && std::strcmp(argv[1], "--peak-memory") == 0) return PeakMemory();

  // Defaults that the command line may override (later flags win).
  std::vector<char*> args{argv[0]};
  static char reps[] = "--benchmark_repetitions=5";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.push_back(reps);
  args.push_back(interleave);
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  for (const Workload& w : Workloads()) {
    benchmark::RegisterBenchmark(w.name, RunWorkload, &w)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
