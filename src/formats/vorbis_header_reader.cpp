#include "formats/vorbis_header_reader.h"

#include <algorithm>

#include "tags/tag_set.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

constexpr std::size_t kMaxIdentification = 1024;  // the real one has 30 bytes
constexpr char kIdentificationMagic[] = "\x01vorbis";
constexpr char kCommentMagic[] = "\x03vorbis";
constexpr std::size_t kMagicSize = 7;

std::uint32_t Le32(const std::string& bytes) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

}  // namespace

std::size_t VorbisHeaderReader::MaxKeptCommentBytes() {
  return kLongestUsefulComment + 2 * kTagTextCap;
}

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
      ++begun;
    }
    if (!Append(page.body + at, length)) return m_packet == 0 ? Step::kNotVorbis : Step::kDamaged;
    at += length;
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
      CommentBytes(data, size);
      return !m_commentsBroken;
    default:
      if (m_setup.size() + size > kMaxSetup) return false;
      m_setup.append(bytes, size);
      return true;
  }
}

bool VorbisHeaderReader::EndPacket() {
  if (m_packet == 0 && m_identification.compare(0, kMagicSize, kIdentificationMagic) != 0)
    return false;
  // A comment packet cut short keeps the fields that arrived whole.
  if (m_packet == 1 && m_stage == CommentStage::kMagic) return false;
  if (m_packet == 2 && m_setup.empty()) return false;
  ++m_packet;
  return true;
}

void VorbisHeaderReader::CommentStageDone() {
  switch (m_stage) {
    case CommentStage::kMagic:
      if (m_number != std::string(kCommentMagic, kMagicSize)) m_commentsBroken = true;
      m_stage = CommentStage::kVendorLength;
      m_need = 4;
      break;
    case CommentStage::kVendorLength:
      m_stage = CommentStage::kVendor;
      m_need = Le32(m_number);
      break;
    case CommentStage::kVendor:
      m_stage = CommentStage::kCount;
      m_need = 4;
      break;
    case CommentStage::kCount:
      m_fieldsLeft = Le32(m_number);
      m_stage = m_fieldsLeft > 0 ? CommentStage::kFieldLength : CommentStage::kRest;
      m_need = m_fieldsLeft > 0 ? 4 : 0;
      break;
    case CommentStage::kFieldLength: {
      const std::uint32_t length = Le32(m_number);
      m_keepField = m_keepComments && length > 0 && length <= kLongestUsefulComment &&
                    m_comments.size() < kMaxCommentCount &&
                    m_keptBytes + length <= MaxKeptCommentBytes();
      m_field.clear();
      if (m_keepField) m_field.reserve(length);
      m_stage = CommentStage::kField;
      m_need = length;
      break;
    }
    case CommentStage::kField:
      if (m_keepField) {
        m_keptBytes += m_field.size();
        m_comments.push_back(std::move(m_field));
        m_field = std::string();
      }
      --m_fieldsLeft;
      m_stage = m_fieldsLeft > 0 ? CommentStage::kFieldLength : CommentStage::kRest;
      m_need = m_fieldsLeft > 0 ? 4 : 0;
      break;
    case CommentStage::kRest:
      break;
  }
  m_number.clear();
}

void VorbisHeaderReader::CommentBytes(const unsigned char* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (;;) {
    // Stages that want no bytes (an empty vendor or field) end at once.
    while (m_need == 0 && m_stage != CommentStage::kRest && !m_commentsBroken) CommentStageDone();
    if (size == 0 || m_commentsBroken || m_stage == CommentStage::kRest) return;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_need, size));
    switch (m_stage) {
      case CommentStage::kMagic:
      case CommentStage::kVendorLength:
      case CommentStage::kCount:
      case CommentStage::kFieldLength:
        m_number.append(bytes, take);
        break;
      case CommentStage::kField:
        if (m_keepField) m_field.append(bytes, take);
        break;
      default:  // the vendor string is passed over
        break;
    }
    bytes += take;
    size -= take;
    m_need -= take;
  }
}

}  // namespace tarnwick
