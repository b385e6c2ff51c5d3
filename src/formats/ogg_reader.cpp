#include "formats/ogg_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "formats/ogg_link_follower.h"
#include "formats/ogg_page_source.h"
#include "formats/source_rate.h"
#include "platform/text.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

// The first page of a file must begin within this many bytes; anything else
// is not an Ogg file, and is not read to its end to find out.
constexpr std::int64_t kFirstPageReach = 64 * 1024;

// Most frames of one block: kMaxBlock for one channel, 2048 / channels for
// more (the block size a 4096-byte interleave buffer gave).
std::uint32_t BlockLimit(int channels) {
  return channels < 2 ? COggReader::kMaxBlock
                      : std::min<std::uint32_t>(COggReader::kMaxBlock, 2048u / channels);
}

// A decoded sample (-1..1 full scale) as a 16-bit one, rounded to nearest
// and clipped.
void ToSamples(const float* source, std::uint32_t n, std::int16_t* out) {
  for (std::uint32_t i = 0; i < n; ++i) {
    const long v = std::lrint(source[i] * 32768.0f);
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L));
  }
}

// A link's place in the samples of a file: its first granule position
// (where its first sample lies) and its last.
struct LinkSpan {
  int serial = 0;
  long rate = 0;
  int channels = 0;
  std::int64_t start = 0;
  std::int64_t end = -1;
};

// Reads `pages` from where they stand and gives each link's span. With
// `firstOnly` it stops once the first link's start is known.
std::vector<LinkSpan> ScanLinks(OggPageSource& pages, bool firstOnly) {
  std::vector<LinkSpan> spans;
  OggLinkFollower follower(false);
  bool startKnown = false;
  long lastBlock = -1;
  std::int64_t accumulated = 0;
  ogg_page page;
  while (pages.Next(page)) {
    const OggLinkFollower::Event event = follower.Take(page);
    if (event == OggLinkFollower::Event::kOther) continue;
    VorbisLinkCodec& link = *follower.Link();
    if (event == OggLinkFollower::Event::kNewLink) {
      if (firstOnly && !spans.empty()) break;
      spans.push_back(LinkSpan{link.Serial(), link.Info().rate, link.Info().channels});
      startKnown = false;
      lastBlock = -1;
      accumulated = 0;
      // A header page's granule position (0) says nothing of the audio.
      if (!link.AudioOnHeaderPage()) continue;
    } else if (!startKnown) {
      link.PageIn(page);
    }
    // The link's start: the first granule position less the samples of the
    // packets up to it, from the first one, as a decoder counts them (a
    // negative result means samples cut from the start: 0).
    if (!startKnown) {
      ogg_packet packet;
      for (int result; (result = link.NextPacket(packet)) != 0;) {
        if (result < 0) continue;
        const long block = vorbis_packet_blocksize(const_cast<vorbis_info*>(&link.Info()), &packet);
        if (block < 0) continue;
        if (lastBlock != -1) accumulated += (lastBlock + block) >> 2;
        lastBlock = block;
      }
    }
    const std::int64_t granule = ogg_page_granulepos(&page);
    if (granule == -1) continue;
    // The header page's position 0 says nothing of the audio on it either:
    // its packets count towards the next position.
    if (event == OggLinkFollower::Event::kNewLink && granule == 0) continue;
    if (!startKnown) {
      spans.back().start = std::max<std::int64_t>(0, granule - accumulated);
      startKnown = true;
    }
    spans.back().end = granule;
    if (firstOnly) break;
  }
  return spans;
}

std::uint64_t SpanSamples(const LinkSpan& span) {
  return span.end > span.start ? static_cast<std::uint64_t>(span.end - span.start) : 0;
}

// Every byte of the file at `path` from `offset` to its end forms an intact
// page (its checksum verified).
bool IntactFrom(const std::string& path, std::int64_t offset) {
  OggPageSource pages;
  int error = 0;
  if (!pages.Open(path, error) || pages.Size() < 0 || !pages.Seek(offset)) return false;
  std::int64_t intact = offset;
  ogg_page page;
  while (pages.Next(page)) intact += page.header_len + page.body_len;
  return pages.ReadError() == 0 && intact == pages.Size();
}

}  // namespace

struct COggReader::Decoder {
  OggPageSource pages;
  OggLinkFollower links{true};
  // The page last read, and whether it waits to be taken (it stays valid
  // until the next page is read).
  ogg_page page{};
  bool pageWaiting = false;
};

std::optional<std::string> DecodeUtf8(std::string_view text) {
  const auto zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  if (!IsValidUtf8(text)) return std::nullopt;
  return std::string(text);
}

COggReader::COggReader() = default;

COggReader::~COggReader() { Close(); }

void COggReader::Reset() {
  m_error.clear();
  m_decoder.reset();
  m_open = false;
  m_ended = false;
  m_blockRate = -1;
  m_blockLayout = ChannelLayout{};
  m_encoderVersion = m_channels = m_readChannels = m_sampleRate = -1;
  m_bitRateUpper = m_bitRateNominal = m_bitRateLower = -1;
  m_layout = ChannelLayout{};
  m_comments.clear();
  m_totalSamples = 0;
  m_blockSamples = 0;
  m_audioBytes = 0;
  m_holdsNoAudio = false;
}

void COggReader::Close() { Reset(); }

COggReader::Length COggReader::LinkLengths(const std::string& path) {
  OggPageSource pages;
  int error = 0;
  if (!pages.Open(path, error) || pages.Size() < 0) return {};
  const std::vector<LinkSpan> first = ScanLinks(pages, true);
  if (first.empty()) return {};
  const std::int64_t firstAudio = pages.Offset();
  const auto last = pages.FindLastGranule();
  if (!last) return {};
  // The common case: the file's last page belongs to its first link, and no
  // link begins after that one's (a link of the same serial number may).
  // Otherwise every page is walked for the links.
  if (last->serial == first[0].serial && pages.BeginsAgainFrom(firstAudio) == false) {
    const LinkSpan& link = first[0];
    const std::uint64_t samples =
        SpanSamples({last->serial, link.rate, link.channels, link.start, last->granule});
    return {samples, samples, link.channels};
  }
  if (!pages.Seek(0)) return {};
  Length length;
  const std::vector<LinkSpan> spans = ScanLinks(pages, false);
  for (const LinkSpan& span : spans) {
    const std::uint64_t samples = SpanSamples(span);
    length.samples += samples;
    length.widestChannels = std::max(length.widestChannels, span.channels);
    // A link at another rate lasts samples / its rate: counted in samples
    // of the first link's rate.
    length.duration += span.rate == spans[0].rate || span.rate <= 0
                           ? samples
                           : static_cast<std::uint64_t>(std::llround(
                                 static_cast<double>(samples) * spans[0].rate / span.rate));
  }
  return length;
}

bool COggReader::Open(const std::string& path) {
  Close();
  m_decoder = std::make_unique<Decoder>();
  OggPageSource& pages = m_decoder->pages;
  OggLinkFollower& links = m_decoder->links;
  int error = 0;
  if (!pages.Open(path, error)) {
    Reset();
    m_error = std::strerror(error);
    return false;
  }

  // The first link's headers, from the file's first beginning-of-stream
  // pages.
  ogg_page page;
  bool found = false;
  while (!found && pages.Next(page, links.ReadingHeaders() ? -1 : kFirstPageReach)) {
    if (!links.ReadingHeaders() && !ogg_page_bos(&page)) break;
    found = links.Take(page) == OggLinkFollower::Event::kNewLink;
  }
  if (!found) {
    const int readError = pages.ReadError();
    const int result = links.ReadingHeaders() ? OV_EBADHEADER : links.LastError();
    const long refusedRate = links.RefusedRate();
    Reset();
    if (readError != 0) {
      m_error = std::string("cannot read the file: ") + std::strerror(readError);
    } else if (result == OV_EIMPL) {
      m_error = UnsupportedSourceRate(static_cast<std::uint64_t>(refusedRate));
    } else if (result == OV_EVERSION) {
      m_error = "unsupported Vorbis version";
    } else if (result != 0) {
      m_error = "damaged Vorbis header";
    } else {
      m_error = "not an Ogg Vorbis stream";
    }
    return false;
  }

  for (const std::string& raw : links.FirstComments()) {
    if (auto text = DecodeUtf8(raw)) m_comments.push_back(std::move(*text));
  }
  links.FirstComments().clear();
  links.FirstComments().shrink_to_fit();

  const vorbis_info& info = links.Link()->Info();
  m_encoderVersion = info.version;
  m_channels = info.channels;
  m_layout = VorbisLayout(m_channels);
  m_blockLayout = m_layout;
  m_readChannels = m_channels;
  m_sampleRate = static_cast<std::int32_t>(info.rate);
  m_bitRateUpper = static_cast<std::int32_t>(info.bitrate_upper);
  m_bitRateNominal = static_cast<std::int32_t>(info.bitrate_nominal);
  m_bitRateLower = static_cast<std::int32_t>(info.bitrate_lower);

  // A stream read without seeking (a pipe) has no known length: 0.
  if (pages.Size() >= 0) {
    m_audioBytes = pages.Size() - pages.Offset();
    const Length length = LinkLengths(path);
    m_totalSamples = length.duration;
    m_blockSamples = length.samples;
    m_readChannels = std::max(m_readChannels, length.widestChannels);
    // Pages that state no samples: the file holds no audio when nothing but
    // intact pages follows the headers. Otherwise its audio pages are all
    // damaged, and nothing of them could be decoded.
    if (length.samples == 0) {
      if (!IntactFrom(path, pages.Offset())) {
        Reset();
        m_error = kNoAudioDecoded;
        return false;
      }
      m_holdsNoAudio = true;
    }
  }

  m_open = true;
  return true;
}

std::uint32_t COggReader::Decode(std::int16_t* const* channels) {
  OggPageSource& pages = m_decoder->pages;
  OggLinkFollower& links = m_decoder->links;
  ogg_page& page = m_decoder->page;
  for (;;) {
    if (VorbisLinkCodec* link = links.Link()) {
      float** pcm = nullptr;
      const int available = link->Pending(&pcm);
      const int linkChannels = link->Info().channels;
      if (available > 0) {
        const std::uint32_t n =
            std::min(static_cast<std::uint32_t>(available), BlockLimit(linkChannels));
        // Channels the link lacks repeat its channel 0; extra ones are dropped.
        const int delivered = std::min(linkChannels, m_readChannels);
        for (int k = 0; k < delivered; ++k) ToSamples(pcm[k], n, channels[k]);
        for (int k = delivered; k < m_channels; ++k)
          std::copy(channels[0], channels[0] + n, channels[k]);
        link->Consumed(static_cast<int>(n));
        m_blockRate = static_cast<int>(link->Info().rate);
        if (delivered != m_blockLayout.Channels()) m_blockLayout = VorbisLayout(delivered);
        return n;
      }
      // A gap is passed over: decoding goes on with the next packet.
      if (link->DecodeNext()) continue;
    }
    // Every page read moves on in the file, so a damaged file comes to an end.
    if (!m_decoder->pageWaiting && !pages.Next(page)) {
      if (VorbisLinkCodec* link = links.Link(); link && link->ReleaseHeld()) continue;
      return 0;
    }
    // A new link begins: what the last one still holds comes first.
    if (!m_decoder->pageWaiting && ogg_page_bos(&page) && links.Link() &&
        links.Link()->ReleaseHeld()) {
      m_decoder->pageWaiting = true;
      continue;
    }
    m_decoder->pageWaiting = false;
    if (links.Take(page) == OggLinkFollower::Event::kLinkPage) links.Link()->PageIn(page);
  }
}

ReadStatus COggReader::ReadBlock(std::int16_t* const* channels, std::uint32_t& count) {
  count = 0;
  if (m_open && !m_ended) count = Decode(channels);
  if (count > 0) return ReadStatus::kData;
  m_ended = true;
  return ReadStatus::kEnd;
}

Status COggReader::OpenSource(const std::string& path) {
  if (!Open(path)) {
    const Status::Code code =
        m_error.rfind("unsupported", 0) == 0 ? Status::Code::Unsupported : Status::Code::Damaged;
    return Status::Fail(code, m_error);
  }
  m_facts = StreamFacts();
  m_facts.rate = m_sampleRate;
  m_facts.layout = m_layout;
  m_facts.sample = {SampleType::kS16, 16};
  m_facts.lossy = true;
  m_facts.bufferChannels = m_readChannels;
  m_facts.length = m_totalSamples;
  m_facts.blockSamples = m_blockSamples;
  m_facts.holdsNoAudio = m_holdsNoAudio;
  return Status::Ok();
}

SourceTag COggReader::ReadTag() {
  SourceTag tag;
  tag.whole = TagSetFromComments(m_comments);
  tag.seven.emplace();
  GetTags(*tag.seven);
  return tag;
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
