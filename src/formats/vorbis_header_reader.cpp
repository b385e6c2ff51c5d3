/*
 * Assembles the header packets by walking each page's segment table. Feed checks that the page is
 * the next in sequence, Append routes each segment to the current packet's store, and EndPacket
 * checks the finished packet and advances m_packet. That number and m_inPacket last between calls,
 * so a header may span pages. Pages go in one by one for as long as Feed returns kMore.
 */
#include "formats/vorbis_header_reader.h"

#include <algorithm>

namespace tarnwick {
namespace {

constexpr std::size_t kMaxIdentification = 1024;  // the real one has 30 bytes
constexpr char kIdentificationMagic[] = "\x01vorbis";
constexpr char kCommentMagic[] = "\x03vorbis";
constexpr std::size_t kMagicSize = 7;

}  // namespace

VorbisHeaderReader::VorbisHeaderReader(bool keepComments)
    : m_comments(std::string_view(kCommentMagic, kMagicSize), keepComments) {}

VorbisHeaderReader::Step VorbisHeaderReader::Feed(const ogg_page& page) {
  if (!m_started) {
    if (!ogg_page_bos(&page)) return Step::kNotVorbis;
    m_started = true;
    m_serial = ogg_page_serialno(&page);
    m_nextPage = ogg_page_pageno(&page);
  }
  if (m_packet == 3) return Step::kDone;
  // A gap or a page out of its packet's sequence leaves a header unknown.
  if (ogg_page_serialno(&page) != m_serial || ogg_page_pageno(&page) != m_nextPage ||
      (ogg_page_continued(&page) != 0) != m_inPacket)
    return Step::kDamaged;
  ++m_nextPage;

  const int segments = page.header[26];
  std::size_t at = 0;
  int begun = 0;
  for (int i = 0; i < segments; ++i) {
    if (m_packet == 3) {
      m_audioOnLastPage = true;
      break;
    }
    const std::size_t length = page.header[27 + i];
    if (at + length > static_cast<std::size_t>(page.body_len)) return Step::kDamaged;
    if (!m_inPacket) {
      m_inPacket = true;
      // A packet continued from the page before is not counted, as it began there.
      ++begun;
    }
    if (!Append(page.body + at, length)) return m_packet == 0 ? Step::kNotVorbis : Step::kDamaged;
    at += length;
    // A segment of 255 bytes means the packet goes on, a shorter one ends it: 300 bytes are laced
    // as 255, 45, and 510 as 255, 255, 0.
    if (length < 255) {
      m_inPacket = false;
      if (!EndPacket()) return m_packet == 0 ? Step::kNotVorbis : Step::kDamaged;
    }
  }
  if (m_packet < 3) return Step::kMore;
  m_begunOnLastPage = begun;
  return Step::kDone;
}

bool VorbisHeaderReader::Append(const unsigned char* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  switch (m_packet) {
    case 0:
      if (m_identification.size() + size > kMaxIdentification) return false;
      m_identification.append(bytes, size);
      return true;
    case 1:
      m_comments.Feed(data, size);
      return !m_comments.Broken();
    default:
      if (m_setup.size() + size > kMaxSetup) return false;
      m_setup.append(bytes, size);
      return true;
  }
}

bool VorbisHeaderReader::EndPacket() {
  // A packet shorter than the magic compares unequal too. Failing before m_packet advances lets
  // Feed still see 0 and answer kNotVorbis instead of kDamaged.
  if (m_packet == 0 && m_identification.compare(0, kMagicSize, kIdentificationMagic) != 0)
    return false;
  // A comment packet cut short keeps the fields that arrived whole.
  if (m_packet == 1 && !m_comments.MagicRead()) return false;
  if (m_packet == 2 && m_setup.empty()) return false;
  ++m_packet;
  return true;
}

}  // namespace tarnwick
