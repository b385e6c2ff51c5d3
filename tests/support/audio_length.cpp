#include "support/audio_length.h"

#include <cstdint>

#include "support/audio_maker.h"
#include "support/flac_maker.h"
#include "support/mp3_probe.h"
#include "support/opus_maker.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

std::uint32_t Le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Rate and frame size of a 44-byte-header PCM WAV file; false when the
// header is not one.
bool WavHeader(const std::string& b, std::uint32_t& rate, std::uint32_t& align) {
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
      b.compare(36, 4, "data") != 0)
    return false;
  rate = Le(b, 24, 4);
  align = Le(b, 32, 2);
  return rate > 0 && align > 0;
}

// True when the Ogg pages follow one another to the file's last byte and the
// last one ends the stream.
bool OggPagesComplete(const std::string& b) {
  std::size_t at = 0;
  bool ended = false;
  while (at < b.size()) {
    if (b.size() - at < 27 || b.compare(at, 4, "OggS") != 0) return false;
    const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
    if (b.size() - at < 27 + segments) return false;
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) body += static_cast<unsigned char>(b[at + 27 + i]);
    ended = (static_cast<unsigned char>(b[at + 5]) & 0x04) != 0;
    at += 27 + segments + body;
  }
  return at == b.size() && ended;
}

// True when whole MP3 frames run to the file's end, or to a 128-byte ID3v1
// record that ends it.
bool Mp3FramesComplete(const std::string& b) {
  const Mp3FrameWalk walk = WalkMp3Frames(b);
  if (walk.frames.empty()) return false;
  return walk.end == b.size() || (walk.end + 128 == b.size() && b.compare(walk.end, 3, "TAG") == 0);
}

}  // namespace

double CompleteFileSeconds(const std::string& path, AudioFormat format) {
  if (format == FMT_FLAC) {
    DecodedFlac d;
    if (!DecodeFlacFile(path, d) || !d.clean || d.rate <= 0 || d.Frames() == 0) return -1;
    return double(d.Frames()) / double(d.rate);
  }
  if (format == FMT_OGG) {
    DecodedOgg d;
    if (!OggPagesComplete(ReadFileBytes(path))) return -1;
    if (!DecodeOggFile(path, d) || d.rate <= 0 || d.Frames() == 0) return -1;
    return double(d.Frames()) / double(d.rate);
  }
  if (format == FMT_OPUS) {
    DecodedOpus d;
    if (!OggPagesComplete(ReadFileBytes(path))) return -1;
    if (!DecodeOpusFile(path, d) || d.Frames() == 0) return -1;
    return double(d.Frames()) / 48000.0;
  }
  if (format == FMT_MP3) {
    Mp3Decoded d;
    if (!Mp3FramesComplete(ReadFileBytes(path))) return -1;
    if (!DecodeMp3File(path, d) || d.sampleRate <= 0 || d.totalSamples == 0) return -1;
    return double(d.totalSamples) / double(d.sampleRate);
  }
  const std::string b = ReadFileBytes(path);
  std::uint32_t rate = 0, align = 0;
  if (!WavHeader(b, rate, align) || Le(b, 4, 4) != b.size() - 8 || Le(b, 40, 4) != b.size() - 44 ||
      (b.size() - 44) % align != 0)
    return -1;
  return double((b.size() - 44) / align) / double(rate);
}

double DecodableSeconds(const std::string& path, AudioFormat format) {
  if (format == FMT_FLAC) {
    DecodedFlac d;
    DecodeFlacFile(path, d);  // what was decoded before a failure counts
    return d.rate > 0 ? double(d.Frames()) / double(d.rate) : 0;
  }
  if (format == FMT_OGG) {
    DecodedOgg d;
    DecodeOggFile(path, d);  // what was decoded before a failure counts
    return d.rate > 0 ? double(d.Frames()) / double(d.rate) : 0;
  }
  if (format == FMT_OPUS) {
    DecodedOpus d;
    DecodeOpusFile(path, d);  // what was decoded before a failure counts
    return double(d.Frames()) / 48000.0;
  }
  if (format == FMT_MP3) {
    Mp3Decoded d;
    return DecodeMp3File(path, d) && d.sampleRate > 0 ? double(d.totalSamples) / d.sampleRate : 0;
  }
  const std::string b = ReadFileBytes(path);
  std::uint32_t rate = 0, align = 0;
  if (!WavHeader(b, rate, align)) return 0;
  return double((b.size() - 44) / align) / double(rate);
}

}  // namespace tarnwick::test
