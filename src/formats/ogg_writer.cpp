#include "formats/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

// libvorbis results to ours; the one place where its codes are read.
OggWriterError ErrorFromVorbis(int code) {
  switch (code) {
    case 0:
      return OggWriterError::None;
    case OV_EINVAL:  // a value out of range
    case OV_EIMPL:   // no mode for this rate, channel count and bit rate
      return OggWriterError::SettingsRefused;
    default:  // OV_EFAULT and anything else: the encoder's own failure
      return OggWriterError::EncoderFault;
  }
}

// The leading decimal integer of a text as atoi reads it (leading white
// space, an optional sign, digits), saturated instead of overflowing.
long long LeadingInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < LLONG_MAX / 10) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// A serial number for a new logical stream. Each file gets its own, however
// many are written in the same moment.
int NewSerialNumber(const void* writer) {
  std::uint32_t bits = 0;
  try {
    std::random_device device;
    bits = device();
  } catch (...) {
    // No entropy source: mix the clock with the writer's address.
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    const auto address = reinterpret_cast<std::uintptr_t>(writer);
    std::seed_seq seed{static_cast<std::uint32_t>(ticks), static_cast<std::uint32_t>(ticks >> 32),
                       static_cast<std::uint32_t>(address),
                       static_cast<std::uint32_t>(static_cast<std::uint64_t>(address) >> 32)};
    seed.generate(&bits, &bits + 1);
  }
  int serial = 0;
  std::memcpy(&serial, &bits, sizeof serial);
  return serial;
}

constexpr float kSampleScale = 1.0f / 32768.0f;

}  // namespace

std::optional<std::string> EncodeUtf8(std::string_view text) {
  if (!IsValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

COggWriter::COggWriter() { ZeroLibraryState(); }

COggWriter::~COggWriter() { Close(); }

bool COggWriter::Fail(OggWriterError error) {
  m_error = error;
  return false;
}

bool COggWriter::Open(const std::string& path) {
  Close();
  m_error = OggWriterError::None;
  vorbis_info_init(&m_info);
  vorbis_comment_init(&m_comments);
  m_state = State::Opened;
  if (!m_file.Open(path)) {
    ReleaseLibrary();
    return Fail(OggWriterError::CannotOpen);
  }
  m_path = path;
  return true;
}

namespace {

// Sets `info` up for the settings: 0, or the encoder's refusal. A quality
// is used when given, the nominal bit rate otherwise.
int SetUpEncoder(vorbis_info& info, long sampleRate, int channels, long nominalBitRate,
                 std::optional<float> quality = std::nullopt) {
  // Only a left and a right buffer reach the encoder.
  int result = (channels == 1 || channels == 2) && sampleRate >= COggWriter::kMinRate &&
                       sampleRate <= COggWriter::kMaxRate
                   ? 0
                   : OV_EINVAL;
  if (result == 0 && quality) {
    result = vorbis_encode_setup_vbr(&info, channels, sampleRate, *quality);
  } else if (result == 0) {
    result = vorbis_encode_setup_managed(&info, channels, sampleRate, -1, nominalBitRate, -1);
    if (result == 0) result = vorbis_encode_ctl(&info, OV_ECTL_RATEMANAGE2_SET, nullptr);
  }
  if (result == 0) result = vorbis_encode_setup_init(&info);
  return result;
}

}  // namespace

bool COggWriter::Accepts(long sampleRate, int channels, long nominalBitRate) {
  vorbis_info info;
  vorbis_info_init(&info);
  const int result = SetUpEncoder(info, sampleRate, channels, nominalBitRate);
  vorbis_info_clear(&info);
  return result == 0;
}

float COggWriter::QualityOfBitRate(int channels, long nominalBitRate) {
  // The encoder's nominal rate grows with the quality: halved to a
  // hundredth of a quality step.
  float low = -0.1f, high = 1.0f;
  while (high - low > 0.001f) {
    const float middle = (low + high) / 2;
    vorbis_info info;
    vorbis_info_init(&info);
    const bool below = SetUpEncoder(info, 48000, channels, 0, middle) == 0 &&
                       info.bitrate_nominal < nominalBitRate;
    vorbis_info_clear(&info);
    (below ? low : high) = middle;
  }
  return (low + high) / 2;
}

bool COggWriter::Configure(long sampleRate, int channels, long nominalBitRate) {
  if (m_state != State::Opened) return Fail(OggWriterError::WrongState);
  return Configured(SetUpEncoder(m_info, sampleRate, channels, nominalBitRate), channels);
}

bool COggWriter::ConfigureQuality(long sampleRate, int channels, float quality) {
  if (m_state != State::Opened) return Fail(OggWriterError::WrongState);
  return Configured(SetUpEncoder(m_info, sampleRate, channels, 0, quality), channels);
}

bool COggWriter::Configured(int result, int channels) {
  if (result != 0) {
    // Refused: leave neither a file nor a half-set-up encoder behind.
    m_file.Close();
    RemoveFile(m_path);
    ReleaseLibrary();
    return Fail(ErrorFromVorbis(result));
  }
  m_channels = channels;
  m_state = State::Configured;
  return true;
}

void COggWriter::SetComments(const TagTexts& texts) {
  if (m_state != State::Configured) return;
  const std::string* values[7] = {&texts.title, &texts.artist,  &texts.album, &texts.date,
                                  &texts.genre, &texts.comment, &texts.track};
  for (int i = 0; i < 7; ++i) {
    const std::string& text = *values[i];
    if (text.empty()) continue;
    if (i == 6 && LeadingInteger(text) <= 0) continue;
    const std::optional<std::string> utf8 = EncodeUtf8(text);
    if (!utf8) continue;
    vorbis_comment_add_tag(&m_comments, kCommentKeys[i], utf8->c_str());
  }
}

void COggWriter::AddComment(const std::string& key, const std::string& value) {
  if (m_state != State::Configured || value.empty() || !IsValidUtf8(value)) return;
  vorbis_comment_add_tag(&m_comments, key.c_str(), value.c_str());
}

bool COggWriter::WritePage(const ogg_page& page) {
  if (!m_file.Write(page.header, static_cast<std::size_t>(page.header_len)) ||
      !m_file.Write(page.body, static_cast<std::size_t>(page.body_len)))
    return Fail(OggWriterError::WriteFailed);
  if (ogg_page_eos(&page)) m_eosWritten = true;
  return true;
}

bool COggWriter::Start() {
  if (m_state != State::Configured || m_dspInit) return Fail(OggWriterError::WrongState);
  int result = vorbis_analysis_init(&m_dsp, &m_info);
  if (result != 0) return Fail(ErrorFromVorbis(result));
  m_dspInit = true;
  result = vorbis_block_init(&m_dsp, &m_block);
  if (result != 0) return Fail(ErrorFromVorbis(result));
  if (ogg_stream_init(&m_stream, NewSerialNumber(this)) != 0)
    return Fail(OggWriterError::EncoderFault);
  m_streamInit = true;
  m_state = State::Started;

  ogg_packet identification, comments, codebooks;
  result = vorbis_analysis_headerout(&m_dsp, &m_comments, &identification, &comments, &codebooks);
  if (result != 0) return Fail(ErrorFromVorbis(result));
  if (ogg_stream_packetin(&m_stream, &identification) != 0 ||
      ogg_stream_packetin(&m_stream, &comments) != 0 ||
      ogg_stream_packetin(&m_stream, &codebooks) != 0)
    return Fail(OggWriterError::EncoderFault);
  // Flushing puts the headers on pages of their own, so audio starts on a
  // fresh page.
  while (ogg_stream_flush(&m_stream, &m_page) != 0) {
    if (!WritePage(m_page)) return false;
  }
  return true;
}

bool COggWriter::DrainBlocks() {
  int result = 0;
  while ((result = vorbis_analysis_blockout(&m_dsp, &m_block)) == 1) {
    result = vorbis_analysis(&m_block, nullptr);
    if (result == 0) result = vorbis_bitrate_addblock(&m_block);
    if (result != 0) return Fail(ErrorFromVorbis(result));
    while ((result = vorbis_bitrate_flushpacket(&m_dsp, &m_packet)) == 1) {
      if (ogg_stream_packetin(&m_stream, &m_packet) != 0)
        return Fail(OggWriterError::EncoderFault);
      while (!m_eosWritten && ogg_stream_pageout(&m_stream, &m_page) != 0) {
        if (!WritePage(m_page)) return false;
      }
    }
    if (result < 0) return Fail(ErrorFromVorbis(result));
  }
  if (result < 0) return Fail(ErrorFromVorbis(result));
  return true;
}

bool COggWriter::EncodeBlock(const std::int16_t* left, const std::int16_t* right,
                             std::uint32_t count) {
  if (m_state == State::Ended && count == 0) return true;  // already ended
  if (m_state != State::Started) return Fail(OggWriterError::WrongState);
  if (m_file.Failed()) return Fail(OggWriterError::WriteFailed);
  if (count == 0) {
    m_state = State::Ended;
    const int result = vorbis_analysis_wrote(&m_dsp, 0);
    if (result != 0) return Fail(ErrorFromVorbis(result));
    return DrainBlocks();
  }
  if (!left || (m_channels == 2 && !right) || count > static_cast<std::uint32_t>(INT_MAX))
    return Fail(OggWriterError::WrongState);

  // libvorbis extrapolates the stream's start on its stack over everything
  // written so far: a huge first piece (a slow source raised by the
  // resampler) would overrun the stack, so pieces are bounded.
  while (count > 0) {
    const std::uint32_t piece = std::min(count, kMaxPiece);
    float** buffer = vorbis_analysis_buffer(&m_dsp, static_cast<int>(piece));
    if (!buffer) return Fail(OggWriterError::EncoderFault);
    for (std::uint32_t i = 0; i < piece; ++i) buffer[0][i] = left[i] * kSampleScale;
    if (m_channels == 2) {
      for (std::uint32_t i = 0; i < piece; ++i) buffer[1][i] = right[i] * kSampleScale;
      right += piece;
    }
    left += piece;
    count -= piece;
    const int result = vorbis_analysis_wrote(&m_dsp, static_cast<int>(piece));
    if (result != 0) return Fail(ErrorFromVorbis(result));
    if (!DrainBlocks()) return false;
  }
  return true;
}

void COggWriter::Abandon() {
  if (m_state == State::Closed) return;
  m_file.Close();
  ReleaseLibrary();
}

void COggWriter::ZeroLibraryState() {
  std::memset(&m_stream, 0, sizeof m_stream);
  std::memset(&m_page, 0, sizeof m_page);
  std::memset(&m_packet, 0, sizeof m_packet);
  std::memset(&m_info, 0, sizeof m_info);
  std::memset(&m_comments, 0, sizeof m_comments);
  std::memset(&m_dsp, 0, sizeof m_dsp);
  std::memset(&m_block, 0, sizeof m_block);
}

void COggWriter::ReleaseLibrary() {
  if (m_streamInit) ogg_stream_clear(&m_stream);
  if (m_dspInit) {
    vorbis_block_clear(&m_block);
    vorbis_dsp_clear(&m_dsp);
  }
  if (m_state != State::Closed) {
    vorbis_comment_clear(&m_comments);
    vorbis_info_clear(&m_info);
  }
  ZeroLibraryState();
  m_streamInit = m_dspInit = m_eosWritten = false;
  m_state = State::Closed;
  m_channels = 0;
  m_path.clear();
}

bool COggWriter::Close() {
  if (m_state == State::Closed) return true;
  bool ok = true;
  // A started stream always gets its end, so the file is never cut short.
  if (m_state == State::Started && !m_file.Failed()) ok = EncodeBlock(nullptr, nullptr, 0);
  if (!m_file.Close()) ok = Fail(OggWriterError::WriteFailed);
  ReleaseLibrary();
  return ok;
}

}  // namespace tarnwick
