/*
 * Feeds float PCM to libopusenc, which hands finished Ogg pages back through WritePages to the
 * output file. A failed write, encode or drain is kept in m_failed until the next Open, so later
 * blocks are refused and Close reports it. Start turns the comments gathered since Open into an
 * encoder; Close and Abandon both end in Release, which frees the two handles and closes the file.
 */
#include "formats/opus_writer.h"

#include <opus/opusenc.h>

#include <algorithm>

#include "platform/text.h"

namespace tarnwick {
namespace {

// libopusenc's results to reasons; the one place where its codes are read.
std::string EncoderReason(int code) {
  switch (code) {
    case OPE_BAD_ARG:
    case OPE_UNIMPLEMENTED:
      return "the Opus encoder refuses these settings";
    case OPE_WRITE_FAIL:
    case OPE_CLOSE_FAIL:
      return "the target could not be written";
    default:
      return std::string("the Opus encoder failed: ") + ope_strerror(code);
  }
}

}  // namespace

COpusWriter::COpusWriter() = default;

COpusWriter::~COpusWriter() { Close(); }

bool COpusWriter::Open(const std::string& path) {
  Close();
  m_failed = false;
  if (!m_file.Open(path)) return false;
  // Set before the comments are created, so that the Close below does not return early and leave
  // the file open.
  m_open = true;
  m_comments = ope_comments_create();
  if (!m_comments) {
    Close();
    return false;
  }
  return true;
}

void COpusWriter::AddComment(const std::string& key, const std::string& value) {
  if (!m_comments || m_encoder || value.empty() || !IsValidUtf8(value)) return;
  ope_comments_add(m_comments, key.c_str(), value.c_str());
}

int COpusWriter::WritePages(void* writer, const unsigned char* data, std::int32_t size) {
  auto* self = static_cast<COpusWriter*>(writer);
  // The failure is sticky: after one lost page libopusenc keeps getting a nonzero result, even if
  // a later write succeeds.
  if (!self->m_file.Write(data, static_cast<std::size_t>(size))) self->m_failed = true;
  return self->m_failed ? 1 : 0;
}

int COpusWriter::CloseFile(void*) { return 0; }  // Close closes the file itself

Status COpusWriter::Start(int rate, int channels, int kbps, RateMode mode) {
  const auto refuse = [&](std::string reason) {
    Close();
    return Status::Fail(Status::Code::Refused, std::move(reason));
  };
  if (!m_comments || m_encoder) return refuse("the Opus writer is not open");
  // Six channels may take up to 6 * 256 = 1536 kbps, while mono and stereo stop at 510.
  const int maxKbps = channels > 2 ? kMaxSurroundKbpsPerChannel * channels : kMaxKbps;
  if (channels < 1 || channels > kMaxChannels || rate < kMinRate || rate > kMaxRate ||
      kbps < kMinKbps || kbps > maxKbps)
    return refuse(EncoderReason(OPE_BAD_ARG));
  static const OpusEncCallbacks kCallbacks = {WritePages, CloseFile};
  int error = OPE_OK;
  const int family = channels > 2 ? 1 : 0;
  m_encoder = ope_encoder_create_callbacks(&kCallbacks, this, m_comments, rate, channels, family,
                                           &error);
  if (!m_encoder) return refuse(EncoderReason(error));
  m_channels = channels;
  // libopusenc counts in bits per second: 128 kbps is passed as 128000.
  int result = ope_encoder_ctl(m_encoder, OPUS_SET_BITRATE(kbps * 1000));
  if (result == OPE_OK) result = ope_encoder_ctl(m_encoder, OPUS_SET_VBR(mode == kCbr ? 0 : 1));
  // The constraint qualifies VBR, so it is left alone for CBR.
  if (result == OPE_OK && mode != kCbr)
    result = ope_encoder_ctl(m_encoder, OPUS_SET_VBR_CONSTRAINT(mode == kConstrainedVbr ? 1 : 0));
  if (result != OPE_OK) return refuse(EncoderReason(result));
  return Status::Ok();
}

bool COpusWriter::Write(const float* left, const float* right, std::uint32_t n) {
  // For a mono stream WritePlanar does not look at the second pointer, so `right` may be null
  // then.
  const float* const channels[2] = {left, right};
  return WritePlanar(channels, n);
}

bool COpusWriter::WritePlanar(const float* const* channels, std::uint32_t n) {
  if (!m_encoder || m_failed) return false;
  if (n == 0) return true;
  const float* pcm = channels[0];
  if (m_channels > 1) {
    const auto c = static_cast<std::size_t>(m_channels);
    m_interleaved.resize(c * n);
    for (std::size_t k = 0; k < c; ++k) {
      const float* in = channels[k];
      // With two channels, sample 3 of the right one lands at 2 * 3 + 1 = 7. Mono skips this copy
      // and passes the caller's buffer on.
      for (std::uint32_t i = 0; i < n; ++i) m_interleaved[c * i + k] = in[i];
    }
    pcm = m_interleaved.data();
  }
  if (ope_encoder_write_float(m_encoder, pcm, static_cast<int>(n)) != OPE_OK) m_failed = true;
  return !m_failed;
}

bool COpusWriter::Close() {
  if (!m_open) return true;
  // Draining sends the last pages through WritePages, so it has to come before Release closes the
  // file.
  if (m_encoder && ope_encoder_drain(m_encoder) != OPE_OK) m_failed = true;
  // Release stands first so that it runs after a failure too.
  return Release() && !m_failed;
}

void COpusWriter::Abandon() {
  if (!m_open) return;
  m_failed = true;
  Release();
}

bool COpusWriter::Release() {
  m_open = false;
  if (m_encoder) ope_encoder_destroy(m_encoder);
  m_encoder = nullptr;
  if (m_comments) ope_comments_destroy(m_comments);
  m_comments = nullptr;
  // Assigning an empty vector gives the memory back, which clear() would not.
  m_interleaved = std::vector<float>();
  return m_file.Close();
}

}  // namespace tarnwick
