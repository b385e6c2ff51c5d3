// Reads an Ogg Vorbis file with libvorbisfile: its stream facts, its
// comments, and its audio as 16-bit blocks with one buffer per channel.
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

#include "formats/channel_layout.h"
#include "formats/read_status.h"
#include "tags/tag_texts.h"

struct OggVorbis_File;

namespace tarnwick {

// A comment text as read from the file: valid UTF-8 (any sequence length)
// passes unchanged up to its first zero byte; anything else is refused and
// the comment is left out.
std::optional<std::string> DecodeUtf8(std::string_view text);

class COggReader {
 public:
  // Most samples per channel one ReadBlock delivers; the caller's buffers
  // must hold at least this many.
  static constexpr std::uint32_t kMaxBlock = 1152;

  COggReader();
  virtual ~COggReader();
  COggReader(const COggReader&) = delete;
  COggReader& operator=(const COggReader&) = delete;

  // Closes anything open, then opens `path`. False when the file cannot be
  // opened or is not Ogg Vorbis; the reader is then in its closed state.
  bool Open(const std::string& path);

  // Decodes the next block into `channels`: m_channels buffers, channel k
  // into buffer k, each with room for kMaxBlock samples; `count` samples per
  // channel (today at most 1152 for mono, 2048 / channels for more, never
  // above kMaxBlock). A chained link with fewer channels than the first link
  // repeats its channel 0 in the buffers it lacks (a mono link in a stereo
  // stream sounds on both sides); a link with more has its extra channels
  // dropped. kData with the block; at the end of the stream (or of what can
  // be decoded of a damaged one, or when not open) kEnd with `count` 0.
  ReadStatus ReadBlock(std::int16_t* const* channels, std::uint32_t& count);

  // The seven tag texts from the comments (keys compared ignoring case; the
  // last occurrence of a key wins; values returned whole).
  void GetTags(TagTexts& tags) const;

  // Releases the decoder and resets every field. Safe when not open.
  void Close();

  // Stream facts of the first link; -1 (0 for m_totalSamples) while not open.
  std::int32_t m_encoderVersion = -1;
  std::int32_t m_channels = -1;  // channels delivered: the first link's
  ChannelLayout m_layout;        // their positions (Vorbis order); empty while not open
  std::int32_t m_sampleRate = -1;
  std::int32_t m_bitRateUpper = -1;  // bits per second
  std::int32_t m_bitRateNominal = -1;
  std::int32_t m_bitRateLower = -1;
  std::vector<std::string> m_comments;  // "KEY=value", stream order, UTF-8
  std::uint32_t m_totalSamples = 0;     // per channel, all links, low 32 bits
  std::string m_error;  // why the last Open failed; empty otherwise

 private:
  // What one ov_read result means here.
  enum class DecodeStep { Data, End, Damaged, Failed };
  static DecodeStep MapReadResult(long result);
  // The reason for an ov_fopen result (with errno as it was after the call).
  static std::string OpenErrorText(int result, int error);

  // ov_read into `buffer`, passing over damaged sections. Returns the byte
  // count (0 at the end) and the channel count of the data in `channels`.
  long ReadDecoded(char* buffer, int length, int& channels);
  void Reset();

  bool m_open = false;
  bool m_ended = false;
  std::unique_ptr<OggVorbis_File> m_file;
  int m_linkChannels = 0;    // channels of the link decoded last
  bool m_monoLinks = false;  // some link has one channel
  std::int16_t m_interleave[2048] = {};
};

}  // namespace tarnwick
