// Reads an Ogg Vorbis file: its stream facts, its comments, and its audio as
// 16-bit blocks with one buffer per channel. The pages are read here and the
// packets decoded with libvorbis, so that every link of a chained file is
// decoded (one that fits on a single page included) and a comment header of
// any size is read without being held whole (see VorbisHeaderReader).
//
// Calling order: Open, read the facts, optionally GetTags, ReadBlock until
// it answers kEnd (or stop early), Close. Close returns the reader to
// its constructed state, so it may be opened again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/audio_reader.h"
#include "formats/channel_layout.h"
#include "formats/read_status.h"
#include "tags/tag_texts.h"

namespace tarnwick {

// A comment text as read from the file: valid UTF-8 (any sequence length)
// passes unchanged up to its first zero byte; anything else is refused and
// the comment is left out.
std::optional<std::string> DecodeUtf8(std::string_view text);

class COggReader : public AudioReader {
 public:
  COggReader();
  ~COggReader() override;
  COggReader(const COggReader&) = delete;
  COggReader& operator=(const COggReader&) = delete;

  // Closes anything open, then opens `path`. False when the file cannot be
  // opened or is not Ogg Vorbis, or when no sample could be decoded from it
  // (its pages after the headers state none, and are damaged); the reader is
  // then in its closed state.
  bool Open(const std::string& path);

  // Decodes the next block into `channels`: m_readChannels buffers, channel
  // k into buffer k, each with room for kMaxBlock samples; `count` samples
  // per channel (today at most 1152 for mono, 2048 / channels for more,
  // never above kMaxBlock). A chained link with fewer channels than the
  // first link repeats its channel 0 in the buffers up to m_channels (a mono
  // link in a stereo stream sounds on both sides); a link with more than
  // m_readChannels has the rest dropped. A block holds samples of one link
  // only, at that link's rate (BlockRate) and with that link's layout
  // (BlockLayout). kData with the block; at the end of the stream (or of
  // what can be decoded of a damaged one, or when not open) kEnd with
  // `count` 0.
  ReadStatus ReadBlock(std::int16_t* const* channels, std::uint32_t& count);

  // The sample rate of the link the last block came from: a chained file's
  // links may differ from the first link's m_sampleRate.
  int BlockRate() const override { return m_blockRate; }
  // The positions of the channels the last block brought from its link
  // (Vorbis order, at most m_readChannels); m_layout before the first block.
  const ChannelLayout& BlockLayout() const override { return m_blockLayout; }

  // The seven tag texts from the comments (keys compared ignoring case; the
  // last occurrence of a key wins; values returned whole).
  void GetTags(TagTexts& tags) const;

  // Releases the decoder and resets every field. Safe when not open.
  void Close() override;

  // The reader interface: 16-bit samples; the tag is every comment and the
  // seven texts of GetTags.
  Status OpenSource(const std::string& path) override;
  const StreamFacts& Facts() const override { return m_facts; }
  ReadStatus Read(void* const* channels, std::uint32_t& count) override {
    return ReadBlock(reinterpret_cast<std::int16_t* const*>(channels), count);
  }
  SourceTag ReadTag() override;

  // Stream facts of the first link; -1 (0 for m_totalSamples) while not open.
  std::int32_t m_encoderVersion = -1;
  std::int32_t m_channels = -1;  // channels delivered: the first link's
  ChannelLayout m_layout;        // their positions (Vorbis order); empty while not open
  // Buffers ReadBlock fills: the most channels of any link, as found when
  // the file's length is measured (m_channels for a stream that is not).
  std::int32_t m_readChannels = -1;
  std::int32_t m_sampleRate = -1;
  std::int32_t m_bitRateUpper = -1;  // bits per second
  std::int32_t m_bitRateNominal = -1;
  std::int32_t m_bitRateLower = -1;
  // The file's bytes after the first link's headers: its audio (0 for a
  // stream that cannot seek).
  std::int64_t m_audioBytes = 0;
  std::vector<std::string> m_comments;  // "KEY=value", stream order, UTF-8
  // The file's length: samples per channel of all links. A link
  // at another rate than the first counts as long as it lasts, in samples
  // of the first link's rate, so m_totalSamples / m_sampleRate is the
  // file's duration.
  std::uint64_t m_totalSamples = 0;
  // Samples per channel the blocks bring in all, each link at its own rate
  // (the same as m_totalSamples when no link changes the rate).
  std::uint64_t m_blockSamples = 0;
  // Nothing but pages that carry no samples follows the headers. A file
  // whose pages after the headers state no samples and are damaged does not
  // open: kNoAudioDecoded.
  bool m_holdsNoAudio = false;
  std::string m_error;  // why the last Open failed; empty otherwise

  // The length of the file at `path` (a regular file), each link's last
  // granule position less its start: as samples at each link's rate, and as
  // a duration in samples of the first link's rate; 0 when unknown.
  struct Length {
    std::uint64_t samples = 0, duration = 0;
    int widestChannels = 0;  // the most channels of any link
  };
  static Length LinkLengths(const std::string& path);

 private:
  struct Decoder;  // the page source and the links' libvorbis state

  std::uint32_t Decode(std::int16_t* const* channels);
  void Reset();

  bool m_open = false;
  bool m_ended = false;
  StreamFacts m_facts;
  int m_blockRate = -1;
  ChannelLayout m_blockLayout;
  std::unique_ptr<Decoder> m_decoder;
};

}  // namespace tarnwick
