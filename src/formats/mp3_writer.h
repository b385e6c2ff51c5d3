// Encodes 16-bit PCM to a constant-bit-rate MP3 file with LAME: a leading
// tag (ID3v2) when one was given, the frames, and when a record was set a
// 128-byte ID3v1 record after the last frame. On request the first frame is
// LAME's Info frame (frame count, bytes, encoder delay and padding), filled
// in at close; LAME writes no tag of its own. Every write is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "tags/tag_fields.h"

struct lame_global_struct;

namespace tarnwick {

class CMp3Writer {
 public:
  // Size of the one buffer all encoded data passes through.
  static constexpr int kOutputBufferBytes = 16384;

  CMp3Writer() = default;
  virtual ~CMp3Writer();
  CMp3Writer(const CMp3Writer&) = delete;
  CMp3Writer& operator=(const CMp3Writer&) = delete;

  // Closes any open file first, then creates (or replaces) `path` and the
  // encoder. False when the file cannot be created, or when the encoder
  // cannot be (the file is then left open for Close).
  bool Open(const std::string& path);

  // Keeps a copy of the record, written at the end of the file by Close.
  void SetId3v1Tag(const Id3v1Record& tag);
  // Keeps the bytes of a tag that Start writes before the first frame (an
  // ID3v2 tag); effective only between Open and Start.
  void SetLeadingTag(std::string bytes);

  // The lowest input rate the encoder takes (its lowest output rate).
  static constexpr int kMinRate = 8000;

  // Encoder settings, effective only between Open and Start. Each returns
  // false when the encoder refused the value; Start then fails.
  bool SetInSampleRate(int hz);
  bool SetOutSampleRate(int hz);  // passed unchanged; 0 lets the encoder choose
  bool SetBitRate(int kbps);      // clamped to 8..320
  bool SetChannels(int channels); // clamped to 1..2
  bool SetChannelMode(int mode);  // 0 stereo, 1 joint stereo, 3 mono; others: 0
  // Starts the file with an Info frame (room for it at Start, its contents
  // at Close). Off by default. Where the stream's frames are too small for
  // its fields (below about 48 kbps at 32 kHz, 56 kbps at 22.05 kHz, 24 kbps
  // at 8 kHz), LAME makes none: the writer then puts LAME's fields, delay and
  // padding into a header frame of the smallest bit rate that holds them,
  // before LAME's frames, which stay as LAME made them. A stream given no
  // samples consists of the Info frame, stating none, and two silent frames
  // that it counts as padding.
  void SetWriteInfoFrame(bool on) { m_infoFrame = on; }

  // Constant bit rate. False when a setting was refused or the encoder
  // rejects the combination.
  bool Start();

  // Encodes n samples per channel. With one channel `right` is ignored. True
  // when the block was encoded and every byte produced was written.
  bool EncodeBlock(const std::int16_t* left, const std::int16_t* right, std::uint32_t n);

  // Flushes the encoder, fills in the Info frame, appends the tag, closes
  // the file and releases the encoder. False when any encoding step or
  // write failed, including the flush, the Info frame, the tag and the
  // close. Does nothing on a closed writer and returns the previous result.
  bool Close();
  // Releases the encoder without ending the stream and closes the file: a
  // failed row's target, which its caller removes.
  void Abandon();

  bool IsOpen() const { return m_file.IsOpen(); }
  // A write to the file failed (as opposed to a refused setting).
  bool WriteFailed() const { return m_failed; }

 private:
  // Leaves room after the leading tag for the Info frame LAME declines.
  bool ReserveOwnInfoFrame();
  // Writes the first `bytes` bytes of the output buffer.
  bool WriteOutput(int bytes);
  // Makes the Info frame in the output buffer (`bytes` long) state that
  // its stream holds no samples: every sample of its frames is padding.
  void StateNoSamples(std::size_t bytes);
  // The Info frame LAME declined, made here from its settings and the
  // frames written; empty when it cannot be made.
  std::vector<std::uint8_t> OwnInfoFrame() const;

  // Samples per channel in an MPEG-1 Layer III frame.
  static constexpr int kFrameSamplesMpeg1 = 1152;

  OutputFile m_file;
  lame_global_struct* m_lame = nullptr;
  std::optional<Id3v1Record> m_tag;
  std::string m_leadingTag;  // written by Start; the Info frame follows it
  bool m_infoFrame = false;
  bool m_started = false;
  bool m_refused = false;  // a setting was refused
  bool m_failed = false;   // an encoding step or a write failed
  int m_channels = 0;      // input channels, known after Start
  std::uint32_t m_chunk = 0;  // most samples per channel per encoder call
  std::uint64_t m_samples = 0;  // samples per channel encoded
  // Where LAME makes no Info frame: the bit rate of the one made here (0
  // when none is), its bytes, and what it states of the frames after it.
  int m_ownInfoKbps = 0;
  std::size_t m_ownInfoBytes = 0;
  std::uint8_t m_firstHeader[4] = {};  // of LAME's first frame
  std::size_t m_headerHave = 0;        // of its bytes seen
  std::uint64_t m_audioBytes = 0;
  std::uint16_t m_musicCrc = 0;
  unsigned char m_output[kOutputBufferBytes];
};

}  // namespace tarnwick
