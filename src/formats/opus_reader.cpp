#include "formats/opus_reader.h"

#include <opus/opus.h>
#include <opus/opusfile.h>  // TagLib has a header of that name too

#include <algorithm>
#include <cmath>
#include <cstring>

#include "formats/ogg_page_source.h"
#include "formats/opus_page_filter.h"
#include "formats/opus_stream_header.h"
#include "platform/text.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

// The most channels families 0 and 1 have, and the longest Opus packet
// (120 ms at 48 kHz): one decode fits the buffer.
constexpr int kMaxChannels = 8;
constexpr int kMaxPacketFrames = 5760;
// The most samples one byte of a page can stand for: a 60 ms packet of a
// lone TOC byte, or 120 ms in two bytes. A last granule position beyond it
// for the file's bytes cannot be, and is checked page by page.
constexpr std::int64_t kMostSamplesPerByte = 2880;

int Segments(const ogg_page& page) { return page.header[26]; }
int Lacing(const ogg_page& page, int i) { return page.header[27 + i]; }

// libopusfile's results to reasons; the one place where its codes are read.
Status FromOpusFile(int code) {
  switch (code) {
    case OP_EREAD:
      return Status::Fail(Status::Code::CannotOpen, "cannot read the file");
    case OP_EIMPL:
      return Status::Fail(Status::Code::Unsupported, "an Opus feature that is not supported");
    case OP_EVERSION:
      return Status::Fail(Status::Code::Unsupported, "unsupported Opus version");
    case OP_ENOTFORMAT:
      return Status::Fail(Status::Code::Unsupported, "not an Ogg Opus stream");
    case OP_EBADHEADER:
      return Status::Fail(Status::Code::Damaged, kDamagedOpusHeader);
    case OP_EBADTIMESTAMP:
      return Status::Fail(Status::Code::Damaged, "damaged Opus stream: impossible granule position");
    default:
      return Status::Fail(Status::Code::Damaged, "damaged Opus stream");
  }
}

// A link's place in the samples of a file: the granule position of its
// first sample (before the pre-skip) and of its last.
struct LinkSpan {
  int serial = 0;
  unsigned preSkip = 0;
  int channels = 0;
  std::int64_t start = -1, end = -1;
  std::int64_t granule = -1;  // the last possible granule position
};

std::uint64_t SpanSamples(const LinkSpan& span) {
  if (span.start < 0 || span.end < 0) return 0;
  const std::int64_t samples = span.end - span.start - static_cast<std::int64_t>(span.preSkip);
  return samples > 0 ? static_cast<std::uint64_t>(samples) : 0;
}

// Reads `pages` from where they stand and gives each link's span; with
// `firstOnly` it stops once the first link's start is known. A link's start
// is the granule position of its first audio page less the durations of the
// audio packets that end on pages up to it (never below 0). A later granule
// position greater than the one before plus the durations of the packets
// between them is impossible and taken as none; a link's end then counts
// the packets after its last possible granule position, as they decode.
std::vector<LinkSpan> ScanLinks(OggPageSource& pages, bool firstOnly, Status& problem) {
  std::vector<LinkSpan> spans;
  int packets = 0;
  bool inPacket = false;
  unsigned char toc[2] = {0, 0};
  int tocBytes = 0;
  std::int64_t duration = 0;
  ogg_page page;
  while (pages.Next(page)) {
    if (ogg_page_bos(&page)) {
      if (firstOnly && !spans.empty()) break;
      OpusHead head{};
      problem = CheckOpusHead(page.body, static_cast<std::size_t>(page.body_len), head);
      if (!problem) break;
      spans.push_back({ogg_page_serialno(&page), head.pre_skip, head.channel_count});
      packets = 1;
      inPacket = false;
      duration = 0;
      continue;
    }
    if (spans.empty() || ogg_page_serialno(&page) != spans.back().serial) continue;
    LinkSpan& span = spans.back();
    std::size_t at = 0;
    for (int i = 0; i < Segments(page); ++i) {
      const int length = Lacing(page, i);
      if (at + static_cast<std::size_t>(length) > static_cast<std::size_t>(page.body_len)) break;
      if (!inPacket) {
        tocBytes = std::min(length, 2);
        std::memcpy(toc, page.body + at, static_cast<std::size_t>(tocBytes));
      }
      at += static_cast<std::size_t>(length);
      inPacket = length == 255;
      if (inPacket) continue;
      // Packets 0 and 1 are the headers.
      if (++packets > 2 && tocBytes > 0) {
        const int samples = opus_packet_get_nb_samples(toc, tocBytes, COpusReader::kRate);
        if (samples > 0) duration += samples;
      }
    }
    const std::int64_t granule = ogg_page_granulepos(&page);
    if (packets <= 2) continue;
    if (span.start >= 0 && (granule < 0 || granule - span.granule > duration)) {
      span.end = span.granule + duration;  // what the packets since the last one hold
      continue;
    }
    if (granule < 0) continue;
    if (span.start < 0) span.start = std::max<std::int64_t>(0, granule - duration);
    span.end = span.granule = granule;
    duration = 0;
    if (firstOnly) break;
  }
  return spans;
}

int ReadFromFilter(void* filter, unsigned char* out, int size) {
  return static_cast<OpusPageFilter*>(filter)->Read(out, size);
}

}  // namespace

COpusReader::Length COpusReader::LinkLengths(const std::string& path) {
  Length length;
  OggPageSource pages;
  int error = 0;
  if (!pages.Open(path, error) || pages.Size() < 0) return length;
  length.fileBytes = pages.Size();
  const std::vector<LinkSpan> first = ScanLinks(pages, true, length.problem);
  if (!length.problem || first.empty()) return length;
  const auto last = pages.FindLastGranule();
  if (!last) return length;
  // The common case: the file's last page belongs to its first link, which
  // is then its only one, and its granule position can be. Otherwise every
  // page is walked.
  if (last->serial == first[0].serial &&
      last->granule - first[0].start <= length.fileBytes * kMostSamplesPerByte) {
    LinkSpan link = first[0];
    link.end = last->granule;
    length.samples = SpanSamples(link);
    length.widestChannels = link.channels;
    return length;
  }
  if (!pages.Seek(0)) return length;
  for (const LinkSpan& span : ScanLinks(pages, false, length.problem)) {
    length.samples += SpanSamples(span);
    length.widestChannels = std::max(length.widestChannels, span.channels);
  }
  return length;
}

COpusReader::COpusReader(bool keepTags) : m_keepTags(keepTags) {}

COpusReader::~COpusReader() { Close(); }

void COpusReader::Close() {
  if (m_file) op_free(m_file);
  m_file = nullptr;
  m_filter.reset();
  m_facts = StreamFacts();
  m_blockLayout = ChannelLayout();
  m_comments.clear();
  m_averageKbps = 0;
  m_ended = false;
  m_pcm.clear();
  m_pcm.shrink_to_fit();
  m_pcmChannels = 0;
  m_pcmFrames = m_pcmAt = 0;
}

Status COpusReader::OpenSource(const std::string& path) {
  Close();
  m_filter = std::make_unique<OpusPageFilter>(m_keepTags);
  int error = 0;
  if (!m_filter->Open(path, error)) {
    Close();
    return Status::Fail(Status::Code::CannotOpen, std::strerror(error));
  }
  if (Status headers = m_filter->ReadFirstHeaders(); !headers) {
    Close();
    return headers;
  }
  const OpusHead& head = m_filter->FirstHead();
  Length length = LinkLengths(path);
  if (!length.problem) {
    Close();
    return length.problem;
  }
  static const OpusFileCallbacks kCallbacks = {ReadFromFilter, nullptr, nullptr, nullptr};
  m_file = op_open_callbacks(m_filter.get(), &kCallbacks, nullptr, 0, &error);
  if (!m_file) {
    Status failure = m_filter->Failure() ? FromOpusFile(error) : m_filter->Failure();
    Close();
    return failure;
  }
  m_comments = std::move(m_filter->FirstComments());
  m_facts.rate = kRate;
  m_facts.layout = VorbisLayout(head.channel_count);
  m_facts.sample = {SampleType::kF32, 32};
  m_facts.lossy = true;
  m_facts.bufferChannels = std::max(head.channel_count, length.widestChannels);
  m_facts.length = length.samples;
  m_facts.blockSamples = length.samples;
  m_facts.encoderDelay = head.pre_skip;
  m_blockLayout = m_facts.layout;
  if (length.samples > 0 && length.fileBytes > m_filter->FirstHeaderBytes()) {
    const double bits = 8.0 * static_cast<double>(length.fileBytes - m_filter->FirstHeaderBytes());
    m_averageKbps = static_cast<int>(
        std::lround(bits * kRate / static_cast<double>(length.samples) / 1000.0));
  }
  return Status::Ok();
}

int COpusReader::Refill() {
  if (m_pcm.empty()) m_pcm.resize(static_cast<std::size_t>(kMaxPacketFrames) * kMaxChannels);
  const int n = op_read_float(m_file, m_pcm.data(), static_cast<int>(m_pcm.size()), nullptr);
  if (n <= 0) return n;
  m_pcmChannels = op_channel_count(m_file, -1);
  m_pcmFrames = static_cast<std::uint32_t>(n);
  m_pcmAt = 0;
  return n;
}

ReadStatus COpusReader::Read(void* const* channels, std::uint32_t& count) {
  count = 0;
  if (!m_file || m_ended) return ReadStatus::kEnd;
  if (m_pcmAt == m_pcmFrames) {
    // Below 0: a hole, a packet that does not decode, or a link the filter
    // refused; the stream is not read on.
    if (const int result = Refill(); result <= 0) {
      m_ended = true;
      return result == 0 ? ReadStatus::kEnd : ReadStatus::kError;
    }
  }
  const std::uint32_t n = std::min(kMaxBlock, m_pcmFrames - m_pcmAt);
  const int delivered = std::min(m_pcmChannels, m_facts.bufferChannels);
  const float* from = m_pcm.data() + static_cast<std::size_t>(m_pcmAt) * m_pcmChannels;
  for (int k = 0; k < delivered; ++k) {
    float* out = static_cast<float*>(channels[k]);
    for (std::uint32_t i = 0; i < n; ++i) out[i] = from[static_cast<std::size_t>(i) * m_pcmChannels + k];
  }
  for (int k = delivered; k < m_facts.layout.Channels(); ++k)
    std::copy_n(static_cast<const float*>(channels[0]), n, static_cast<float*>(channels[k]));
  if (delivered != m_blockLayout.Channels()) m_blockLayout = VorbisLayout(delivered);
  m_pcmAt += n;
  count = n;
  return ReadStatus::kData;
}

SourceTag COpusReader::ReadTag() {
  // Each comment as DecodeUtf8 takes it (up to its first zero byte, valid
  // UTF-8 or left out), checked where it lies: a picture is not copied.
  std::vector<std::string> comments;
  comments.reserve(m_comments.size());
  for (std::string& raw : m_comments) {
    raw.resize(std::min(raw.size(), raw.find('\0')));
    if (IsValidUtf8(raw)) comments.push_back(std::move(raw));
  }
  m_comments = std::vector<std::string>();
  SourceTag tag;
  tag.whole = TagSetFromComments(comments);
  tag.seven = SevenTexts(*tag.whole);
  return tag;
}

}  // namespace tarnwick
