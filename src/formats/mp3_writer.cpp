#include "formats/mp3_writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <mutex>
#include <shared_mutex>

#include "formats/lame_lock.h"
#include "formats/mp3_frame_header.h"

namespace tarnwick {
namespace {

// LAME's worst case for one lame_encode_buffer call is 1.25 bytes per output
// sample plus 7200 bytes; this many output samples per call always fit.
constexpr std::uint64_t kMaxOutputSamplesPerCall =
    (CMp3Writer::kOutputBufferBytes - 7200) * 4 / 5;
// Input samples per channel per call, when the rate is not raised.
constexpr std::uint32_t kMaxInputSamplesPerCall = 1152;

// LAME reports success as a count (bytes produced, or 0) and failure as a
// negative code: -1 output buffer too small or generic error, -2 out of
// memory, -3 not initialised, -4 psychoacoustic problem, and the
// lame_errorcodes_t values for refused settings. Every call is read here.
struct LameResult {
  bool ok;
  int bytes;
};

LameResult FromLame(int code) { return code < 0 ? LameResult{false, 0} : LameResult{true, code}; }

// Applies one setting before Start; a refused value is remembered.
template <typename Setter>
bool Apply(lame_global_flags* lame, bool started, bool& refused, Setter set) {
  if (lame == nullptr || started) return false;
  if (!FromLame(set(lame)).ok) {
    refused = true;
    return false;
  }
  return true;
}

// LAME's messages have no place in a batch converter that keeps no log.
void QuietReport(const char*, va_list) {}

}  // namespace

CMp3Writer::~CMp3Writer() { Close(); }

bool CMp3Writer::Open(const std::string& path) {
  Close();
  m_failed = false;
  m_refused = false;
  m_started = false;
  m_channels = 0;
  m_chunk = 0;
  m_samples = 0;
  m_leadingTag.clear();
  m_ownInfoKbps = 0;
  m_ownInfoBytes = 0;
  m_headerHave = 0;
  m_audioBytes = 0;
  m_musicCrc = 0;
  if (!m_file.Open(path)) return false;
  m_lame = lame_init();
  if (m_lame == nullptr) return false;  // the file stays open for Close
  lame_set_errorf(m_lame, QuietReport);
  lame_set_debugf(m_lame, QuietReport);
  lame_set_msgf(m_lame, QuietReport);
  return true;
}

void CMp3Writer::SetId3v1Tag(const Id3v1Record& tag) { m_tag = tag; }

void CMp3Writer::SetLeadingTag(std::string bytes) {
  if (!m_started) m_leadingTag = std::move(bytes);
}

bool CMp3Writer::SetInSampleRate(int hz) {
  return Apply(m_lame, m_started, m_refused,
               [hz](lame_global_flags* l) { return lame_set_in_samplerate(l, hz); });
}

bool CMp3Writer::SetOutSampleRate(int hz) {
  return Apply(m_lame, m_started, m_refused,
               [hz](lame_global_flags* l) { return lame_set_out_samplerate(l, hz); });
}

bool CMp3Writer::SetBitRate(int kbps) {
  const int clamped = std::clamp(kbps, 8, 320);
  return Apply(m_lame, m_started, m_refused,
               [clamped](lame_global_flags* l) { return lame_set_brate(l, clamped); });
}

bool CMp3Writer::SetChannels(int channels) {
  const int clamped = std::clamp(channels, 1, 2);
  return Apply(m_lame, m_started, m_refused,
               [clamped](lame_global_flags* l) { return lame_set_num_channels(l, clamped); });
}

bool CMp3Writer::SetChannelMode(int mode) {
  const MPEG_mode lameMode = (mode == 1) ? JOINT_STEREO : (mode == 3) ? MONO : STEREO;
  return Apply(m_lame, m_started, m_refused,
               [lameMode](lame_global_flags* l) { return lame_set_mode(l, lameMode); });
}

bool CMp3Writer::Start() {
  if (m_lame == nullptr || m_started || m_refused) return false;
  if (!FromLame(lame_set_bWriteVbrTag(m_lame, m_infoFrame ? 1 : 0)).ok) return false;
  if (!FromLame(lame_set_VBR(m_lame, vbr_off)).ok) return false;
  int initialised = 0;
  {
    // Refills the quantiser's tables that every encoder of the process shares.
    std::lock_guard<std::mutex> lock(LameLock());
    std::unique_lock<std::shared_mutex> tables(LameTablesLock());
    initialised = lame_init_params(m_lame);
  }
  if (!FromLame(initialised).ok) return false;

  // Raising the rate multiplies the output of each call; feed fewer samples
  // at a time so that one call's output always fits the buffer.
  const auto rate = [](int hz) { return static_cast<std::uint64_t>(std::max(hz, 1)); };
  const std::uint64_t in = rate(lame_get_in_samplerate(m_lame));
  const std::uint64_t out = rate(lame_get_out_samplerate(m_lame));
  const std::uint64_t chunk = std::min<std::uint64_t>(kMaxInputSamplesPerCall,
                                                      kMaxOutputSamplesPerCall * in / out);
  if (chunk == 0) return false;  // one input sample would overflow the buffer
  if (!m_leadingTag.empty() && !m_file.Write(m_leadingTag.data(), m_leadingTag.size())) {
    m_failed = true;
    return false;
  }
  m_chunk = static_cast<std::uint32_t>(chunk);
  m_channels = lame_get_num_channels(m_lame);
  m_started = true;
  if (m_infoFrame && !ReserveOwnInfoFrame()) {
    m_failed = true;
    return false;
  }
  return true;
}

bool CMp3Writer::ReserveOwnInfoFrame() {
  // LAME declines its Info frame where a frame of the stream's bit rate is
  // smaller than the fields (as LAME sizes them: no CRC, no padding).
  const int version = lame_get_version(m_lame);  // 1 MPEG-1, 0 MPEG-2 or 2.5
  const int rate = lame_get_out_samplerate(m_lame);
  if (rate <= 0) return true;
  const bool mono = lame_get_mode(m_lame) == MONO;
  if (Layer3FrameBytes(version == 1, lame_get_brate(m_lame), rate) >=
      InfoFrameFieldBytes(version == 1, mono))
    return true;
  const int kbps = SmallestInfoFrameKbps(version == 1, rate, mono);
  if (kbps == 0) return true;
  m_ownInfoKbps = kbps;
  m_ownInfoBytes = Layer3FrameBytes(version == 1, kbps, rate);
  const std::vector<std::uint8_t> room(m_ownInfoBytes, 0);
  return m_file.Write(room.data(), room.size());
}

bool CMp3Writer::WriteOutput(int bytes) {
  if (bytes <= 0) return true;
  if (m_ownInfoKbps != 0) {
    const std::size_t n = static_cast<std::size_t>(bytes);
    for (std::size_t i = 0; m_headerHave < sizeof m_firstHeader && i < n; ++i)
      m_firstHeader[m_headerHave++] = m_output[i];
    m_musicCrc = Mp3Crc16(m_output, n, m_musicCrc);
    m_audioBytes += n;
  }
  if (!m_file.Write(m_output, static_cast<std::size_t>(bytes))) {
    m_failed = true;
    return false;
  }
  return true;
}

bool CMp3Writer::EncodeBlock(const std::int16_t* left, const std::int16_t* right,
                             std::uint32_t n) {
  if (!m_started || m_failed) return false;
  if (n == 0) return true;
  if (left == nullptr || (m_channels == 2 && right == nullptr)) return false;
  m_samples += n;
  // With one channel the right buffer is never handed to the encoder.
  const std::int16_t* second = (m_channels == 2) ? right : left;
  while (n > 0) {
    const std::uint32_t count = std::min(n, m_chunk);
    int encoded = 0;
    {
      std::shared_lock<std::shared_mutex> tables(LameTablesLock());
      encoded = lame_encode_buffer(m_lame, left, second, static_cast<int>(count), m_output,
                                   kOutputBufferBytes);
    }
    const LameResult r = FromLame(encoded);
    if (!r.ok) {
      m_failed = true;
      return false;
    }
    if (!WriteOutput(r.bytes)) return false;
    left += count;
    second += count;
    n -= count;
  }
  return true;
}

void CMp3Writer::StateNoSamples(std::size_t bytes) {
  const std::optional<Mp3InfoFrame> info = ParseInfoFrame(m_output, bytes);
  if (!info || !info->gapless) return;
  // All padding and no delay: a decoder that skips a delay longer than a
  // frame may lose count of it where the padding begins.
  const long long padding = static_cast<long long>(info->frames) * lame_get_framesize(m_lame);
  // A frame that cannot say so keeps LAME's count.
  if (padding <= 0xFFF) SetInfoFrameDelay(m_output, bytes, 0, static_cast<int>(padding));
}

std::vector<std::uint8_t> CMp3Writer::OwnInfoFrame() const {
  if (m_headerHave < sizeof m_firstHeader) return {};
  const std::uint64_t bytes = m_ownInfoBytes + m_audioBytes;
  if (bytes > 0xFFFFFFFFu) return {};
  // LAME's own choices, as its Info frame states them.
  Mp3InfoFields f;
  f.frames = static_cast<std::uint32_t>(std::max(lame_get_frameNum(m_lame), 0));
  f.bytes = static_cast<std::uint32_t>(bytes);
  f.quality = 100 - 10 * lame_get_VBR_q(m_lame) - lame_get_quality(m_lame);
  f.encoder = get_lame_very_short_version();
  f.lowpassHz = lame_get_lowpassfreq(m_lame);
  f.athType = lame_get_ATHtype(m_lame);
  f.nsPsyTune = (lame_get_exp_nspsytune(m_lame) & 1) != 0;
  f.safeJoint = (lame_get_exp_nspsytune(m_lame) & 2) != 0;
  f.kbps = lame_get_brate(m_lame);
  f.delay = lame_get_encoder_delay(m_lame);
  f.padding = lame_get_encoder_padding(m_lame);
  switch (lame_get_mode(m_lame)) {
    case MONO: f.stereoMode = 0; break;
    case STEREO: f.stereoMode = 1; break;
    case DUAL_CHANNEL: f.stereoMode = 2; break;
    case JOINT_STEREO: f.stereoMode = lame_get_force_ms(m_lame) ? 4 : 3; break;
    default: f.stereoMode = 7; break;
  }
  f.sourceRate = lame_get_in_samplerate(m_lame);
  f.nonOptimal = f.athType == 0 || f.sourceRate <= 32000;
  f.musicCrc = m_musicCrc;
  return MakeInfoFrame(m_firstHeader, m_ownInfoKbps, f);
}

bool CMp3Writer::Close() {
  if (!m_file.IsOpen()) return !m_failed;
  // A file whose encoder never started holds no audio: not a finished MP3.
  bool ok = m_started && !m_failed;
  if (m_started) {
    // A stream of no samples still needs two audio frames after its Info
    // frame, since decoders know an MPEG stream by two frames in a row; at
    // 1152 samples a frame LAME ends an empty stream after one. One silent
    // sample makes it write a second.
    const bool empty = m_infoFrame && ok && m_samples == 0;
    if (empty && lame_get_framesize(m_lame) == kFrameSamplesMpeg1) {
      const std::int16_t silence[1] = {0};
      ok = EncodeBlock(silence, silence, 1);
    }
    int flushed = 0;
    {
      std::shared_lock<std::shared_mutex> tables(LameTablesLock());
      flushed = lame_encode_flush(m_lame, m_output, kOutputBufferBytes);
    }
    const LameResult r = FromLame(flushed);
    ok = r.ok && WriteOutput(r.bytes) && ok;
    // The encoder left room for the frame where its output began, after
    // the leading tag. It leaves none (and gives 0 here) when a frame at
    // this bit rate and rate is too small to hold the fields.
    if (m_ownInfoKbps != 0 && ok) {
      const std::vector<std::uint8_t> frame = OwnInfoFrame();
      ok = !frame.empty() && frame.size() == m_ownInfoBytes &&
           m_file.WriteAt(m_leadingTag.size(), frame.data(), frame.size());
    } else if (m_infoFrame && ok) {
      const std::size_t bytes = lame_get_lametag_frame(m_lame, m_output, sizeof m_output);
      ok = bytes <= sizeof m_output;
      if (ok && bytes > 0 && empty) StateNoSamples(bytes);
      ok = ok && (bytes == 0 || m_file.WriteAt(m_leadingTag.size(), m_output, bytes));
    }
  }
  if (m_tag) ok = m_file.Write(m_tag->bytes.data(), m_tag->bytes.size()) && ok;
  ok = m_file.Close() && ok;
  m_tag.reset();
  m_leadingTag.clear();
  if (m_lame != nullptr) {
    lame_close(m_lame);
    m_lame = nullptr;
  }
  m_started = false;
  m_failed = !ok;
  return ok;
}

void CMp3Writer::Abandon() {
  if (!m_file.IsOpen()) return;
  m_file.Close();
  m_tag.reset();
  m_leadingTag.clear();
  if (m_lame != nullptr) lame_close(m_lame);
  m_lame = nullptr;
  m_started = false;
  m_failed = true;
}

}  // namespace tarnwick
