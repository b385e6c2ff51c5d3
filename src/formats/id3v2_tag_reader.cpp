#include "formats/id3v2_tag_reader.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tags/genres.h"
#include "tags/tag_field_map.h"

namespace tarnwick {
namespace {

// Room for a picture frame's header fields (encoding, MIME type, type,
// description) beside the image itself.
constexpr std::uint32_t kPictureFrameRoom = 64 * 1024;
// A compressed frame is kept only this small, and only this many of them,
// so that their expansion (zlib reaches about 1:1000) stays bounded
// whatever they claim.
constexpr std::uint32_t kCompressedFrameCap = 1024;
constexpr int kMaxCompressedFrames = 8;
// The most frames one tag hands to the tag library.
constexpr int kMaxFrames = 4096;
// Bytes of a picture frame read to learn its picture type.
constexpr std::uint32_t kPictureHead = 512;

// The tag body as a byte stream: undoes the whole-tag unsynchronisation of
// versions 2.2 and 2.3 on the fly, and never reads past the tag.
class TagBody {
 public:
  TagBody(std::FILE* file, std::uint32_t size, bool unsync)
      : m_file(file), m_left(size), m_unsync(unsync) {}

  bool AtEnd() const { return m_left == 0; }
  std::uint32_t Left() const { return m_left; }

  // Appends `n` body bytes to `out`; false when the tag ends first.
  bool Read(std::uint32_t n, std::string* out) {
    char chunk[4096];
    while (n > 0) {
      if (m_left == 0) return false;
      const std::uint32_t want = std::min<std::uint32_t>({n, m_left, sizeof chunk});
      if (!m_unsync) {
        const std::size_t got = std::fread(chunk, 1, want, m_file);
        if (got != want) return false;
        m_left -= want;
        n -= want;
        if (out) out->append(chunk, want);
        continue;
      }
      const int c = getc_unlocked(m_file);
      if (c == EOF) return false;
      --m_left;
      const bool dropped = m_afterFF && c == 0;
      m_afterFF = c == 0xFF;
      if (dropped) continue;
      --n;
      if (out) out->push_back(static_cast<char>(c));
    }
    return true;
  }
  bool Skip(std::uint32_t n) { return Read(n, nullptr); }

 private:
  std::FILE* m_file;
  std::uint32_t m_left;
  bool m_unsync;
  bool m_afterFF = false;
};

std::uint32_t Syncsafe(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 21) | (std::uint32_t{p[1]} << 14) | (std::uint32_t{p[2]} << 7) | p[3];
}
std::uint32_t BigEndian(const std::uint8_t* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}
bool IsSyncsafe(const std::uint8_t* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

void PutSyncsafe(std::string& out, std::uint32_t v) {
  for (int s = 21; s >= 0; s -= 7) out.push_back(static_cast<char>((v >> s) & 0x7F));
}

// What the first bytes of a picture frame tell: its picture type and the
// size of its image data. When they cannot tell (other layouts, a long
// description), the type is taken as a front cover and the size as all
// that follows the bytes read.
struct PictureHead {
  std::uint32_t type = kFrontCover;
  std::uint32_t dataSize = 0;
};
PictureHead PeekPicture(const std::string& head, std::uint32_t frameSize, bool v22,
                        bool plainLayout) {
  PictureHead out;
  out.dataSize = frameSize - static_cast<std::uint32_t>(head.size());
  if (!plainLayout || head.empty()) return out;
  const int encoding = static_cast<std::uint8_t>(head[0]);
  std::size_t typeAt;
  if (v22) {
    typeAt = 4;  // encoding, three-letter image format
  } else {
    const std::size_t zero = head.find('\0', 1);  // end of the Latin-1 MIME type
    if (zero == std::string::npos) return out;
    typeAt = zero + 1;
  }
  if (typeAt >= head.size()) return out;
  out.type = static_cast<std::uint8_t>(head[typeAt]);
  // The description ends with one zero byte, or two on a 16-bit boundary.
  const bool wide = encoding == 1 || encoding == 2;
  for (std::size_t i = typeAt + 1; i + (wide ? 1 : 0) < head.size(); i += wide ? 2 : 1) {
    if (head[i] == 0 && (!wide || head[i + 1] == 0)) {
      out.dataSize = frameSize - static_cast<std::uint32_t>(i + (wide ? 2 : 1));
      break;
    }
  }
  return out;
}

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

// A TCON value: "17" or "(17)" names a genre by number.
std::string GenreText(const std::string& value) {
  std::string digits = value;
  if (digits.size() > 2 && digits.front() == '(' && digits.back() == ')')
    digits = digits.substr(1, digits.size() - 2);
  if (!digits.empty() && digits.size() <= 3 &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    const char* name = GenreName(std::stoi(digits));
    if (*name) return name;
  }
  return value;
}

void AddFrames(const TagLib::ID3v2::Tag& tag, TagSet& tags) {
  using namespace TagLib::ID3v2;
  for (const Frame* frame : tag.frameList()) {
    const TagLib::ByteVector id = frame->frameID();
    const std::string frameId(id.data(), id.size());
    if (const auto* pic = dynamic_cast<const AttachedPictureFrame*>(frame)) {
      TagPicture p;
      p.type = static_cast<std::uint32_t>(pic->type());
      p.mime = Utf8(pic->mimeType());
      p.description = Utf8(pic->description());
      const TagLib::ByteVector data = pic->picture();
      if (data.size() <= kPictureCap) p.data.assign(data.data(), data.size());
      tags.OfferPicture(std::move(p));
    } else if (const auto* comm = dynamic_cast<const CommentsFrame*>(frame)) {
      // A described comment is a field of its own or none.
      if (comm->description().isEmpty()) tags.Add("COMMENT", Utf8(comm->text()));
      else if (const char* name = VorbisNameOfCommentDescription(Utf8(comm->description())))
        tags.Add(name, Utf8(comm->text()));
    } else if (const auto* lyrics = dynamic_cast<const UnsynchronizedLyricsFrame*>(frame)) {
      tags.Add("LYRICS", Utf8(lyrics->text()));
    } else if (const auto* user = dynamic_cast<const UserTextIdentificationFrame*>(frame)) {
      const TagLib::StringList fields = user->fieldList();
      const std::string key = Utf8(user->description());
      for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it == fields.begin()) continue;  // the description itself
        AddSplittingTotals(tags, key, Utf8(*it));
      }
    } else if (const auto* text = dynamic_cast<const TextIdentificationFrame*>(frame)) {
      const char* name = VorbisNameOfId3v2(frameId);
      if (!name) continue;
      for (const TagLib::String& value : text->fieldList()) {
        const std::string v = Utf8(value);
        AddSplittingTotals(tags, name, frameId == "TCON" ? GenreText(v) : v);
      }
    }
  }
}

}  // namespace

std::optional<TagSet> ReadId3v2Tag(std::FILE* file, std::uint64_t offset, std::uint64_t limit) {
  std::uint8_t header[10];
  if (limit < sizeof header || fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fread(header, 1, sizeof header, file) != sizeof header)
    return std::nullopt;
  const int major = header[3];
  if (std::memcmp(header, "ID3", 3) != 0 || major < 2 || major > 4 || header[4] == 0xFF ||
      !IsSyncsafe(header + 6))
    return std::nullopt;
  const std::uint8_t flags = header[5];
  const std::uint32_t size = Syncsafe(header + 6);
  if (size > limit - sizeof header) return std::nullopt;
  const bool v22 = major == 2;
  if (v22 && (flags & 0x40)) return TagSet();  // a compressed 2.2 tag: nothing usable

  TagBody body(file, size, major < 4 && (flags & 0x80));
  if (!v22 && (flags & 0x40)) {  // extended header
    std::string ext;
    if (!body.Read(4, &ext)) return TagSet();
    const auto* p = reinterpret_cast<const std::uint8_t*>(ext.data());
    const std::uint32_t extSize = major == 3 ? BigEndian(p, 4) : Syncsafe(p);
    const std::uint32_t rest = major == 3 ? extSize : (extSize >= 4 ? extSize - 4 : 0);
    if (!body.Skip(rest)) return TagSet();
  }

  // The frames kept, each with its header, and the one picture frame kept.
  std::string kept, picture;
  TagSet choice;  // tracks which picture the kept frame is
  const int headerSize = v22 ? 6 : 10;
  int frames = 0, compressedFrames = 0;
  while (body.Left() >= static_cast<std::uint32_t>(headerSize) && frames < kMaxFrames) {
    std::string frameHeader;
    if (!body.Read(static_cast<std::uint32_t>(headerSize), &frameHeader)) break;
    const auto* h = reinterpret_cast<const std::uint8_t*>(frameHeader.data());
    const int idSize = v22 ? 3 : 4;
    if (!std::all_of(h, h + idSize, [](std::uint8_t c) {
          return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }))
      break;  // padding, or the frames are damaged from here on
    std::uint32_t frameSize;
    if (v22) frameSize = BigEndian(h + 3, 3);
    else if (major == 3 || !IsSyncsafe(h + 4)) frameSize = BigEndian(h + 4, 4);
    else frameSize = Syncsafe(h + 4);
    if (frameSize > body.Left()) break;
    const std::string id(frameHeader, 0, static_cast<std::size_t>(idSize));
    const bool compressed = !v22 && (major == 3 ? (h[9] & 0x80) : (h[9] & 0x08));
    const bool plainLayout = v22 || (major == 3 ? (h[9] & 0xE0) == 0 : (h[9] & 0x4F) == 0);
    const bool isPicture = id == "APIC" || id == "PIC";

    bool keep;
    if (compressed)
      keep = frameSize <= kCompressedFrameCap && compressedFrames < kMaxCompressedFrames;
    else if (isPicture) keep = frameSize <= kPictureCap + kPictureFrameRoom;  // refined below
    else keep = frameSize <= kFieldTextCap + 16 && kept.size() + frameSize <= kTagTextCap;
    if (!keep) {
      if (!body.Skip(frameSize)) break;
      continue;
    }
    if (isPicture && !compressed) {
      std::string frame = frameHeader;
      const std::uint32_t head = std::min(frameSize, kPictureHead);
      if (!body.Read(head, &frame)) break;
      const PictureHead peek = PeekPicture(frame.substr(static_cast<std::size_t>(headerSize)),
                                           frameSize, v22, plainLayout);
      const std::uint32_t type = peek.type;
      if (peek.dataSize > kPictureCap || !choice.WantsPicture(type)) {
        if (!body.Skip(frameSize - head)) break;
        continue;
      }
      if (!body.Read(frameSize - head, &frame)) break;
      TagPicture marker;
      marker.type = type;
      marker.data = "x";
      choice.OfferPicture(marker);
      picture.swap(frame);
      continue;
    }
    std::string frame = frameHeader;
    if (!body.Read(frameSize, &frame)) break;
    kept += frame;
    ++frames;
    if (compressed) ++compressedFrames;
  }

  // One tag of the kept frames, without the whole-tag flags undone above.
  const std::uint32_t keptSize = static_cast<std::uint32_t>(kept.size() + picture.size());
  TagLib::ByteVector compact;
  compact.resize(10 + keptSize);
  std::string head = "ID3";
  head.push_back(static_cast<char>(major));
  head.push_back(0);
  head.push_back(0);
  PutSyncsafe(head, keptSize);
  char* out = compact.data();
  std::memcpy(out, head.data(), 10);
  std::memcpy(out + 10, kept.data(), kept.size());
  std::memcpy(out + 10 + kept.size(), picture.data(), picture.size());
  std::string().swap(kept);
  std::string().swap(picture);

  TagSet tags;
  TagLib::ByteVectorStream stream(compact);
  compact.clear();
  TagLib::MPEG::File parsed(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (const TagLib::ID3v2::Tag* tag = parsed.ID3v2Tag(false)) AddFrames(*tag, tags);
  return tags;
}

std::optional<TagSet> ReadId3v2Tag(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return std::nullopt;
  std::uint64_t length = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (end > 0) length = static_cast<std::uint64_t>(end);
  }
  std::optional<TagSet> tags = ReadId3v2Tag(file, 0, length);
  std::fclose(file);
  return tags;
}

}  // namespace tarnwick
