// Writes the sources that scripts/compare-targets.sh converts with two builds:
// a few seconds of tones or noise in every format and layout the readers
// take. Ogg and MP3 come from the codec libraries; the WAV files are built
// byte by byte here, with small encoders for the compressed sub-formats.
// The same program run twice writes the same bytes.
#include <gsm.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/g711.h"
#include "formats/ima_adpcm_decoder.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Builds each test sound in memory as a byte string and hands it to Put, which writes it under
// g_folder and counts failures in g_failures. The WAV sources encode samples and wrap them with
// Wav, while the Ogg and MP3 sources take finished files from the test makers. A source that
// cannot be encoded reaches Put as an empty string, so one failure does not stop the others. main
// must set g_folder before the first source runs, and it turns the count into the exit code.
std::string g_folder;
int g_failures = 0;

void Put(const std::string& name, const std::string& bytes) {
  // The empty check comes first, so a failed encoding is counted without a file being written for
  // it.
  if (bytes.empty() || !WriteFileBytes(g_folder + "/" + name, bytes)) {
    std::fprintf(stderr, "cannot make %s\n", name.c_str());
    ++g_failures;
  }
}

// A RIFF WAVE file: the format record with `extra` after it, an optional
// fact chunk (frames), and the data.
std::string Wav(unsigned tag, unsigned channels, std::uint32_t rate, unsigned blockAlign,
                unsigned bits, std::uint32_t avgBytesPerSec, const std::string& extra,
                const std::string& data, long factFrames = -1) {
  std::string fmt = Le16(tag) + Le16(channels) + Le32(rate) + Le32(avgBytesPerSec) +
                    Le16(blockAlign) + Le16(bits);
  // A PCM record (tag 1) ends after the bit depth, and `extra` is ignored for it. Other tags carry
  // a 16-bit size first, which is 0 when `extra` is empty.
  if (tag != 1) fmt += Le16(static_cast<unsigned>(extra.size())) + extra;
  std::string chunks = Chunk("fmt ", fmt);
  // The default of -1 leaves the fact chunk out; 0 would still write one.
  if (factFrames >= 0) chunks += Chunk("fact", Le32(static_cast<std::uint32_t>(factFrames)));
  return Riff(chunks + Chunk("data", data));
}

std::string Pcm16Bytes(const std::vector<std::int16_t>& pcm) {
  std::string out;
  for (auto v : pcm) out += Le16(static_cast<std::uint16_t>(v));
  return out;
}

void OggSources() {
  struct Layout { const char* name; int channels; };
  struct Rate { const char* name; long rate; };
  for (const Layout l : {Layout{"mono", 1}, Layout{"stereo", 2}, Layout{"six", 6}}) {
    for (const Rate r : {Rate{"44k", 44100}, Rate{"22k", 22050}, Rate{"8k", 8000}}) {
      TestOggSpec spec;
      spec.channels = l.channels;
      spec.rate = r.rate;
      spec.frames = static_cast<std::size_t>(r.rate) * 2;
      spec.comments = {"TITLE=Compare " + std::string(l.name), "ARTIST=Tarnwick",
                       "ALBUM=Sources", "DATE=2024", "GENRE=Jazz", "TRACKNUMBER=4/9"};
      std::string bytes;
      // Clearing drops whatever a failed encode may have left behind, so Put counts a failure
      // instead of writing a partial file.
      if (!EncodeTestOgg(spec, 11, bytes)) bytes.clear();
      Put(std::string("ogg_") + l.name + "_" + r.name + ".ogg", bytes);
    }
  }
}

void Mp3Sources() {
  TestMp3File stereo;
  stereo.audio.frames = 44100 * 3;
  stereo.audio.bitrate = 128;
  stereo.audio.mode = Mp3Mode::kJointStereo;
  stereo.id3v1 = MakeId3v1("Stereo source", "Tarnwick", 8, 2);
  Put("mp3_cbr_stereo_44k.mp3", MakeTestMp3(stereo));

  TestMp3File mono;
  mono.audio.sampleRate = 22050;
  mono.audio.channels = 1;
  mono.audio.mode = Mp3Mode::kMono;
  mono.audio.bitrate = 48;
  mono.audio.frames = 22050 * 3;
  mono.audio.toneHz = 440.0;
  mono.id3v1 = MakeId3v1("Mono source", "Tarnwick", 17, 5);
  Put("mp3_cbr_mono_22k.mp3", MakeTestMp3(mono));

  // Copied after `stereo` is filled in, so settings not changed below, such as its channels and
  // tone, carry over.
  TestMp3File untagged = stereo;
  untagged.id3v1.reset();
  untagged.audio.sampleRate = 32000;
  untagged.audio.frames = 32000 * 2;
  untagged.audio.bitrate = 96;
  untagged.audio.mode = Mp3Mode::kStereo;
  Put("mp3_cbr_stereo_32k_untagged.mp3", MakeTestMp3(untagged));
}

void PcmSources() {
  for (int channels : {1, 2}) {
    const std::string layout = channels == 1 ? "mono" : "stereo";
    const long rate = channels == 1 ? 22050 : 44100;
    const auto pcm = MakePcm(channels, rate, static_cast<std::size_t>(rate) * 2, Signal::kTone);
    const unsigned frameBytes = 2u * static_cast<unsigned>(channels);
    Put("wav_s16_" + layout + ".wav",
        Wav(1, channels, rate, frameBytes, 16, rate * frameBytes, "", Pcm16Bytes(pcm)));

    std::string u8;
    // 8-bit WAV samples are unsigned with silence at 128: -32768 becomes 0, 0 becomes 128 and
    // 32767 becomes 255.
    for (auto v : pcm) u8.push_back(static_cast<char>((v >> 8) + 128));
    Put("wav_u8_" + layout + ".wav",
        Wav(1, channels, rate, channels, 8, rate * channels, "", u8));
  }
  // 32-bit float, stereo noise, with the fact chunk a non-PCM file carries.
  const auto noise = MakePcm(2, 32000, 32000 * 2, Signal::kNoise, 0.4);
  std::string f32;
  for (auto v : noise) {
    // Dividing by 32768 keeps the range within -1 to just under 1, and is exact for 16-bit input.
    const float f = static_cast<float>(v) / 32768.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    f32 += Le32(bits);
  }
  // `noise` holds interleaved stereo, so half its size is the frame count the fact chunk needs.
  Put("wav_float32_stereo.wav",
      Wav(3, 2, 32000, 8, 32, 32000 * 8, "", f32, static_cast<long>(noise.size() / 2)));
}

// The G.711 code whose expansion lies nearest to `sample`.
std::uint8_t NearestCode(const G711Table& table, std::int16_t sample) {
  int best = 0;
  for (int code = 1; code < 256; ++code) {
    // The strict comparison keeps the lower code when two lie equally near, so the choice is
    // always the same.
    if (std::abs(table[code] - sample) < std::abs(table[best] - sample)) best = code;
  }
  return static_cast<std::uint8_t>(best);
}

void G711Sources() {
  struct Law { const char* name; unsigned tag; const G711Table& table; int channels; };
  for (const Law law : {Law{"alaw_mono", 6, AlawExpansionTable(), 1},
                        Law{"ulaw_stereo", 7, UlawExpansionTable(), 2}}) {
    const auto pcm = MakePcm(law.channels, 8000, 8000 * 3, Signal::kTone, 0.7);
    std::string codes;
    for (auto v : pcm) codes.push_back(static_cast<char>(NearestCode(law.table, v)));
    Put(std::string("wav_") + law.name + ".wav",
        Wav(law.tag, law.channels, 8000, law.channels, 8, 8000 * law.channels, "", codes,
            static_cast<long>(pcm.size() / law.channels)));
  }
}

// IMA ADPCM, the standard encoder on the decoder's tables: 4-byte header per channel (first sample,
// step index), then for every 8 frames 4 bytes per channel, low nibble first.
struct ImaState { int predictor = 0; int index = 0; };

// Quantises the difference from the predictor to a sign bit and three magnitude bits, then updates
// the state just as a decoder would, so that both stay in step. With step 16, predictor 0 and
// sample 21, bits 4 and 1 are set: code 5, change 2 + 16 + 4 = 22, new predictor 22.
unsigned ImaEncode(ImaState& s, int sample) {
  int step = kImaStepTable[s.index];
  int diff = sample - s.predictor;
  unsigned code = 0;
  if (diff < 0) { code = 8; diff = -diff; }
  // The decoder adds an eighth of the step whatever the bits are, so the running change starts
  // there.
  int change = step >> 3;
  for (unsigned bit = 4; bit; bit >>= 1, step >>= 1) {
    if (diff >= step) { code |= bit; diff -= step; change += step; }
  }
  // The predictor follows the rebuilt value, not `sample`; otherwise the decoder would drift away
  // from the encoder.
  s.predictor = std::clamp(s.predictor + ((code & 8) ? -change : change), -32768, 32767);
  s.index = std::clamp(s.index + kImaIndexTable[code], 0, kImaMaxStepIndex);
  return code;
}

// Takes one or two channels, the size of `state`. Samples are read as whole blocks, so no block
// needs padding.
void ImaSource(int channels) {
  const unsigned blockAlign = 256u * static_cast<unsigned>(channels);
  // For mono, 252 bytes after the header hold 504 nibbles, and the header's own sample makes 505.
  // Stereo doubles both the bytes and the channels, so the count is the same.
  const unsigned perBlock = (blockAlign - 4u * channels) * 2 / channels + 1;  // 505
  // Rounds down: 24000 / 505 gives 47 blocks, or 23735 frames.
  const std::size_t blocks = 8000 * 3 / perBlock;
  const auto pcm = MakePcm(channels, 8000, blocks * perBlock, Signal::kTone, 0.6);
  ImaState state[2];
  std::string data;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::int16_t* in = pcm.data() + b * perBlock * channels;
    for (int c = 0; c < channels; ++c) {
      // Each block restarts the predictor from an exact sample, but the step index runs on from
      // the previous block and is stored in the header.
      state[c].predictor = in[c];
      data += Le16(static_cast<std::uint16_t>(in[c]));
      data.push_back(static_cast<char>(state[c].index));
      data.push_back('\0');
    }
    for (unsigned group = 0; group < (perBlock - 1) / 8; ++group) {
      for (int c = 0; c < channels; ++c) {
        for (unsigned pair = 0; pair < 4; ++pair) {
          // Frame 0 is already in the header, so the nibbles start at frame 1. The 63 groups of 8
          // end at frame 504, the last of the block.
          const std::size_t frame = 1 + group * 8 + pair * 2;
          const unsigned lo = ImaEncode(state[c], in[frame * channels + c]);
          const unsigned hi = ImaEncode(state[c], in[(frame + 1) * channels + c]);
          data.push_back(static_cast<char>(lo | (hi << 4)));
        }
      }
    }
  }
  Put(std::string("wav_ima_") + (channels == 1 ? "mono" : "stereo") + ".wav",
      Wav(0x11, channels, 8000, blockAlign, 4, 8000 * blockAlign / perBlock, Le16(perBlock),
          data, static_cast<long>(blocks * perBlock)));
}

// Microsoft ADPCM with the seven standard coefficient pairs; the encoder
// always picks pair 0 (the previous sample as prediction).
constexpr int kMsAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                              768, 614, 512, 409, 307, 230, 230, 230};
// The header's predictor byte is an index into this list, which is also written to the format
// record. Pair 0 has to stay {256, 0}, because MsSource predicts with the previous sample alone.
constexpr int kMsCoefs[7][2] = {{256, 0}, {512, -256}, {0, 0},   {192, 64},
                                {240, 0}, {460, -208}, {392, -232}};

void MsSource(int channels) {
  const unsigned blockAlign = 256u * static_cast<unsigned>(channels);
  // The 7 header bytes per channel already hold two samples; the other 249 bytes hold 498 nibbles.
  const unsigned perBlock = (blockAlign - 7u * channels) * 2 / channels + 2;  // 500
  const std::size_t blocks = 8000 * 3 / perBlock;
  const auto pcm = MakePcm(channels, 8000, blocks * perBlock, Signal::kTone, 0.6);
  std::string data;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::int16_t* in = pcm.data() + b * perBlock * channels;
    int delta[2] = {16, 16}, last[2] = {};
    // The header groups its fields by kind, not by channel: all predictor indexes, then all
    // deltas, then the second and the first samples. One string per field keeps that order for
    // stereo.
    std::string header[4];
    for (int c = 0; c < channels; ++c) {
      // The header's second frame is the sample just before the first nibble, so prediction starts
      // from it.
      last[c] = in[channels + c];
      header[0].push_back('\0');
      header[1] += Le16(static_cast<std::uint16_t>(delta[c]));
      header[2] += Le16(static_cast<std::uint16_t>(in[channels + c]));  // second frame
      header[3] += Le16(static_cast<std::uint16_t>(in[c]));             // first frame
    }
    data += header[0] + header[1] + header[2] + header[3];
    // Holds the high nibble until its partner arrives, or -1 when there is none. In stereo the
    // left code thus takes the high half and the right code the low half.
    int pending = -1;
    for (unsigned frame = 2; frame < perBlock; ++frame) {
      for (int c = 0; c < channels; ++c) {
        const int error = in[frame * channels + c] - last[c];
        // The error in units of delta, rounded and limited to a signed nibble. With last 100,
        // delta 16 and sample 150, the error 50 gives code 3 and a rebuilt value of 148.
        const int code = std::clamp(static_cast<int>(std::lround(double(error) / delta[c])), -8, 7);
        last[c] = std::clamp(last[c] + code * delta[c], -32768, 32767);
        // The low four bits index the table, so -8 becomes 8 and scales delta by 768/256, or three
        // times. The floor of 16 keeps delta from shrinking to zero, by which the next error would
        // be divided.
        delta[c] = std::max(16, kMsAdapt[code & 15] * delta[c] / 256);
        if (pending < 0) {
          pending = code & 15;
        } else {
          data.push_back(static_cast<char>((pending << 4) | (code & 15)));
          pending = -1;
        }
      }
    }
    if (pending >= 0) data.push_back(static_cast<char>(pending << 4));
    // Keeps every block at exactly blockAlign bytes, as readers find blocks by that size. With 500
    // frames the nibbles already fill it.
    data.resize((b + 1) * blockAlign, '\0');
  }
  std::string extra = Le16(perBlock) + Le16(7);
  for (const auto& pair : kMsCoefs)
    extra += Le16(static_cast<std::uint16_t>(pair[0])) + Le16(static_cast<std::uint16_t>(pair[1]));
  Put(std::string("wav_ms_") + (channels == 1 ? "mono" : "stereo") + ".wav",
      Wav(2, channels, 8000, blockAlign, 4, 8000 * blockAlign / perBlock, extra, data,
          static_cast<long>(blocks * perBlock)));
}

// GSM 6.10 in its WAV49 packing: 65-byte blocks of two frames (320 samples).
void GsmSource() {
  gsm encoder = gsm_create();
  // The empty string makes Put report the file and count the failure.
  if (!encoder) return Put("wav_gsm_mono.wav", "");
  int wav49 = 1;
  gsm_option(encoder, GSM_OPT_WAV49, &wav49);
  const std::size_t blocks = 8000 * 3 / 320;
  auto pcm = MakePcm(1, 8000, blocks * 320, Signal::kTone, 0.5);
  std::string data;
  for (std::size_t b = 0; b < blocks; ++b) {
    gsm_byte block[65] = {};
    // In WAV49 mode a frame takes 32.5 bytes. The first call writes 32 bytes and keeps the odd
    // four bits in the encoder; the second puts them at the front of its 33 bytes. The two calls
    // must therefore stay paired, in this order, on one encoder.
    gsm_encode(encoder, pcm.data() + b * 320, block);
    gsm_encode(encoder, pcm.data() + b * 320 + 160, block + 32);
    data.append(reinterpret_cast<const char*>(block), sizeof block);
  }
  gsm_destroy(encoder);
  // 1625 bytes per second is 8000 * 65 / 320.
  Put("wav_gsm_mono.wav",
      Wav(0x31, 1, 8000, 65, 0, 1625, Le16(320), data, static_cast<long>(blocks * 320)));
}

// MPEG Layer III frames in a WAV file (format tag 0x55).
void MpegWavSource() {
  TestMp3Spec spec;
  spec.sampleRate = 22050;
  spec.channels = 2;
  spec.frames = 22050 * 3;
  spec.bitrate = 64;
  spec.toneHz = 660.0;
  const std::string frames = EncodeTestMp3(spec);
  if (frames.empty()) return Put("wav_mpeg3_stereo.wav", "");
  // MPEGLAYER3WAVEFORMAT: id, flags, block size, frames per block, codec delay.
  const std::string extra = Le16(1) + Le32(2) + Le16(209) + Le16(1) + Le16(1393);
  Put("wav_mpeg3_stereo.wav",
      Wav(0x55, 2, 22050, 1, 0, 64000 / 8, extra, frames, static_cast<long>(spec.frames)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  g_folder = argv[1];
  ::mkdir(g_folder.c_str(), 0755);
  OggSources();
  Mp3Sources();
  PcmSources();
  G711Sources();
  ImaSource(1);
  ImaSource(2);
  MsSource(1);
  MsSource(2);
  GsmSource();
  MpegWavSource();
  // 1 means at least one source is missing, even though the others were written; 2 above is kept
  // for wrong usage.
  return g_failures == 0 ? 0 : 1;
}
