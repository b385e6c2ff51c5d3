// Encodes float PCM to an Ogg Opus file with libopusenc: one or two
// channels, or three to eight in Vorbis order (channel mapping family 1),
// at 8 kHz or more (libopusenc resamples to 48 kHz and the header records
// the input rate; below 8 kHz its drain overruns its buffer), a bit rate with VBR, constrained VBR or CBR, and
// the tag as comments. libopusenc sets the pre-skip and the last granule
// position, so the file decodes to exactly the samples it was given.
//
// Calling order: Open, AddComment for each comment, Start (on failure the
// writer is closed; its caller removes the file), Write for each block,
// Close. Every write of
// the file is checked: once one fails, Write and Close return false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "platform/status.h"

struct OggOpusEnc;
struct OggOpusComments;

namespace tarnwick {

class COpusWriter {
 public:
  // Bit-rate management: the stored numbers.
  enum RateMode : int { kVbr = 0, kConstrainedVbr = 1, kCbr = 2 };
  static constexpr int kMinKbps = 6, kMaxKbps = 510;
  // A surround stream's bit rate is shared by its channels.
  static constexpr int kMaxSurroundKbpsPerChannel = 256;
  // The input rates and channels the encoder takes.
  static constexpr int kMinRate = 8000, kMaxRate = 768000;
  static constexpr int kMaxChannels = 8;

  COpusWriter();
  ~COpusWriter();
  COpusWriter(const COpusWriter&) = delete;
  COpusWriter& operator=(const COpusWriter&) = delete;

  // Releases anything held, as Close does, and creates the target file.
  bool Open(const std::string& path);
  // One comment "key=value" (value UTF-8; empty values and invalid UTF-8
  // are left out). Only between Open and Start.
  void AddComment(const std::string& key, const std::string& value);
  // Sets the encoder up; on failure the reason, and the writer is closed.
  Status Start(int rate, int channels, int kbps, RateMode mode);
  // `n` samples per channel at full scale 1.0; `right` only for two
  // channels.
  bool Write(const float* left, const float* right, std::uint32_t n);
  // `n` samples of each of the stream's channels, in Vorbis order.
  bool WritePlanar(const float* const* channels, std::uint32_t n);
  // Ends the stream (when it was started), closes the file and releases the
  // encoder. False when any write or the close failed. Closing a closed
  // writer does nothing and returns true.
  bool Close();
  // Releases the encoder without ending the stream and closes the file: a
  // failed row's target, which its caller removes. libopusenc must not be
  // drained after a failure (it asserts on a stream cut mid-way).
  void Abandon();

 private:
  static int WritePages(void* writer, const unsigned char* data, std::int32_t size);
  static int CloseFile(void* writer);
  // Frees the encoder and comments and closes the file; the close's result.
  bool Release();

  OutputFile m_file;
  OggOpusComments* m_comments = nullptr;
  OggOpusEnc* m_encoder = nullptr;
  int m_channels = 0;
  bool m_open = false, m_failed = false;
  std::vector<float> m_interleaved;
};

}  // namespace tarnwick
