// Decoding speed of CWavReader per sub-format: a ten-minute file of each,
// written once per benchmark into a temporary folder, read to its end through
// ReadBlock as the conversion loop does. "x_realtime" is seconds of audio
// decoded per second of process CPU time. The payload is noise (float files:
// a tone within full scale); ADPCM blocks carry valid header fields.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/wav_reader.h"
#include "support/temp_dir.h"

namespace {

constexpr double kSeconds = 600;

// A zero samplesPerBlock makes the writer size the payload in runs of 4096 frames; otherwise
// blockAlign is the size of one compressed block, which decodes to samplesPerBlock frames.
struct BenchFormat {
  const char* name;
  unsigned tag, channels, rate, bits, blockAlign, samplesPerBlock;  // 0 spb: not a block format
};

// For ADPCM, samplesPerBlock must follow from blockAlign and the block header. IMA stereo: 2048
// bytes less 4 header bytes per channel leave 2040, one frame per byte, plus the frame held in the
// header: 2041. MS stereo: 2048 less 14 leaves 2034, plus two header frames: 2036.
const BenchFormat kFormats[] = {
    {"pcm_u8_stereo_44k", 1, 2, 44100, 8, 2, 0},
    {"pcm_s16_mono_44k", 1, 1, 44100, 16, 2, 0},
    {"pcm_s16_stereo_44k", 1, 2, 44100, 16, 4, 0},
    {"pcm_s24_stereo_44k", 1, 2, 44100, 24, 6, 0},
    {"pcm_s32_stereo_44k", 1, 2, 44100, 32, 8, 0},
    {"float32_stereo_44k", 3, 2, 44100, 32, 8, 0},
    {"float64_stereo_44k", 3, 2, 44100, 64, 16, 0},
    {"alaw_stereo_8k", 6, 2, 8000, 8, 2, 0},
    {"ulaw_mono_8k", 7, 1, 8000, 8, 1, 0},
    {"ima_adpcm_stereo_44k", 0x11, 2, 44100, 4, 2048, 2041},
    {"ima_adpcm_mono_22k", 0x11, 1, 22050, 4, 1024, 2041},
    {"ms_adpcm_stereo_44k", 2, 2, 44100, 4, 2048, 2036},
    {"ms_adpcm_mono_22k", 2, 1, 22050, 4, 1024, 2036},
    {"gsm_mono_8k", 0x31, 1, 8000, 0, 65, 320},
};

// RIFF fields are little-endian, so the low byte goes first whatever the host's byte order.
void Put16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The bytes of the format chunk body.
std::string FormatBody(const BenchFormat& f) {
  std::string b;
  Put16(b, f.tag);
  Put16(b, f.channels);
  Put32(b, f.rate);
  // Average bytes per second. The product comes before the division to keep precision: IMA stereo
  // gives 44100 * 2048 / 2041 = 44251. With no block size the divisor is 1, leaving rate times
  // frame size.
  Put32(b, f.rate * f.blockAlign / (f.samplesPerBlock ? f.samplesPerBlock : 1));
  Put16(b, f.blockAlign);
  Put16(b, f.bits);
  if (f.tag == 0x11 || f.tag == 0x31) {
    Put16(b, 2);
    Put16(b, f.samplesPerBlock);
  } else if (f.tag == 2) {
    static const int coefs[7][2] = {{256, 0}, {512, -256}, {0, 0},    {192, 64},
                                    {240, 0}, {460, -208}, {392, -232}};
    // Size of the extension that follows: 2 bytes of samples per block, 2 of coefficient count and
    // 7 pairs of 4 bytes make 32.
    Put16(b, 32);
    Put16(b, f.samplesPerBlock);
    Put16(b, 7);
    for (const auto& c : coefs) {
      Put16(b, static_cast<std::uint16_t>(c[0]));
      Put16(b, static_cast<std::uint16_t>(c[1]));
    }
  }
  return b;
}

// Fills one unit of payload: a block for block formats, else a run of frames.
void FillPayload(const BenchFormat& f, std::mt19937& rng, std::uint64_t firstFrame,
                 std::string& unit) {
  for (auto& c : unit) c = static_cast<char>(rng() & 0xFF);
  if (f.tag == 0x11) {
    // Byte 2 of each channel's 4-byte header is the step index, which must stay within the
    // 89-entry step table, so 0 to 88.
    for (unsigned c = 0; c < f.channels; ++c) unit[4 * c + 2] = static_cast<char>(rng() % 89);
  } else if (f.tag == 2) {
    // The block starts with one predictor byte per channel, an index into the seven coefficient
    // pairs that FormatBody writes, so 0 to 6.
    for (unsigned c = 0; c < f.channels; ++c) unit[c] = static_cast<char>(rng() % 7);
  } else if (f.tag == 3) {
    // Random bytes could form NaN or huge floats, so the tone overwrites the whole unit. Counting
    // from firstFrame keeps its phase continuous from one unit to the next.
    const std::size_t frames = unit.size() / (f.bits / 8) / f.channels;
    for (std::size_t i = 0; i < frames; ++i) {
      const double v = 0.8 * std::sin(2 * M_PI * 440 * double(firstFrame + i) / f.rate);
      for (unsigned c = 0; c < f.channels; ++c) {
        char* at = &unit[(i * f.channels + c) * (f.bits / 8)];
        if (f.bits == 32) {
          const float x = static_cast<float>(v);
          std::memcpy(at, &x, 4);
        } else {
          std::memcpy(at, &v, 8);
        }
      }
    }
  }
}

bool WriteBenchFile(const std::string& path, const BenchFormat& f) {
  const std::uint64_t frames = static_cast<std::uint64_t>(kSeconds * f.rate);
  std::size_t unitBytes;
  std::uint64_t units;
  if (f.samplesPerBlock) {
    unitBytes = f.blockAlign;
    // Rounds up to whole blocks, so the file may run slightly past kSeconds.
    units = (frames + f.samplesPerBlock - 1) / f.samplesPerBlock;
  } else {
    unitBytes = 4096u * f.blockAlign;
    // At 44100 Hz, 26460000 frames become 6460 units, or 26460160 frames.
    units = (frames + 4095) / 4096;
  }
  const std::uint64_t dataBytes = units * unitBytes;

  std::string head = "RIFF";
  const std::string fmt = FormatBody(f);
  // The RIFF size counts what follows it: "WAVE" (4), the format chunk's header (8) and body, the
  // data chunk's header (8) and the payload. Each format in the table gives an even payload, so no
  // pad byte is needed.
  Put32(head, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + dataBytes));
  head += "WAVEfmt ";
  Put32(head, static_cast<std::uint32_t>(fmt.size()));
  head += fmt + "data";
  Put32(head, static_cast<std::uint32_t>(dataBytes));

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
  // The fixed seed gives each run the same payload.
  std::mt19937 rng(1);
  std::string unit(unitBytes, '\0');
  for (std::uint64_t u = 0; ok && u < units; ++u) {
    FillPayload(f, rng, u * 4096, unit);
    ok = std::fwrite(unit.data(), 1, unit.size(), file) == unit.size();
  }
  // fclose comes first so that the file is closed even after a failed write, and its result
  // catches errors in flushing buffered data.
  return std::fclose(file) == 0 && ok;
}

void BM_WavReaderDecode(benchmark::State& state) {
  const BenchFormat& f = kFormats[state.range(0)];
  state.SetLabel(f.name);
  tarnwick::test::TempDir dir;
  const std::string path = dir.File("bench.wav");
  if (!WriteBenchFile(path, f)) {
    state.SkipWithError("cannot write the file");
    return;
  }
  std::vector<std::int16_t> left(tarnwick::CWavReader::kMaxBlock),
      right(tarnwick::CWavReader::kMaxBlock);
  void* const channels[] = {left.data(), right.data()};  // every format here is mono or stereo
  std::uint64_t frames = 0;
  for (auto _ : state) {
    // A fresh reader per iteration starts again at the beginning of the file, so opening it is
    // part of the measured time.
    tarnwick::CWavReader reader;
    if (!reader.Open(path) || !reader.SelectDecoder()) {
      state.SkipWithError("cannot open the file");
      return;
    }
    for (;;) {
      std::uint32_t count = 0;
      reader.ReadBlock(channels, count);
      if (count == 0) break;
      frames += count;
      benchmark::DoNotOptimize(left.data());
    }
  }
  // frames adds up over all iterations, and kIsRate divides by the time of them all, so the figure
  // doesn't depend on the iteration count: 600 s of audio decoded in 0.5 s gives 1200.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / f.rate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WavReaderDecode)
    ->DenseRange(0, static_cast<int>(std::size(kFormats)) - 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
