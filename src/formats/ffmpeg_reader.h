// Reads the audio files the native readers do not: MP4/M4A (AAC, ALAC),
// raw AAC, AIFF, CAF, WMA/ASF, APE, WavPack, Matroska/WebM audio, AC-3,
// Musepack, TTA, Wave64, Sun AU and AMR, with FFmpeg's demuxers and
// decoders (see AvDemuxer for what is admitted and refused).
//
// The first audio stream is read; video and picture streams are passed
// over. Samples come in the decoder's own format (16-bit, 32-bit with the
// source's valid bits, float or double), so a lossless source keeps its
// depth; the samples the container says to skip (an MP4 edit list, the
// priming of iTunSMPB) are skipped as FFmpeg does, and a stream whose exact
// length the container states ends there: an AAC file ends where its
// source did, not with the encoder's padding. An AIFF, AU or WavPack
// header stating less than the file holds does not cut its audio: it is
// read to the end of the audio the container holds. A file cut short of that
// length, a damaged packet and a decoder error end the stream with kError
// and the reason (ReadError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/audio_reader.h"
#include "formats/av_reasons.h"

namespace tarnwick {

class CFfmpegReader : public AudioReader {
 public:
  CFfmpegReader();
  ~CFfmpegReader() override;
  CFfmpegReader(const CFfmpegReader&) = delete;
  CFfmpegReader& operator=(const CFfmpegReader&) = delete;

  Status OpenSource(const std::string& path) override;
  // The same over `size` bytes at `data` (kept valid while open), as a file
  // called `name`.
  Status OpenMemory(const std::uint8_t* data, std::size_t size, const std::string& name);

  const StreamFacts& Facts() const override { return m_facts; }
  ReadStatus Read(void* const* channels, std::uint32_t& count) override;
  int BlockRate() const override { return m_blockRate; }
  std::string ReadError() const override { return m_readError; }
  // The container's metadata and attached pictures.
  SourceTag ReadTag() override;
  void Close() override;

  // For the list, valid after a successful open: the audio's bit rate in
  // bits per second (the stream's, else the file's average; 0 when neither
  // is known), and whether Facts().length is the container's exact length
  // (else FFmpeg's estimate, or 0).
  std::int64_t BitRate() const { return m_bitRate; }
  bool LengthExact() const { return m_lengthExact; }
  // Whether Facts().length is only a guess: from the file's size and bit
  // rate, or in whole blocks of frames. Counting what decodes gives the length.
  bool LengthEstimated() const { return m_lengthEstimated; }

 private:
  struct Stream;  // the input, demuxer, decoder and current frame

  Status Open(const std::string& name);
  // The next decoded frame with samples into the current one: kData, kEnd
  // when the stream has ended, kError with m_readError set.
  ReadStatus NextFrame();
  // At the stated length of a header count that may understate the file:
  // holds the current frame and decodes the next. Audio follows: the length
  // no longer cuts (kData); none: the held frame is current again (kData);
  // kError with m_readError set.
  ReadStatus LookPastLength();
  ReadStatus Fail(const Status& status);
  Status ReadFailure(AvStage stage, int error) const;

  std::unique_ptr<Stream> m_stream;
  StreamFacts m_facts;
  int m_blockRate = 0;
  std::int64_t m_bitRate = 0;
  bool m_lengthExact = false;
  bool m_lookPastLength = false;
  bool m_lengthEstimated = false;  // whether audio past the stated length is still to be looked for
  std::uint64_t m_delivered = 0;
  bool m_ended = false;
  std::string m_readError;
};

}  // namespace tarnwick
