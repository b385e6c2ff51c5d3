#include "tags/tag_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "platform/text.h"

namespace tarnwick {
namespace {

void PutLe32(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

std::int32_t GetLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// Places in the image.
constexpr std::size_t kRecordText = 32;
constexpr std::size_t kTitleAt = 4, kArtistAt = 36, kAlbumAt = 68, kYearAt = 100, kGenreAt = 108,
                      kCommentAt = 112, kHasTrackAt = 144, kTrackAt = 148;

// The text of a zero-terminated area (all of it when it has no NUL).
std::string_view AreaText(const char* area, std::size_t size) {
  const void* zero = std::memchr(area, 0, size);
  return std::string_view(area, zero ? static_cast<const char*>(zero) - area : size);
}

// The four texts with their places in the record and in the long part.
template <typename Tag>
auto Texts(Tag& t) {
  struct Text {
    decltype(&t.title[0]) area;
    std::size_t recordAt;
    std::size_t longAt;
  };
  constexpr std::size_t kLong = TagFields::kSize, kArea = TagFields::kTextArea;
  return std::array<Text, 4>{{{t.title, kTitleAt, kLong},
                              {t.artist, kArtistAt, kLong + kArea},
                              {t.album, kAlbumAt, kLong + 2 * kArea},
                              {t.comment, kCommentAt, kLong + 3 * kArea}}};
}

// A text the record cannot hold whole (it holds 32 bytes, without a NUL
// when it is full).
bool Long(const char* area) { return AreaText(area, TagFields::kTextArea).size() > kRecordText; }

// The image with the long part whether or not a text needs it.
TagFields::Bytes LongImage(const TagFields& t) {
  TagFields::Bytes b(TagFields::kLongSize, 0);
  PutLe32(&b[0], t.nameAsFileName);
  for (const auto& text : Texts(t)) {
    if (Long(text.area)) {
      // The record's copy: the beginning, cut between characters.
      const std::string_view cut =
          Utf8Prefix(AreaText(text.area, TagFields::kTextArea), kRecordText - 1);
      std::memcpy(&b[text.recordAt], cut.data(), cut.size());
    } else {
      std::memcpy(&b[text.recordAt], text.area, kRecordText);
    }
    std::memcpy(&b[text.longAt], text.area, TagFields::kTextArea);
  }
  std::memcpy(&b[kYearAt], t.year, sizeof t.year);
  PutLe32(&b[kGenreAt], t.genre);
  PutLe32(&b[kHasTrackAt], t.hasTrack);
  PutLe32(&b[kTrackAt], t.track);
  return b;
}

}  // namespace

TagFields::Bytes TagFields::ToBytes() const {
  Bytes b = LongImage(*this);
  bool anyLong = false;
  for (const auto& text : Texts(*this)) anyLong = anyLong || Long(text.area);
  if (!anyLong) b.resize(kSize);
  return b;
}

TagFields TagFields::FromBytes(const Bytes& bytes, const TagFields& current) {
  Bytes b = LongImage(current);
  std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
  // A record alone holds the whole texts: no long part of `current` stays.
  if (bytes.size() >= kSize && bytes.size() < kLongSize) {
    std::fill(b.begin() + kSize, b.end(), std::uint8_t{0});
  }
  TagFields t;
  t.nameAsFileName = GetLe32(&b[0]);
  for (const auto& text : Texts(t)) {
    const char* record = reinterpret_cast<const char*>(&b[text.recordAt]);
    const char* whole = reinterpret_cast<const char*>(&b[text.longAt]);
    const std::string_view longText = Utf8Prefix(AreaText(whole, kTextArea), kTextArea - 1);
    if (longText.size() > kRecordText &&
        Utf8Prefix(longText, kRecordText - 1) == AreaText(record, kRecordText)) {
      std::memcpy(text.area, longText.data(), longText.size());
    } else {
      std::memcpy(text.area, record, kRecordText);
    }
  }
  std::memcpy(t.year, &b[kYearAt], sizeof t.year);
  t.genre = GetLe32(&b[kGenreAt]);
  t.hasTrack = GetLe32(&b[kHasTrackAt]);
  t.track = GetLe32(&b[kTrackAt]);
  return t;
}

TagFields TagFields::FromBytes(const Bytes& bytes) { return FromBytes(bytes, TagFields()); }

TagFields TagFields::Default() {
  TagFields t;
  t.nameAsFileName = 1;
  t.genre = 255;
  return t;
}

bool TagFields::operator==(const TagFields& other) const { return ToBytes() == other.ToBytes(); }

}  // namespace tarnwick
