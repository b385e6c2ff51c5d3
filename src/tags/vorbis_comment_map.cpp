/*
 * Turns "KEY=value" comments into a TagSet and a TagSet back into comments. On the way in, a
 * picture comment passes through DecodeBase64 and ParsePictureBlock before it is offered to the
 * set, and one that fails either step is skipped while the other comments are still read. On the
 * way out, SevenTexts and FurtherTextComments split the text values between them, so together they
 * give each value once. FurtherComments then adds the picture through BuildPictureBlock and
 * EncodeBase64.
 */
#include "tags/vorbis_comment_map.h"

#include <cstdint>

#include "platform/text.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

void Put32Be(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 24));
  out.push_back(static_cast<char>(v >> 16));
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// Reads big-endian fields from a block, refusing to pass its end.
class BlockCursor {
 public:
  explicit BlockCursor(std::string_view block) : m_block(block) {}
  bool U32(std::uint32_t& v) {
    // m_pos stays within the block, so this subtraction cannot wrap; a failed read leaves the
    // position where it was.
    if (m_block.size() - m_pos < 4) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(m_block.data() + m_pos);
    v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    m_pos += 4;
    return true;
  }
  bool Bytes(std::uint32_t n, std::string& out) {
    // n comes from the block itself, so it is compared with the bytes left before anything is
    // copied; m_pos + n is not formed until it is known to fit.
    if (m_block.size() - m_pos < n) return false;
    out.assign(m_block.substr(m_pos, n));
    m_pos += n;
    return true;
  }

 private:
  std::string_view m_block;
  std::size_t m_pos = 0;
};

const char* const kSevenKeys[7] = {"TITLE", "ARTIST", "ALBUM", "DATE",
                                   "GENRE", "COMMENT", "TRACKNUMBER"};

int SevenIndex(std::string_view key) {
  for (int i = 0; i < 7; ++i) {
    if (EqualsIgnoreAsciiCase(kSevenKeys[i], key)) return i;
  }
  return -1;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{at(i)} << 16) | (std::uint32_t{at(i + 1)} << 8) | at(i + 2);
    // Takes the 24 bits six at a time from the top, so "Man" becomes "TWFu".
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // One byte left over gives two characters and "==", two give three characters and "=": "M"
  // becomes "TQ==".
  if (i < bytes.size()) {
    std::uint32_t v = std::uint32_t{at(i)} << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t{at(i + 1)} << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding counts only in the last two places of the last group; anywhere else '=' falls
      // through to a refusal.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t w = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                            (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(static_cast<char>(w >> 16));
    // Each '=' stands for one byte less: "TQ==" has pad 2 and yields just the top byte.
    if (pad < 2) out.push_back(static_cast<char>(w >> 8));
    if (pad < 1) out.push_back(static_cast<char>(w));
  }
  return out;
}

std::string BuildPictureBlock(const TagPicture& p) {
  std::string out;
  // The 32 is the eight 4-byte numbers: type, three lengths, width, height, depth and colors.
  out.reserve(32 + p.mime.size() + p.description.size() + p.data.size());
  Put32Be(out, p.type);
  Put32Be(out, static_cast<std::uint32_t>(p.mime.size()));
  out += p.mime;
  Put32Be(out, static_cast<std::uint32_t>(p.description.size()));
  out += p.description;
  Put32Be(out, p.width);
  Put32Be(out, p.height);
  Put32Be(out, p.depth);
  Put32Be(out, p.colors);
  Put32Be(out, static_cast<std::uint32_t>(p.data.size()));
  out += p.data;
  return out;
}

std::optional<TagPicture> ParsePictureBlock(std::string_view block) {
  BlockCursor c(block);
  TagPicture p;
  std::uint32_t n = 0;
  // The reads must run in the block's order, as n is reused for each length and || stops at the
  // first failure. The cap is tested before the image is copied. Bytes after the image are
  // ignored.
  if (!c.U32(p.type) || !c.U32(n) || !c.Bytes(n, p.mime) || !c.U32(n) ||
      !c.Bytes(n, p.description) || !c.U32(p.width) || !c.U32(p.height) || !c.U32(p.depth) ||
      !c.U32(p.colors) || !c.U32(n) || n > kPictureCap || !c.Bytes(n, p.data))
    return std::nullopt;
  // A description that is not UTF-8 costs only itself; the picture is kept.
  if (!IsValidUtf8(p.description)) p.description.clear();
  return p;
}

TagSet TagSetFromComments(const std::vector<std::string>& comments) {
  TagSet tags;
  for (const std::string& comment : comments) {
    // Splits at the first '=', so a value may contain more of them: "TITLE=a=b" gives "a=b". A
    // comment without one is skipped.
    const std::size_t eq = comment.find('=');
    if (eq == std::string::npos) continue;
    const std::string_view key(comment.data(), eq);
    const std::string_view value = std::string_view(comment).substr(eq + 1);
    if (EqualsIgnoreAsciiCase(key, kPictureComment)) {
      if (value.size() > kLongestPictureComment) continue;
      if (const auto block = DecodeBase64(value)) {
        if (auto picture = ParsePictureBlock(*block)) tags.OfferPicture(std::move(*picture));
      }
      continue;
    }
    tags.Add(key, value);
  }
  return tags;
}

TagTexts SevenTexts(const TagSet& tags) {
  TagTexts texts;
  std::string* const outputs[7] = {&texts.title, &texts.artist,  &texts.album, &texts.date,
                                   &texts.genre, &texts.comment, &texts.track};
  for (int i = 0; i < 7; ++i) {
    const TagSet::Field* f = tags.Find(kSevenKeys[i]);
    if (f && !f->values.empty()) *outputs[i] = f->values.back();
  }
  return texts;
}

std::vector<VorbisComment> FurtherTextComments(const TagSet& tags) {
  std::vector<VorbisComment> out;
  for (const TagSet::Field& f : tags.Fields()) {
    const bool seven = SevenIndex(f.key) >= 0;
    // Leaves out the last value, which SevenTexts takes: for ARTIST with values A and B,
    // SevenTexts gives B and this gives A. TagSet keeps no field without values, so the
    // subtraction does not wrap.
    const std::size_t n = seven ? f.values.size() - 1 : f.values.size();
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(f.key, f.values[i]);
  }
  return out;
}

std::vector<VorbisComment> FurtherComments(const TagSet& tags) {
  std::vector<VorbisComment> out = FurtherTextComments(tags);
  if (const auto& picture = tags.Picture())
    out.emplace_back(kPictureComment, EncodeBase64(BuildPictureBlock(*picture)));
  return out;
}

}  // namespace tarnwick
