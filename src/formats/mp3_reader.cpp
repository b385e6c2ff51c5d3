#include "formats/mp3_reader.h"

#include <lame/lame.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "formats/id3v2_tag_reader.h"
#include "formats/lame_lock.h"
#include "formats/mp3_frame_header.h"
#include "formats/mp3_frame_scan.h"
#include "tags/id3v1.h"
#include "tags/tag_texts.h"

namespace tarnwick {
namespace {

// Bytes the frame scan feeds the decoder at most before it gives up waiting
// for a parsed header. A VBR header frame plus the next header needs a few
// kilobytes; without a bound, junk that only looks like a header would be
// fed to the end of the file, and the decoder rescans all it holds per feed.
constexpr std::uint64_t kMaxScanFeed = 64 * 1024;
// Bytes fed without any decoded frame after which ReadBlock drops the
// decoder and searches the next frame itself. Sound frames are below 3 KB;
// the decoder's own search rescans everything it holds on each feed, which
// grows without end over a long stretch of zeros or other junk.
constexpr std::uint64_t kResyncAfter = 64 * 1024;
constexpr std::size_t kScanStep = 100;
constexpr std::size_t kReadStep = 1024;

// The decoder reports through these; the program keeps no log.
void Quiet(const char*, va_list) {}

hip_t NewDecoder() {
  hip_t hip = nullptr;
  {
    // Fills (and refills) tables every decoder of the process reads.
    std::lock_guard<std::mutex> lock(LameLock());
    hip = hip_decode_init();
  }
  if (hip) {
    hip_set_errorf(hip, Quiet);
    hip_set_debugf(hip, Quiet);
    hip_set_msgf(hip, Quiet);
  }
  return hip;
}

void ToLame(const Mp3StreamInfo& in, mp3data_struct& out) {
  out.header_parsed = in.header_parsed;
  out.stereo = in.stereo;
  out.samplerate = in.samplerate;
  out.bitrate = in.bitrate;
  out.mode = in.mode;
  out.mode_ext = in.mode_ext;
  out.framesize = in.framesize;
  out.nsamp = static_cast<unsigned long>(in.nsamp);
  out.totalframes = in.totalframes;
  out.framenum = in.framenum;
}

void FromLame(const mp3data_struct& in, Mp3StreamInfo& out) {
  out.header_parsed = in.header_parsed;
  out.stereo = in.stereo;
  out.samplerate = in.samplerate;
  out.bitrate = in.bitrate;
  out.mode = in.mode;
  out.mode_ext = in.mode_ext;
  out.framesize = in.framesize;
  out.nsamp = in.nsamp;
  out.totalframes = in.totalframes;
  out.framenum = in.framenum;
}

}  // namespace

CMp3Reader::CMp3Reader(std::uint64_t frameCountLimit) : m_frameCountLimit(frameCountLimit) {}

CMp3Reader::~CMp3Reader() { Close(); }

bool CMp3Reader::Open(const std::string& path) {
  Close();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    m_error = std::strerror(errno);
    return false;
  }
  std::uint64_t end = kNoEnd;
  struct stat st {};
  if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode))
    end = static_cast<std::uint64_t>(st.st_size);
  return Start(file, true, 0, end);
}

bool CMp3Reader::OpenStream(std::FILE* file, std::uint64_t start, std::uint64_t length) {
  Close();
  if (!file) return false;
  std::uint64_t end = start + std::min(length, kNoEnd - start);
  struct stat st {};
  if (::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode))
    end = std::min(end, static_cast<std::uint64_t>(st.st_size));
  if (start > end) return false;
  return Start(file, false, start, end);
}

bool CMp3Reader::Start(std::FILE* file, bool owned, std::uint64_t start, std::uint64_t end) {
  m_file = file;
  m_owned = owned;
  m_start = start;
  m_end = end;
  Mp3StreamInfo info;
  if (!ScanPart(start, end, info)) {
    Close();
    m_info = Mp3StreamInfo{};
    m_layout = ChannelLayout{};
    m_error = "no MPEG audio frame found";
    return false;
  }
  m_info = info;
  m_parts = {StreamPart{start, end, info.samplerate, info.stereo, info.nsamp, m_keep == 0}};
  // Streams joined end to end are looked for in whole files only.
  if (owned) FindParts(start);
  m_layout = Mp3Layout(m_info.stereo);
  m_partRate = m_info.samplerate;
  m_partLayout = m_layout;
  m_bufferChannels = 0;
  m_statesNoAudio = true;
  for (const StreamPart& part : m_parts) {
    m_bufferChannels = std::max(m_bufferChannels, part.channels);
    m_statesNoAudio = m_statesNoAudio && part.statesNoAudio;
  }
  if (m_parts.size() > 1) m_info.nsamp = PartsDuration().first;
  return true;
}

// Scans the part in [from, to) with a decoder of its own, as a file of those
// bytes would be scanned; the reader then reads that part.
bool CMp3Reader::ScanPart(std::uint64_t from, std::uint64_t to, Mp3StreamInfo& out) {
  if (m_hip) hip_decode_exit(m_hip);
  m_hip = NewDecoder();
  m_partEnd = to;
  m_skip = m_decoded = 0;
  m_keep = ~std::uint64_t{0};
  m_statedEnd = m_otherStreamAt = 0;
  out = Mp3StreamInfo{};
  return m_hip && SeekTo(from) && Scan(out);
}

// Follows the parts after the first one, already scanned: each starts where
// the one before ends (as its Info frame's byte count or its frame walk
// tells) with an ID3v2 tag, another stream's frames or an Info frame of its
// own. Once more than one is found, each is scanned again within its own
// bytes, the first last, so that the reader stands at its start.
void CMp3Reader::FindParts(std::uint64_t start) {
  std::vector<std::uint64_t> starts{start};
  bool moved = false;  // the reader scanned bytes after the first part
  for (std::uint64_t next = NextPartAt(); next > starts.back(); next = NextPartAt()) {
    Mp3StreamInfo info;
    moved = true;
    if (!ScanPart(next, m_end, info)) break;
    starts.push_back(next);
  }
  if (!moved) return;
  std::vector<StreamPart> parts(starts.size());
  for (std::size_t k = starts.size(); k-- > 0;) {
    const std::uint64_t to = k + 1 < starts.size() ? starts[k + 1] : m_end;
    Mp3StreamInfo info;
    if (!ScanPart(starts[k], to, info)) {
      // Bytes that scanned before and not now: read the file as one stream.
      Mp3StreamInfo whole;
      ScanPart(start, m_end, whole);
      m_info = whole;
      m_parts = {StreamPart{start, m_end, whole.samplerate, whole.stereo, whole.nsamp, m_keep == 0}};
      return;
    }
    parts[k] = StreamPart{starts[k], to, info.samplerate, info.stereo, info.nsamp, m_keep == 0};
    if (k == 0) m_info = info;
  }
  m_parts = std::move(parts);
}

// Where a part after the one just scanned begins, or 0 when none does. An
// ID3v1 record of the part before may stand between them.
std::uint64_t CMp3Reader::NextPartAt() {
  const std::uint64_t keep = m_position;
  const std::uint64_t at = PartStartNear(m_statedEnd ? m_statedEnd : m_otherStreamAt);
  return SeekTo(keep) ? at : 0;
}

std::uint64_t CMp3Reader::PartStartNear(std::uint64_t at) {
  if (at == 0 || m_end == kNoEnd || at >= m_end) return 0;
  std::uint8_t b[4];
  if (!SeekTo(at) || !ReadExact(b, 4)) return 0;
  if (std::memcmp(b, "TAG", 3) == 0) {
    at += 128;
    if (!SeekTo(at) || !ReadExact(b, 4)) return 0;
  }
  if (std::memcmp(b, "ID3", 3) == 0) return at;
  const std::optional<Mp3FrameHeader> header = ParseFrameHeader(b);
  if (!header || header->bytes < 4 || at + header->bytes > m_end) return 0;
  if (!SameStream(b, m_firstHeader)) return at;
  // The same stream goes on as a part of its own only with its own Info frame.
  std::vector<std::uint8_t> frame(header->bytes);
  if (!SeekTo(at) || !ReadExact(frame.data(), frame.size())) return 0;
  return ParseInfoFrame(frame.data(), frame.size()) ? at : 0;
}

// After a part's last block: the next part, scanned as a file of its own.
ReadStatus CMp3Reader::EnterNextPart() {
  if (m_part + 1 >= m_parts.size()) return ReadStatus::kEnd;
  const StreamPart& part = m_parts[++m_part];
  Mp3StreamInfo info;
  if (!ScanPart(part.from, part.to, info)) return ReadStatus::kError;
  m_partRate = info.samplerate;
  m_partLayout = Mp3Layout(info.stereo);
  return ReadStatus::kData;
}

// The parts' duration in samples of the first part's rate and their samples
// at their own rates; kUnknownLength and 0 when a part's length is unknown.
std::pair<std::uint64_t, std::uint64_t> CMp3Reader::PartsDuration() const {
  double duration = 0;
  std::uint64_t samples = 0;
  for (const StreamPart& part : m_parts) {
    if (part.samples == Mp3StreamInfo::kUnknownLength || part.rate <= 0)
      return {Mp3StreamInfo::kUnknownLength, 0};
    samples += part.samples;
    duration += static_cast<double>(part.samples) * m_parts.front().rate / part.rate;
  }
  return {static_cast<std::uint64_t>(std::llround(duration)), samples};
}

void CMp3Reader::Close() {
  m_error.clear();
  if (m_hip) hip_decode_exit(m_hip);
  m_hip = nullptr;
  if (m_file && m_owned) std::fclose(m_file);
  m_file = nullptr;
  m_owned = false;
  m_start = m_end = m_partEnd = m_position = 0;
  m_parts.clear();
  m_part = 0;
  m_bufferChannels = m_partRate = 0;
  m_partLayout = ChannelLayout{};
  m_statesNoAudio = false;
  m_statedEnd = m_otherStreamAt = 0;
  m_fedWithoutOutput = 0;
  m_skip = m_decoded = 0;
  m_keep = ~std::uint64_t{0};
  std::memset(m_firstHeader, 0, sizeof m_firstHeader);
  m_id3v1.reset();
  m_path.clear();
}

std::size_t CMp3Reader::Read(std::uint8_t* data, std::size_t size) {
  if (m_partEnd != kNoEnd)
    size = static_cast<std::size_t>(
        std::min<std::uint64_t>(size, m_partEnd - std::min(m_partEnd, m_position)));
  if (size == 0) return 0;
  const std::size_t got = std::fread(data, 1, size, m_file);
  m_position += got;
  return got;
}

bool CMp3Reader::SeekTo(std::uint64_t position) {
  if (m_end != kNoEnd && position > m_end) return false;
  if (position > static_cast<std::uint64_t>(LLONG_MAX)) return false;
  if (::fseeko(m_file, static_cast<off_t>(position), SEEK_SET) != 0) return false;
  m_position = position;
  return true;
}

// The one place that calls the decoder and reads its results: a count above
// 0 is a frame, 0 wants more input, -1 is an error. More than one frame's
// samples never comes from a sound stream and is taken as an error too.
CMp3Reader::Feed CMp3Reader::Decode(const std::uint8_t* data, std::size_t size,
                                    std::uint32_t& samples, Mp3StreamInfo* info) {
  samples = 0;
  mp3data_struct raw{};
  if (info) ToLame(*info, raw);
  int delay = 0, padding = 0;
  int n = 0;
  {
    // The decoder writes every frame into one static buffer before copying
    // it out: two readers decoding at once would swap each other's audio.
    std::lock_guard<std::mutex> lock(LameLock());
    n = hip_decode1_headersB(m_hip, const_cast<unsigned char*>(data), size, m_pcm[0], m_pcm[1],
                             &raw, &delay, &padding);
  }
  if (info) FromLame(raw, *info);
  if (n < 0 || n > static_cast<int>(kMaxBlock)) return Feed::kError;
  if (n == 0) return Feed::kNeedMore;
  samples = static_cast<std::uint32_t>(n);
  return Feed::kFrame;
}

bool CMp3Reader::FindSync(std::uint8_t window[4]) {
  while (!IsFrameHeader(window)) {
    std::memmove(window, window + 1, 3);
    if (!ReadExact(window + 3, 1)) return false;
  }
  return true;
}

bool CMp3Reader::Scan(Mp3StreamInfo& out) {
  const std::uint64_t from = m_position;
  std::uint64_t fed = 0;
  std::int64_t id3v2Bytes = 0;
  std::optional<Mp3InfoFrame> vbri;  // a VBRI frame passed over, and its bytes
  std::size_t vbriBytes = 0;
  for (;;) {
    Mp3StreamInfo info;
    std::uint8_t window[10];  // an ID3v2 header, or a frame header and 4 bytes after it
    if (!ReadExact(window, 4)) return false;

    // One ID3v2 tag: 10-byte header with a synchsafe body size.
    if (window[0] == 'I' && window[1] == 'D' && window[2] == '3') {
      if (!ReadExact(window + 4, 6)) return false;
      const std::uint64_t size = (std::uint64_t{window[6] & 0x7Fu} << 21) |
                                 (std::uint64_t{window[7] & 0x7Fu} << 14) |
                                 (std::uint64_t{window[8] & 0x7Fu} << 7) | (window[9] & 0x7Fu);
      id3v2Bytes = static_cast<std::int64_t>(size) + 10;
      if (!SeekTo(m_position + size) || !ReadExact(window, 4)) return false;
    }

    // "AiD" header: its 16-bit little-endian length counts its own 6 bytes.
    if (window[0] == 0x41 && window[1] == 0x69 && window[2] == 0x44 && window[3] == 0x01) {
      std::uint8_t len[2];
      if (!ReadExact(len, 2)) return false;
      const unsigned length = len[0] | (unsigned{len[1]} << 8);
      if (length < 6) return false;
      if (!SeekTo(m_position + (length - 6)) || !ReadExact(window, 4)) return false;
    }

    if (!FindSync(window) || !ReadExact(window + 4, 4)) return false;
    const std::uint64_t headerAt = m_position - 8;
    const bool freeFormat = (window[2] & 0xF0) == 0;
    std::memcpy(m_firstHeader, window, 4);

    // Feed the decoder until it has parsed a header; what it decodes meanwhile
    // is dropped.
    std::uint32_t samples = 0;
    if (Decode(window, 8, samples, &info) == Feed::kError) return false;
    fed += 8;
    while (!info.header_parsed) {
      std::uint8_t step[kScanStep];
      if (fed >= kMaxScanFeed || !ReadExact(step, kScanStep)) return false;
      if (Decode(step, kScanStep, samples, &info) == Feed::kError) return false;
      fed += kScanStep;
    }

    // A fixed-rate header that gave no bit rate: search again from here.
    if (info.bitrate == 0 && !freeFormat) {
      if (fed >= kMaxScanFeed) return false;
      continue;
    }

    m_fedWithoutOutput = 0;
    // A Xing/Info frame, which the decoder skips, or a VBRI frame, which it
    // would play as silence, describes the stream and is no audio.
    std::optional<Mp3InfoFrame> stated = vbri;
    std::size_t statedBytes = vbriBytes;
    std::uint64_t audioAt = headerAt;
    if (!stated && !freeFormat) {
      if (!ReadHeaderFrame(headerAt, stated, statedBytes)) return false;
      if (stated && stated->vbri) {
        // Start again after it, with a decoder that has not seen it.
        vbri = stated;
        vbriBytes = statedBytes;
        hip_decode_exit(m_hip);
        m_hip = NewDecoder();
        if (!m_hip || !SeekTo(headerAt + statedBytes)) return false;
        continue;
      }
      if (stated) audioAt = headerAt + statedBytes;
    }
    int scannedKbps = 0;
    // A count the stream's bytes cannot hold (2^32 - 1 frames in a small
    // file) is no count: the frame headers tell it instead.
    if (stated && !freeFormat && !HoldsFrames(audioAt, stated->frames)) stated->frames = 0;
    if (stated && stated->frames == 0) {
      // No count stated (the decoder then reports whatever its memory held):
      // the frame headers after the header frame give it, even at one bit
      // rate, since a trim needs the exact count.
      info.totalframes = 0;
      const std::uint64_t keep = m_position;
      const std::optional<Mp3FrameCount> count =
          CountMp3Frames(m_file, audioAt, m_partEnd, m_firstHeader, m_frameCountLimit);
      if (!SeekTo(keep)) return false;
      if (count) m_otherStreamAt = count->nextStreamAt;
      if (count && count->frames > 0 && count->frames <= INT_MAX && info.framesize > 0) {
        stated->frames = static_cast<std::uint32_t>(count->frames);
        scannedKbps = count->AverageKbps();
      }
    }
    if (stated && stated->frames > 0 && info.totalframes <= 0)
      info.totalframes = static_cast<int>(std::min<std::uint32_t>(stated->frames, INT_MAX));
    if (info.totalframes > 0) {
      info.nsamp = std::uint64_t(std::max(info.framesize, 0)) * std::uint64_t(info.totalframes);
      if (stated) {
        ApplyHeaderFrame(*stated, statedBytes, scannedKbps, info);
        // Stream bytes the frame states for the frames it counts: another
        // part may follow them.
        if (!stated->vbri && stated->bytes > statedBytes &&
            stated->frames == static_cast<std::uint32_t>(info.totalframes))
          m_statedEnd = headerAt + stated->bytes;
      }
      out = info;
      return true;
    }
    if (info.bitrate <= 0) {
      out = info;
      return true;
    }

    // Length from the stream's size at the first frame's bit rate, in whole
    // seconds; the ID3v2 tag is not audio.
    info.nsamp = Mp3StreamInfo::kUnknownLength;
    if (m_partEnd != kNoEnd) {
      const std::int64_t bytes = static_cast<std::int64_t>(m_partEnd - from) - id3v2Bytes -
                                 static_cast<std::int64_t>(stated ? statedBytes : 0);
      const std::int64_t seconds =
          std::max<std::int64_t>(0, bytes * 8 / (std::int64_t{info.bitrate} * 1000));
      info.nsamp =
          static_cast<std::uint64_t>(seconds) * static_cast<std::uint64_t>(info.samplerate);
      info.totalframes =
          info.framesize > 0
              ? static_cast<int>(std::min<std::uint64_t>(info.nsamp / info.framesize, INT_MAX))
              : 0;
      if (!stated && !CountFrames(audioAt, info)) return false;
    }
    out = info;
    return true;
  }
}

bool CMp3Reader::HoldsFrames(std::uint64_t at, std::uint32_t frames) const {
  if (m_partEnd == kNoEnd || frames == 0) return true;
  // The smallest frame of the stream: its least bit rate, unpadded.
  std::uint8_t least[4] = {m_firstHeader[0], m_firstHeader[1],
                           static_cast<std::uint8_t>((m_firstHeader[2] & 0x0C) | 0x10),
                           m_firstHeader[3]};
  const std::optional<Mp3FrameHeader> header = ParseFrameHeader(least);
  if (!header || header->bytes == 0) return true;
  return at <= m_partEnd && std::uint64_t{frames} * header->bytes <= m_partEnd - at;
}

// The Xing, Info or VBRI frame at `at`, when the first frame is one, with
// its bytes. The read position is kept.
bool CMp3Reader::ReadHeaderFrame(std::uint64_t at, std::optional<Mp3InfoFrame>& stated,
                                 std::size_t& bytes) {
  const std::uint64_t keep = m_position;
  std::uint8_t frame[2048];  // more than the Xing fields and LAME's extension need
  std::size_t got = 0;
  if (SeekTo(at)) got = Read(frame, sizeof frame);
  if (!SeekTo(keep)) return false;
  stated = ParseInfoFrame(frame, got);
  if (!stated) stated = ParseVbriFrame(frame, got);
  const std::optional<Mp3FrameHeader> header = ParseFrameHeader(frame);
  bytes = header ? header->bytes : 0;
  if (bytes == 0) stated.reset();
  return true;
}

// What the header frame of `own` bytes states, for a stream whose frames
// info.totalframes counts (the stated or the scanned count): a VBR stream
// lists the average bit rate of its audio frames; LAME's extension makes the
// samples handed out start after the encoder's and the decoder's delay and
// stop before the padding.
void CMp3Reader::ApplyHeaderFrame(const Mp3InfoFrame& stated, std::size_t own, int scannedKbps,
                                  Mp3StreamInfo& info) {
  // A count the decoder read otherwise: nothing here is to be trusted.
  if (stated.frames != static_cast<std::uint32_t>(info.totalframes)) return;
  if (stated.vbr && stated.bytes > own && info.samplerate > 0 && info.nsamp > 0) {
    const double seconds = static_cast<double>(info.nsamp) / info.samplerate;
    info.bitrate = static_cast<int>(std::lround((stated.bytes - own) * 8.0 / seconds / 1000));
  } else if (stated.vbr && scannedKbps > 0) {
    info.bitrate = scannedKbps;
  }
  if (!stated.gapless) return;
  const std::uint64_t cut =
      static_cast<std::uint64_t>(stated.encoderDelay) + static_cast<std::uint64_t>(stated.padding);
  // More than the frames hold: not a delay to trust. Exactly as much: a
  // stream of no samples, as an encoder ends one it was given none.
  if (cut > info.nsamp) return;
  m_skip = static_cast<std::uint64_t>(stated.encoderDelay) + kDecoderDelay;
  m_keep = info.nsamp - cut;
  info.nsamp = m_keep;
}

// A stream without an Info frame: its frame headers give the exact length and
// average bit rate, unless every frame has the same bit rate (the estimate is
// right then) or the stream is too long to walk. The read position is kept.
bool CMp3Reader::CountFrames(std::uint64_t at, Mp3StreamInfo& info) {
  const std::uint64_t keep = m_position;
  const std::optional<Mp3FrameCount> count =
      CountMp3Frames(m_file, at, m_partEnd, m_firstHeader, m_frameCountLimit);
  if (!SeekTo(keep)) return false;
  if (count) m_otherStreamAt = count->nextStreamAt;
  if (!count || count->oneBitRate || count->frames == 0 || info.framesize <= 0) return true;
  info.totalframes = static_cast<int>(std::min<std::uint64_t>(count->frames, INT_MAX));
  info.nsamp = count->frames * static_cast<std::uint64_t>(info.framesize);
  info.bitrate = count->AverageKbps();
  return true;
}

bool CMp3Reader::Resync(bool& atEnd) {
  hip_decode_exit(m_hip);
  m_hip = NewDecoder();
  if (!m_hip) return false;
  m_fedWithoutOutput = 0;
  std::uint8_t window[4];
  if (!ReadExact(window, 4)) {
    atEnd = true;
    return true;
  }
  do {
    if (!FindSync(window)) {
      atEnd = true;
      return true;
    }
    if (SameStream(window, m_firstHeader)) break;
    // A header of another stream is junk here: go on past its first byte.
    std::memmove(window, window + 1, 3);
    if (!ReadExact(window + 3, 1)) {
      atEnd = true;
      return true;
    }
  } while (true);
  std::uint32_t samples = 0;
  if (Decode(window, 4, samples, nullptr) == Feed::kError) return false;
  m_fedWithoutOutput = 4;
  return true;
}

ReadStatus CMp3Reader::ReadBlock(std::int16_t* const* channels, std::uint32_t& count) {
  count = 0;
  if (!m_hip || !channels || !channels[0]) return ReadStatus::kError;
  std::int16_t* const left = channels[0];
  std::int16_t* const right = m_bufferChannels == 2 ? channels[1] : nullptr;
  for (;;) {
    if (m_decoded - std::min(m_decoded, m_skip) >= m_keep) {
      const ReadStatus next = EnterNextPart();
      if (next != ReadStatus::kData) return next;
      continue;
    }
    std::uint32_t samples = 0;
    int frameChannels = 0;
    const ReadStatus status = NextFrame(samples, frameChannels);
    if (status == ReadStatus::kEnd) {
      const ReadStatus next = EnterNextPart();
      if (next != ReadStatus::kData) return next;
      continue;
    }
    if (status != ReadStatus::kData) return status;
    // The part of this frame inside [m_skip, m_skip + m_keep).
    const std::uint64_t first = m_decoded;
    m_decoded += samples;
    const std::uint64_t from = std::max(first, m_skip);
    const std::uint64_t to = std::min(m_decoded, m_skip + std::min(m_keep, ~m_skip));
    if (from >= to) continue;
    const std::size_t offset = static_cast<std::size_t>(from - first);
    count = static_cast<std::uint32_t>(to - from);
    std::copy_n(m_pcm[0] + offset, count, left);
    if (right) std::copy_n(m_pcm[frameChannels == 2 ? 1 : 0] + offset, count, right);
    return ReadStatus::kData;
  }
}

// Decodes the next frame into m_pcm: kData with its samples and channels.
ReadStatus CMp3Reader::NextFrame(std::uint32_t& samples, int& channels) {
  Mp3StreamInfo frame;
  auto handOut = [&]() {
    m_fedWithoutOutput = 0;
    channels = frame.stereo;
    return ReadStatus::kData;
  };

  // A frame from what the decoder already holds.
  Feed result = Decode(nullptr, 0, samples, &frame);
  if (result == Feed::kFrame) return handOut();
  if (result == Feed::kError) return ReadStatus::kError;

  std::uint8_t piece[kReadStep];
  for (;;) {
    if (m_fedWithoutOutput >= kResyncAfter) {
      bool end = false;
      if (!Resync(end)) return ReadStatus::kError;
      if (end) return ReadStatus::kEnd;
      continue;
    }
    const std::size_t got = Read(piece, sizeof piece);
    if (got > 0) {
      m_fedWithoutOutput += got;
      result = Decode(piece, got, samples, &frame);
      if (result == Feed::kFrame) return handOut();
      if (result == Feed::kError) return ReadStatus::kError;
      continue;
    }
    // End of input: the decoder may still hold one frame. A broken last
    // frame ends the stream; everything before it was delivered.
    result = Decode(nullptr, 0, samples, &frame);
    if (result == Feed::kFrame) return handOut();
    return ReadStatus::kEnd;
  }
}

bool CMp3Reader::ReadId3v1(Id3v1Record& record) {
  if (m_id3v1) {
    record = *m_id3v1;
    return true;
  }
  if (!m_file || m_end == kNoEnd || m_end - m_start < 128) return false;
  const std::uint64_t keep = m_position;
  const std::uint64_t partEnd = m_partEnd;
  m_partEnd = m_end;  // the record ends the file, past the part being read
  Id3v1Record found;
  const bool ok = SeekTo(m_end - 128) && ReadExact(found.bytes.data(), found.bytes.size()) &&
                  found.IsTag();
  m_partEnd = partEnd;
  if (!SeekTo(keep)) return false;
  if (!ok) return false;
  m_id3v1 = found;
  record = found;
  return true;
}

int CMp3Reader::GetChannelMode() const {
  return (m_info.mode >= 0 && m_info.mode <= 2) ? m_info.mode : 3;
}

Status CMp3Reader::OpenSource(const std::string& path) {
  if (!Open(path)) return Status::Fail(Status::Code::Damaged, m_error);
  m_path = path;
  m_facts = StreamFacts();
  m_facts.rate = m_info.samplerate;
  m_facts.layout = m_layout;
  m_facts.sample = {SampleType::kS16, 16};
  m_facts.lossy = true;
  m_facts.bufferChannels = m_bufferChannels;
  m_facts.length = m_info.nsamp == Mp3StreamInfo::kUnknownLength ? 0 : m_info.nsamp;
  m_facts.blockSamples = m_parts.size() > 1 ? PartsDuration().second : m_facts.length;
  m_facts.holdsNoAudio = StatesNoAudio();
  return Status::Ok();
}

SourceTag CMp3Reader::ReadTag() {
  SourceTag tag;
  Id3v1Record record;
  if (ReadId3v1(record)) tag.id3v1 = record;
  tag.whole = m_path.empty() ? std::nullopt : ReadId3v2Tag(m_path);
  if (tag.whole && tag.id3v1) {
    const TagSet fill = TagSetFromTexts(TagTextsFromId3v1(*tag.id3v1));
    for (const TagSet::Field& f : fill.Fields()) {
      if (!tag.whole->Has(f.key)) tag.whole->Add(f.key, f.values.front());
    }
  } else if (tag.id3v1) {
    tag.whole = TagSetFromTexts(TagTextsFromId3v1(*tag.id3v1));
  }
  return tag;
}

}  // namespace tarnwick
