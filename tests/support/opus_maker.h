// Ogg Opus test files made at run time straight through libopusenc (never
// through the program's own writer), pages made by hand for hostile files,
// and a whole file decoded by libopusfile on its own for reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/audio_maker.h"

namespace tarnwick::test {

struct TestOpusSpec {
  int channels = 2;  // 1..8; families 0 (1 or 2 channels) and 1
  long rate = 48000;  // the input rate given to the encoder
  std::size_t frames = 48000;
  Signal signal = Signal::kTone;
  double amplitude = 0.5;
  int kbps = 96;
  int outputGainQ8 = 0;  // the header's output gain, dB in Q8
  // Comments "KEY=value", written byte for byte.
  std::vector<std::string> comments;
  // Interleaved PCM to encode instead of the signal (then `frames` is
  // ignored).
  std::vector<std::int16_t> pcm;
};

// The bytes of one complete logical stream with serial `serial`.
bool EncodeTestOpus(const TestOpusSpec& spec, int serial, std::string& bytes);
bool WriteTestOpus(const std::string& path, const TestOpusSpec& spec);
// The links one after another, each with its own serial.
bool WriteTestOpusChain(const std::string& path, const std::vector<TestOpusSpec>& links);

// One Ogg page holding `body` (below 255 * 255 bytes) as one packet, with a
// valid checksum.
std::string MakeOggPage(int serial, long pageNumber, std::int64_t granule, bool bos, bool eos,
                        const std::string& body);
// Sets the page's checksum after its bytes were changed.
void FixOggChecksum(std::string& page);

// A whole Opus file decoded by libopusfile alone (seekable, gain applied).
struct DecodedOpus {
  int channels = 0;           // of the first link
  long inputRate = 0;         // first link's header
  unsigned preSkip = 0;       // first link's header
  int links = 0;
  std::int64_t pcmTotal = 0;  // op_pcm_total
  std::string vendor;
  std::vector<std::string> comments;  // first link, raw bytes
  std::vector<float> samples;         // interleaved, the first link's channel count

  std::size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
  std::vector<float> Channel(int channel) const;
};
bool DecodeOpusFile(const std::string& path, DecodedOpus& out);

// Floats at full scale 1.0 as 16-bit samples, rounded and clipped.
std::vector<std::int16_t> ToS16(const std::vector<float>& samples);

}  // namespace tarnwick::test
