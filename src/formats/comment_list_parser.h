// Reads a comment list in the Vorbis comment layout (magic, vendor length,
// vendor, count, then per field its length and bytes) as its bytes arrive,
// without ever holding the packet whole: a field longer than
// kLongestUsefulComment (a picture over the carried cap), fields past the
// count or byte limits, and the vendor string are passed over unread. Vorbis
// and Opus comment headers share it; what follows the last field (Vorbis'
// framing bit, Opus' padding) is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class CommentListParser {
 public:
  // `magic` opens the packet; with `keep` false every field is passed over.
  CommentListParser(std::string_view magic, bool keep);

  // The packet's next bytes.
  void Feed(const unsigned char* data, std::size_t size);

  // The packet does not begin with the magic.
  bool Broken() const { return m_broken; }
  // The magic has been read whole (a packet cut after it keeps what arrived).
  bool MagicRead() const { return m_stage != Stage::kMagic; }
  // Every field the count announced has been read.
  bool Complete() const { return m_stage == Stage::kRest && !m_broken; }
  // The fields kept ("KEY=value", raw bytes), in stream order.
  std::vector<std::string>& Comments() { return m_comments; }

  // Limits that keep a hostile file from taking memory: fields kept and
  // their bytes in all (one picture within the cap plus ample text).
  static constexpr std::size_t kMaxCommentCount = 65536;
  static std::size_t MaxKeptCommentBytes();

 private:
  enum class Stage { kMagic, kVendorLength, kVendor, kCount, kFieldLength, kField, kRest };

  void StageDone();

  const std::string m_magic;
  const bool m_keep;
  Stage m_stage = Stage::kMagic;
  std::uint64_t m_need;   // bytes still wanted by the stage
  std::string m_number;   // bytes of the magic, a length or the count so far
  std::uint32_t m_fieldsLeft = 0;
  bool m_keepField = false;
  std::string m_field;
  std::size_t m_keptBytes = 0;
  bool m_broken = false;
  std::vector<std::string> m_comments;
};

}  // namespace tarnwick
