// Test audio made at run time with the real codec libraries: PCM signals,
// Ogg Vorbis files written straight through libvorbisenc and libogg (never
// through the program's own writer), plain 16-bit WAV files, a full Ogg
// decode for property checks, and small measurements of decoded PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::test {

enum class Signal {
  kTone,     // a sine per channel, each channel at its own ToneFrequency
  kSilence,  // all zero
  kNoise,    // uniform white noise from a fixed seed
};

// The tone frequency of `channel` (0..7): 300 Hz + 200 Hz per channel, so every
// channel is told apart by its tone, and all lie below 2 kHz (fine at 8 kHz).
double ToneFrequency(int channel);

// Interleaved 16-bit PCM of `frames` frames. `amplitude` is a fraction of full
// scale (tones: peak; noise: maximum).
std::vector<std::int16_t> MakePcm(int channels, long rate, std::size_t frames, Signal signal,
                                  double amplitude = 0.5, std::uint32_t seed = 1);

struct TestOggSpec {
  int channels = 2;  // 1..8
  long rate = 44100;
  std::size_t frames = 44100;
  Signal signal = Signal::kTone;
  double amplitude = 0.5;
  std::uint32_t seed = 1;
  // Interleaved PCM to encode instead of the signal above; when not empty,
  // `frames` and `signal` are ignored.
  std::vector<std::int16_t> pcm;

  // 0: VBR at `quality` (-0.1..1). Above 0: managed average bit rate in bits
  // per second.
  long nominalBitRate = 0;
  float quality = 0.3f;

  // Comments in the form "KEY=value", written byte for byte as given (so a
  // test may write invalid UTF-8); a text ends at its first zero byte.
  std::vector<std::string> comments;

  // Values written into the identification header in place of the
  // encoder's own bit-rate fields (-1 means "unset" to a reader).
  std::optional<std::int32_t> headerBitRateUpper, headerBitRateNominal, headerBitRateLower;
};

// The bytes of one complete logical stream (one link) with serial `serial`.
// False when the encoder refuses the settings.
bool EncodeTestOgg(const TestOggSpec& spec, int serial, std::string& bytes);

// Pages one link (`link`, as EncodeTestOgg makes it) anew as some older
// encoders did: with `audioOnHeaderPage` the first audio packet ends the page
// of the setup header (granule position 0), and every audio page's granule
// position is `lowerBy` below what its packets decode to, so the stream asks
// for its first `lowerBy` samples to be cut. False when `link` is not one
// whole Vorbis link or a position would fall below 0.
bool RepageTestOgg(const std::string& link, bool audioOnHeaderPage, std::int64_t lowerBy,
                   std::string& out);

// Writes one Ogg Vorbis file.
bool WriteTestOgg(const std::string& path, const TestOggSpec& spec);

// Writes a chained file: the links one after another, each a complete
// stream with its own serial, rate, channels and comments.
bool WriteTestOggChain(const std::string& path, const std::vector<TestOggSpec>& links);

// Writes a PCM WAV file with the plain 44-byte header, 16 bits per sample.
bool WriteTestWav16(const std::string& path, int channels, long rate,
                    const std::vector<std::int16_t>& interleaved);

// The pages of an Ogg byte stream, each as its bytes.
std::vector<std::string> SplitOggPages(const std::string& bytes);

// A whole Ogg Vorbis file decoded by libvorbisfile.
struct DecodedOgg {
  int channels = 0;   // of the first link; every link must have the same
  long rate = 0;      // of the first link
  long bitRateUpper = 0, bitRateNominal = 0, bitRateLower = 0;  // first link's header
  long links = 0;
  std::string vendor;                 // first link
  std::vector<std::string> comments;  // first link, raw bytes
  std::vector<std::int16_t> samples;  // interleaved, every link

  std::size_t Frames() const { return channels > 0 ? samples.size() / channels : 0; }
  // One channel taken out of the interleaved samples.
  std::vector<std::int16_t> Channel(int channel) const;
};

// Decodes the file to its end. False when it cannot be opened, when a read
// fails, or when a later link has another channel count than the first.
bool DecodeOggFile(const std::string& path, DecodedOgg& out);

// One channel taken out of interleaved samples.
std::vector<std::int16_t> ChannelOf(const std::vector<std::int16_t>& interleaved, int channels,
                                    int channel);

// Root mean square as a fraction of full scale (a full-scale sine gives 0.707).
double RmsLevel(const std::int16_t* samples, std::size_t count);
double RmsLevel(const std::vector<std::int16_t>& samples);

// The amplitude (fraction of full scale) of the component at `frequency`,
// measured with the Goertzel filter over all samples. A sine of peak A at that
// frequency gives about A; other tones give nearly 0.
double ToneLevel(const std::vector<std::int16_t>& samples, long rate, double frequency);

// The frequency of a tone estimated from its rising zero crossings; 0 for
// silence.
double EstimateFrequency(const std::vector<std::int16_t>& samples, long rate);

// The shift of `signal` against `reference`, -maxLag..maxLag, at which the two
// correlate best over the reference's first 16384 samples: a positive lag
// means `signal` starts that many samples late.
long BestLag(const std::vector<std::int16_t>& reference, const std::vector<std::int16_t>& signal,
             long maxLag);

}  // namespace tarnwick::test
