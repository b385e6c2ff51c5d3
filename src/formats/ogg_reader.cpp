#include "formats/ogg_reader.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace tarnwick {
namespace {

// ov_read is asked for little-endian samples, which land in int16_t buffers.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "samples are read in host order");
constexpr int kBigEndian = 0, kWordSize = 2, kSigned = 1;

constexpr int kMonoBytes = COggReader::kMaxBlock * 2;  // 2304

// Stereo frames from the interleave buffer into the caller's buffers, which
// never overlap it; written so the compiler can vectorise it.
void SplitStereo(const std::int16_t* __restrict source, std::uint32_t frames,
                 std::int16_t* __restrict left, std::int16_t* __restrict right) {
  for (std::uint32_t i = 0; i < frames; ++i) {
    left[i] = source[2 * i];
    right[i] = source[2 * i + 1];
  }
}

// Frame i of `frames` interleaved frames of `channels` (1 or more) goes to
// out[k][i] for the first `delivered` channels; further channels are dropped.
// `source` may be out[0] (and no other buffer): frame i is read before
// out[0][i] is written, and out[0][i] lies at or before it.
void SplitFrames(const std::int16_t* source, std::uint32_t frames, int channels,
                 std::int16_t* const* out, int delivered) {
  if (channels == 2 && delivered == 2 && source != out[0]) {
    SplitStereo(source, frames, out[0], out[1]);
    return;
  }
  for (std::uint32_t i = 0; i < frames; ++i) {
    const std::int16_t* frame = source + static_cast<std::size_t>(i) * channels;
    for (int k = 1; k < delivered; ++k) out[k][i] = frame[k];
    out[0][i] = frame[0];
  }
}

}  // namespace

std::optional<std::string> DecodeUtf8(std::string_view text) {
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  if (!IsValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

COggReader::COggReader() : m_file(std::make_unique<OggVorbis_File>()) {
  std::memset(m_file.get(), 0, sizeof(OggVorbis_File));
}

COggReader::~COggReader() { Close(); }

void COggReader::Reset() {
  m_error.clear();
  std::memset(m_file.get(), 0, sizeof(OggVorbis_File));
  m_open = false;
  m_ended = false;
  m_encoderVersion = m_channels = m_sampleRate = -1;
  m_bitRateUpper = m_bitRateNominal = m_bitRateLower = -1;
  m_layout = ChannelLayout{};
  m_comments.clear();
  m_totalSamples = 0;
  m_linkChannels = 0;
  m_monoLinks = false;
}

void COggReader::Close() {
  if (m_open) ov_clear(m_file.get());
  Reset();
}

std::string COggReader::OpenErrorText(int result, int error) {
  switch (result) {
    case OV_ENOTVORBIS: return "not an Ogg Vorbis stream";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "damaged Vorbis header";
    case OV_EREAD:
      return error != 0 ? std::string("cannot read the file: ") + std::strerror(error)
                        : "cannot read the file";
    default:
      // ov_fopen answers -1 when the file cannot be opened at all.
      return error != 0 ? std::strerror(error) : "not an Ogg Vorbis stream";
  }
}

bool COggReader::Open(const std::string& path) {
  Close();
  OggVorbis_File* file = m_file.get();
  errno = 0;
  if (const int result = ov_fopen(path.c_str(), file); result < 0) {
    const int error = errno;
    Reset();
    m_error = OpenErrorText(result, error);
    return false;
  }

  if (const vorbis_comment* comments = ov_comment(file, -1)) {
    for (int i = 0; i < comments->comments; ++i) {
      if (!comments->user_comments[i] || comments->comment_lengths[i] < 0) continue;
      const std::string_view raw(comments->user_comments[i],
                                 static_cast<std::size_t>(comments->comment_lengths[i]));
      if (auto text = DecodeUtf8(raw)) m_comments.push_back(std::move(*text));
    }
  }

  if (const vorbis_info* info = ov_info(file, -1)) {
    m_encoderVersion = info->version;
    m_channels = info->channels;
    m_layout = VorbisLayout(m_channels);
    m_sampleRate = static_cast<std::int32_t>(info->rate);
    m_bitRateUpper = static_cast<std::int32_t>(info->bitrate_upper);
    m_bitRateNominal = static_cast<std::int32_t>(info->bitrate_nominal);
    m_bitRateLower = static_cast<std::int32_t>(info->bitrate_lower);
  }

  // A stream read without seeking (a pipe) has no known length: 0, not the
  // low bits of an error code.
  const ogg_int64_t total = ov_pcm_total(file, -1);
  m_totalSamples = total > 0 ? static_cast<std::uint32_t>(total & 0xFFFFFFFF) : 0;

  // A chained file may change its channel count from link to link; blocks
  // follow the link being decoded. A mono link read through the interleave
  // buffer must not deliver more than the caller's buffers hold.
  m_linkChannels = m_channels;
  for (long link = 0; link < ov_streams(file); ++link) {
    const vorbis_info* info = ov_info(file, static_cast<int>(link));
    if (info && info->channels < 2) m_monoLinks = true;
  }

  m_open = true;
  return true;
}

COggReader::DecodeStep COggReader::MapReadResult(long result) {
  if (result > 0) return DecodeStep::Data;
  if (result == 0) return DecodeStep::End;
  // A gap or a bad section: the decoder has skipped input and can go on.
  if (result == OV_HOLE || result == OV_EBADLINK) return DecodeStep::Damaged;
  // OV_EREAD, OV_EFAULT, OV_EINVAL and anything else: it cannot.
  return DecodeStep::Failed;
}

long COggReader::ReadDecoded(char* buffer, int length, int& channels) {
  // Damaged sections are passed over as long as each one moves the decoder
  // forward in the file, so a damaged file always comes to an end.
  ogg_int64_t lastPosition = -1;
  for (;;) {
    int link = 0;
    const long result = ov_read(m_file.get(), buffer, length, kBigEndian, kWordSize, kSigned, &link);
    switch (MapReadResult(result)) {
      case DecodeStep::Data: {
        const vorbis_info* info = ov_info(m_file.get(), link);
        if (info) m_linkChannels = info->channels;
        channels = m_linkChannels;
        return result;
      }
      case DecodeStep::Damaged: {
        const ogg_int64_t position = ov_raw_tell(m_file.get());
        if (position > lastPosition) {
          lastPosition = position;
          continue;
        }
        return 0;
      }
      case DecodeStep::End:
      case DecodeStep::Failed:
        return 0;
    }
  }
}

ReadStatus COggReader::ReadBlock(std::int16_t* const* channels, std::uint32_t& count) {
  count = 0;
  if (m_open && !m_ended) {
    // Mono goes straight into the caller's first buffer, more channels
    // through the interleave buffer.
    const bool direct = m_linkChannels < 2;
    std::int16_t* const data = direct ? channels[0] : m_interleave;
    const int length =
        direct || m_monoLinks ? kMonoBytes : static_cast<int>(sizeof m_interleave);
    int linkChannels = 0;
    const auto bytes = static_cast<std::uint32_t>(
        ReadDecoded(reinterpret_cast<char*>(data), length, linkChannels));
    const int delivered = std::min(std::max(linkChannels, 1), m_channels);
    if (linkChannels >= 2) {
      count = bytes / (2u * static_cast<std::uint32_t>(linkChannels));
      SplitFrames(data, count, linkChannels, channels, delivered);
    } else {
      count = bytes >> 1;
      if (!direct) std::copy(data, data + count, channels[0]);
    }
    // Channels the link lacks repeat its channel 0.
    for (int k = delivered; k < m_channels; ++k)
      std::copy(channels[0], channels[0] + count, channels[k]);
  }
  if (count > 0) return ReadStatus::kData;
  m_ended = true;
  return ReadStatus::kEnd;
}

void COggReader::GetTags(TagTexts& tags) const {
  std::string* const outputs[7] = {&tags.title, &tags.artist,  &tags.album, &tags.date,
                                   &tags.genre, &tags.comment, &tags.track};
  for (int k = 0; k < 7; ++k) {
    const std::string key = std::string(kCommentKeys[k]) + "=";
    std::string& out = *outputs[k];
    out.clear();
    for (const std::string& comment : m_comments) {
      if (comment.size() >= key.size() &&
          EqualsIgnoreAsciiCase(std::string_view(comment).substr(0, key.size()), key))
        out = comment.substr(key.size());
    }
  }
}

}  // namespace tarnwick
