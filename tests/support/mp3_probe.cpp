/*
 * Examines MP3 bytes in two separate ways. One reads frame headers and steps from frame to frame
 * by the computed size, without decoding sound. The other feeds the bytes to LAME's decoder in
 * small pieces and gathers interleaved PCM. The walk stops at the first position that does not
 * hold a whole frame, so its end shows where trailing data begins.
 */
#include "support/mp3_probe.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace tarnwick::test {
namespace {

// Layer III bit rates in kbps by index, MPEG-1 and MPEG-2/2.5.
constexpr int kBitRatesV1[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                 112, 128, 160, 192, 224, 256, 320, -1};
constexpr int kBitRatesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1};
// MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so 44100 becomes 22050 or 11025.
constexpr int kRatesV1[3] = {44100, 48000, 32000};

std::size_t Id3v2Length(const std::string& bytes) {
  if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return 0;
  std::size_t size = 0;
  // Each size byte carries seven bits: 00 00 02 01 gives 2 * 128 + 1 = 257.
  for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<std::uint8_t>(bytes[i]) & 0x7F);
  const bool footer = (static_cast<std::uint8_t>(bytes[5]) & 0x10) != 0;
  // The stored size counts neither the 10-byte header nor the footer of the same length.
  return 10 + size + (footer ? 10 : 0);
}

void Quiet(const char*, va_list) {}

}  // namespace

// Four bytes are enough for a result. The looks further into the frame happen only when enough
// bytes are available, and otherwise leave their flags untouched.
std::optional<Mp3Frame> ParseMp3FrameHeader(const std::uint8_t* p, std::size_t available) {
  if (available < 4) return std::nullopt;
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const int versionBits = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  const int layerBits = (p[1] >> 1) & 3;    // 1 = Layer III
  const int bitRateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits != 1 || bitRateIndex == 0 || bitRateIndex == 15 ||
      rateIndex == 3) {
    return std::nullopt;  // reserved values, or free format (no length in the header)
  }
  Mp3Frame f;
  f.mpegVersion = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
  f.bitRateKbps = (f.mpegVersion == 1 ? kBitRatesV1 : kBitRatesV2)[bitRateIndex];
  f.sampleRate = kRatesV1[rateIndex] / (f.mpegVersion == 1 ? 1 : f.mpegVersion == 2 ? 2 : 4);
  f.channelMode = p[3] >> 6;
  f.samplesPerFrame = f.mpegVersion == 1 ? 1152 : 576;
  const int padding = (p[2] >> 1) & 1;
  // Multiplying before dividing keeps the precision: at 128 kbps and 44100 Hz, 144 * 128000 /
  // 44100 is cut to 417, and the padding bit makes it 418.
  f.size = static_cast<std::size_t>(f.samplesPerFrame / 8 * f.bitRateKbps * 1000 / f.sampleRate +
                                    padding);
  // A Xing or Info header sits right after the side information; VBRI at 36.
  const bool mono = f.channelMode == 3;
  const std::size_t sideInfo = f.mpegVersion == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  // This is 36 for MPEG-1 stereo and 21 for MPEG-1 mono.
  const std::size_t at = 4 + sideInfo;
  if (available >= at + 4 &&
      (std::memcmp(p + at, "Xing", 4) == 0 || std::memcmp(p + at, "Info", 4) == 0)) {
    f.xingOrInfo = true;
  }
  if (available >= 40 && std::memcmp(p + 36, "VBRI", 4) == 0) f.xingOrInfo = true;
  if (available >= f.size) {
    f.blank = std::all_of(p + 4, p + f.size, [](std::uint8_t b) { return b == 0; });
  }
  return f;
}

Mp3FrameWalk WalkMp3Frames(const std::string& bytes) {
  Mp3FrameWalk walk;
  // A tag that claims more bytes than there are is cut to the input's end, which leaves no frames
  // to walk.
  walk.audioStart = std::min(Id3v2Length(bytes), bytes.size());
  std::size_t at = walk.audioStart;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  while (at < bytes.size()) {
    std::optional<Mp3Frame> frame = ParseMp3FrameHeader(data + at, bytes.size() - at);
    // A last frame that is cut off is not counted, and the end then points at its start.
    if (!frame || frame->size > bytes.size() - at) break;
    frame->offset = at;
    at += frame->size;
    walk.frames.push_back(*frame);
  }
  walk.end = at;
  return walk;
}

bool DecodeMp3Bytes(const std::string& bytes, Mp3Decoded& out) {
  out = Mp3Decoded{};
  std::size_t length = bytes.size();
  // The closing ID3v1 record is not audio, so it is kept from the decoder.
  if (length >= 128 && bytes.compare(length - 128, 3, "TAG") == 0) length -= 128;

  std::unique_ptr<hip_global_flags, int (*)(hip_t)> hip(hip_decode_init(), hip_decode_exit);
  if (!hip) return false;
  hip_set_errorf(hip.get(), Quiet);
  hip_set_debugf(hip.get(), Quiet);
  hip_set_msgf(hip.get(), Quiet);

  // Small input pieces keep the frames decoded per call well below the room
  // of the PCM buffers, even for the shortest frames.
  constexpr std::size_t kPiece = 512;
  // The shortest frames, 24 bytes with 576 samples, come to about 21 per piece, some 12000 samples
  // against room for 73728.
  constexpr std::size_t kRoom = 1152 * 64;
  std::vector<short> left(kRoom), right(kRoom);
  std::vector<unsigned char> piece(kPiece);
  mp3data_struct info{};
  const auto take = [&](int got) {
    // The format is taken from the first header the decoder reports. Until then the channel count
    // stays zero and the next call tries again; later changes of format are ignored.
    if (out.channels == 0) {
      out.channels = info.stereo;
      out.sampleRate = info.samplerate;
      out.bitRateKbps = info.bitrate;
    }
    for (int i = 0; i < got; ++i) {
      out.pcm.push_back(left[static_cast<std::size_t>(i)]);
      if (out.channels == 2) out.pcm.push_back(right[static_cast<std::size_t>(i)]);
    }
    out.totalSamples += static_cast<std::uint64_t>(got);
  };
  for (std::size_t at = 0; at < length;) {
    const std::size_t n = std::min(kPiece, length - at);
    std::memcpy(piece.data(), bytes.data() + at, n);
    at += n;
    const int got =
        hip_decode_headers(hip.get(), piece.data(), n, left.data(), right.data(), &info);
    // Zero is no error: the decoder just needs more input, and nothing is appended.
    if (got < 0) return false;
    take(got);
  }
  // The decoder may still hold whole frames; calls without new data drain it.
  for (;;) {
    const int got =
        hip_decode_headers(hip.get(), piece.data(), 0, left.data(), right.data(), &info);
    if (got < 0) return false;
    if (got == 0) break;
    take(got);
  }
  // Input without decodable sound, such as an empty string, fails here although the decoder
  // reported no error.
  return out.channels > 0 && out.totalSamples > 0;
}

bool DecodeMp3File(const std::string& path, Mp3Decoded& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra parentheses keep this from being read as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return DecodeMp3Bytes(bytes, out);
}

}  // namespace tarnwick::test
