#include "formats/opus_page_filter.h"

#include <algorithm>
#include <cstring>

#include "formats/opus_stream_header.h"

namespace tarnwick {
namespace {

// The first page of a file must begin within this many bytes; anything else
// is not an Ogg file, and is not read to its end to find out.
constexpr std::int64_t kFirstPageReach = 64 * 1024;

constexpr char kTagsMagic[] = "OpusTags";
constexpr std::size_t kTagsMagicSize = 8;
// The comment header the decoder is given: the magic, an empty vendor and
// no comments.
constexpr unsigned char kEmptyTags[] = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's',
                                        0,   0,   0,   0,   0,   0,   0,   0};

constexpr int kPageNumberOffset = 18;

int Segments(const ogg_page& page) { return page.header[26]; }
int Lacing(const ogg_page& page, int i) { return page.header[27 + i]; }

// Whether the page holds exactly one packet, begun and ended on it.
bool HoldsOnePacket(const ogg_page& page) {
  const int segments = Segments(page);
  if (segments == 0 || ogg_page_continued(&page)) return false;
  for (int i = 0; i + 1 < segments; ++i)
    if (Lacing(page, i) != 255) return false;
  return Lacing(page, segments - 1) < 255;
}

}  // namespace

OpusPageFilter::OpusPageFilter(bool keepComments) : m_keepComments(keepComments) {}

OpusPageFilter::~OpusPageFilter() = default;

bool OpusPageFilter::Open(const std::string& path, int& error) {
  return m_pages.Open(path, error);
}

bool OpusPageFilter::Fail(Status failure) {
  if (m_failure) m_failure = std::move(failure);
  return false;
}

Status OpusPageFilter::ReadFirstHeaders() {
  while (m_links == 0 || (m_links == 1 && m_stage != Stage::kAudio)) {
    if (!TakeNextPage()) {
      if (!m_failure) return m_failure;
      if (m_pages.ReadError() != 0) {
        return Status::Fail(Status::Code::CannotOpen,
                            std::string("cannot read the file: ") +
                                std::strerror(m_pages.ReadError()));
      }
      return m_links == 0 ? Status::Fail(Status::Code::Unsupported, "not an Ogg Opus stream")
                          : Status::Fail(Status::Code::Damaged, kDamagedOpusHeader);
    }
  }
  return Status::Ok();
}

int OpusPageFilter::Read(unsigned char* out, int size) {
  while (m_outAt == m_out.size()) {
    m_out.clear();
    m_outAt = 0;
    if (!TakeNextPage()) return m_failure ? 0 : -1;
  }
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), m_out.size() - m_outAt);
  std::memcpy(out, m_out.data() + m_outAt, n);
  m_outAt += n;
  return static_cast<int>(n);
}

bool OpusPageFilter::TakeNextPage() {
  if (m_ended || !m_failure) return false;
  ogg_page page;
  if (!m_pages.Next(page, m_links == 0 ? kFirstPageReach : -1)) {
    m_ended = true;
    if (m_pages.ReadError() != 0)
      Fail(Status::Fail(Status::Code::CannotOpen, "cannot read the file"));
    return false;
  }
  const bool firstHeaders = m_links == 0 || (m_links == 1 && m_stage == Stage::kTags);
  bool taken = true;
  switch (m_stage) {
    case Stage::kLinkStart:
      if (ogg_page_bos(&page)) {
        taken = TakeLinkStart(page);
      } else if (m_links == 0) {
        return Fail(Status::Fail(Status::Code::Unsupported, "not an Ogg Opus stream"));
      }
      break;
    case Stage::kTags:
      taken = TakeTagsPage(page);
      break;
    case Stage::kAudio:
      if (ogg_page_bos(&page))
        taken = TakeLinkStart(page);
      else
        TakeAudioPage(page);
      break;
  }
  if (taken && firstHeaders && m_links == 1 && ogg_page_serialno(&page) == m_serial)
    m_firstHeaderBytes += page.header_len + page.body_len;
  return taken;
}

bool OpusPageFilter::TakeLinkStart(const ogg_page& page) {
  OpusHead head{};
  Status checked = CheckOpusHead(page.body, static_cast<std::size_t>(page.body_len), head);
  // The identification header stands alone on its page.
  if (checked && !HoldsOnePacket(page))
    checked = Status::Fail(Status::Code::Damaged, kDamagedOpusHeader);
  if (!checked) return Fail(std::move(checked));
  if (m_links == 0) m_firstHead = head;
  ++m_links;
  m_stage = Stage::kTags;
  m_serial = ogg_page_serialno(&page);
  m_nextPage = ogg_page_pageno(&page) + 1;
  m_tagsPage = m_nextPage;
  m_inPacket = false;
  m_shift = 0;
  m_tags = std::make_unique<CommentListParser>(std::string_view(kTagsMagic, kTagsMagicSize),
                                               m_keepComments && m_links == 1);
  Emit(page, ogg_page_pageno(&page));
  return true;
}

bool OpusPageFilter::TakeTagsPage(const ogg_page& page) {
  // A stream begun beside this one: Opus multiplexed with another stream.
  if (ogg_page_bos(&page)) {
    return Fail(Status::Fail(Status::Code::Unsupported,
                             "an Opus stream multiplexed with another stream"));
  }
  if (ogg_page_serialno(&page) != m_serial) return true;
  const auto damaged = [this] {
    return Fail(Status::Fail(Status::Code::Damaged, kDamagedOpusHeader));
  };
  // A gap or a page out of the packet's sequence leaves the header unknown.
  if (ogg_page_pageno(&page) != m_nextPage || (ogg_page_continued(&page) != 0) != m_inPacket)
    return damaged();
  ++m_nextPage;
  const int segments = Segments(page);
  std::size_t at = 0;
  for (int i = 0; i < segments; ++i) {
    const std::size_t length = static_cast<std::size_t>(Lacing(page, i));
    if (at + length > static_cast<std::size_t>(page.body_len)) return damaged();
    m_tags->Feed(page.body + at, length);
    if (m_tags->Broken()) return damaged();
    at += length;
    m_inPacket = length == 255;
    if (m_inPacket) continue;
    // The comment header ends its page and holds every comment it counts,
    // as libopusfile demands of it.
    if (i + 1 < segments || !m_tags->Complete()) return damaged();
    if (m_links == 1) m_firstComments = std::move(m_tags->Comments());
    m_tags.reset();
    // The decoder's comment header on a page of its own, numbered as the
    // first of the pages it stands for.
    ogg_stream_state stream;
    ogg_stream_init(&stream, m_serial);
    stream.pageno = m_tagsPage;
    stream.b_o_s = 1;  // the stream began on the identification page
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(kEmptyTags);
    packet.bytes = sizeof kEmptyTags;
    packet.packetno = 1;
    ogg_stream_packetin(&stream, &packet);
    ogg_page tags;
    if (ogg_stream_flush(&stream, &tags) != 0) Emit(tags, m_tagsPage);
    ogg_stream_clear(&stream);
    m_shift = ogg_page_pageno(&page) - m_tagsPage;
    m_stage = Stage::kAudio;
    return true;
  }
  return true;
}

void OpusPageFilter::TakeAudioPage(const ogg_page& page) {
  if (ogg_page_serialno(&page) != m_serial) return;
  Emit(page, ogg_page_pageno(&page) - m_shift);
  if (ogg_page_eos(&page)) m_stage = Stage::kLinkStart;
}

void OpusPageFilter::Emit(const ogg_page& page, long pageNumber) {
  const std::size_t at = m_out.size();
  m_out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
  m_out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  if (pageNumber == ogg_page_pageno(&page)) return;
  unsigned char* header = reinterpret_cast<unsigned char*>(&m_out[at]);
  for (int k = 0; k < 4; ++k)
    header[kPageNumberOffset + k] = static_cast<unsigned char>(static_cast<unsigned long>(pageNumber) >> (8 * k));
  ogg_page renumbered{};
  renumbered.header = header;
  renumbered.header_len = page.header_len;
  renumbered.body = header + page.header_len;
  renumbered.body_len = page.body_len;
  ogg_page_checksum_set(&renumbered);
}

}  // namespace tarnwick
