// Encodes integer PCM to a FLAC file with libFLAC's stream encoder. Ahead
// of the audio, through the encoder itself: STREAMINFO, the Vorbis comments
// (with the channel mask of a layout that is not FLAC's default), a PICTURE
// block, a seek table with a point every 10 seconds of the expected length,
// and 8 KiB of padding for a tag editor to grow into. At the end the
// encoder rewrites STREAMINFO (length, MD5 signature of the audio) and the
// seek table in place; the finished file is never opened again.
//
// Calling order: Open, Configure, SetComments / AddComment / SetPicture
// (when a tag is wanted), Start, WriteBlock for each block, Close. Every
// write is checked: once one fails, WriteBlock and Close return false, and
// Close's result is the verdict on the whole file. A failed file is left
// for the caller to remove.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tags/tag_set.h"
#include "tags/tag_texts.h"

namespace tarnwick {

// The Vorbis comment FLAC files keep a WAVE channel mask in, for a channel
// order other than FLAC's own.
inline constexpr const char kChannelMaskKey[] = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK";

struct FlacSettings {
  int rate = 44100;
  int channels = 2;           // 1 to 8
  int bitsPerSample = 16;     // 4 to 24
  int level = 5;              // libFLAC's compression levels 0 to 8
  bool verify = false;        // the encoder decodes every frame again and compares
  std::uint64_t expectedSamples = 0;  // per channel, for the seek table; 0: unknown
  std::uint32_t channelMask = 0;      // WAVE mask of the layout; 0: FLAC's default order
};

class CFlacWriter {
 public:
  // Seconds between the seek table's points.
  static constexpr int kSeekPointSeconds = 10;
  static constexpr std::uint32_t kPaddingBytes = 8 * 1024;

  CFlacWriter();
  ~CFlacWriter();
  CFlacWriter(const CFlacWriter&) = delete;
  CFlacWriter& operator=(const CFlacWriter&) = delete;

  // Creates (or replaces) `path`.
  bool Open(const std::string& path);

  // Sets the encoder up; false (with Error()) when the settings are outside
  // what libFLAC's streamable subset takes.
  bool Configure(const FlacSettings& settings);

  // The seven texts as comments in key order, leaving out empty texts, texts
  // that are not valid UTF-8 and a track whose leading integer is not above
  // 0, as an Ogg target's. Between Configure and Start.
  void SetComments(const TagTexts& texts);
  // One further comment "key=value" after those of SetComments; left out
  // when empty, not UTF-8, of a key no comment may have, or the channel
  // mask (the writer states the mask of the audio itself).
  void AddComment(const std::string& key, const std::string& value);
  // The PICTURE block; a picture libFLAC would refuse, or one too large for
  // a metadata block, is left out.
  void SetPicture(const TagPicture& picture);

  // Writes everything before the audio.
  bool Start();

  // Encodes n samples per channel: one buffer per channel of integers at the
  // file's bits per sample.
  bool WriteBlock(const std::int32_t* const* channels, std::uint32_t n);

  // Flushes the last frame, completes STREAMINFO and the seek table, and
  // closes the file. False when anything failed. Does nothing on a closed
  // writer and returns the previous result.
  bool Close();
  // Releases the encoder without ending the stream and closes the file: a
  // failed row's target, which its caller removes.
  void Abandon();

  // Why the last call failed.
  const std::string& Error() const { return m_error; }

 private:
  struct Encoder;

  bool Fail(std::string reason);

  std::unique_ptr<Encoder> m_encoder;
  FlacSettings m_settings;
  std::string m_error;
  bool m_started = false;
  bool m_result = false;
};

}  // namespace tarnwick
