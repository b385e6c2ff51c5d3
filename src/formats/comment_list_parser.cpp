/*
 * Walks through a comment header as a chain of stages, each waiting for a stated number of bytes,
 * so the input may be split at any point. Feed counts the bytes down and stores those a stage
 * needs; StageDone then reads the result and sets up the next stage. Numbers gather in one buffer,
 * field text in another, and a wrong magic stops the parsing for good.
 */
#include "formats/comment_list_parser.h"

#include <algorithm>

#include "tags/tag_set.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

// Needs four bytes, which the length and count stages ensure by waiting for 4; 2C 01 00 00 reads
// as 300.
std::uint32_t Le32(const std::string& bytes) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[3])) << 24;
}

}  // namespace

CommentListParser::CommentListParser(std::string_view magic, bool keep)
    : m_magic(magic), m_keep(keep), m_need(magic.size()) {}

std::size_t CommentListParser::MaxKeptCommentBytes() {
  return kLongestUsefulComment + 2 * kTagTextCap;
}

// Runs only once m_need is 0, so m_number holds the stage's bytes whole.
void CommentListParser::StageDone() {
  switch (m_stage) {
    case Stage::kMagic:
      if (m_number != m_magic) m_broken = true;
      m_stage = Stage::kVendorLength;
      m_need = 4;
      break;
    case Stage::kVendorLength:
      m_stage = Stage::kVendor;
      // However large the stated length, it is only counted down; no vendor byte is stored.
      m_need = Le32(m_number);
      break;
    case Stage::kVendor:
      m_stage = Stage::kCount;
      m_need = 4;
      break;
    case Stage::kCount:
      m_fieldsLeft = Le32(m_number);
      m_stage = m_fieldsLeft > 0 ? Stage::kFieldLength : Stage::kRest;
      m_need = m_fieldsLeft > 0 ? 4 : 0;
      break;
    case Stage::kFieldLength: {
      const std::uint32_t length = Le32(m_number);
      // Decided before anything is reserved, so a huge stated length takes no memory. A refused
      // field is still counted through, which keeps the next length in step.
      m_keepField = m_keep && length > 0 && length <= kLongestUsefulComment &&
                    m_comments.size() < kMaxCommentCount &&
                    m_keptBytes + length <= MaxKeptCommentBytes();
      m_field.clear();
      if (m_keepField) m_field.reserve(length);
      m_stage = Stage::kField;
      m_need = length;
      break;
    }
    case Stage::kField:
      if (m_keepField) {
        m_keptBytes += m_field.size();
        m_comments.push_back(std::move(m_field));
        m_field = std::string();
      }
      --m_fieldsLeft;
      m_stage = m_fieldsLeft > 0 ? Stage::kFieldLength : Stage::kRest;
      m_need = m_fieldsLeft > 0 ? 4 : 0;
      break;
    case Stage::kRest:
      break;
  }
  // The next length or count is appended to this buffer, so old bytes left here would be read in
  // its place.
  m_number.clear();
}

void CommentListParser::Feed(const unsigned char* data, std::size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  for (;;) {
    // Stages that want no bytes (an empty vendor or field) end at once.
    while (m_need == 0 && m_stage != Stage::kRest && !m_broken) StageDone();
    if (size == 0 || m_broken || m_stage == Stage::kRest) return;
    // Never beyond the current stage, so what remains of the data goes to the next one on the next
    // turn.
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(m_need, size));
    switch (m_stage) {
      case Stage::kMagic:
      case Stage::kVendorLength:
      case Stage::kCount:
      case Stage::kFieldLength:
        m_number.append(bytes, take);
        break;
      case Stage::kField:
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
