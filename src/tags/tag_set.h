// One tag of any form, carried between formats: each field a Vorbis comment
// name (upper case) with its values in order, plus at most one picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// The largest picture a tag carries, in bytes of image data. A larger one is
// dropped, without being loaded, and the rest of the tag is kept.
inline constexpr std::size_t kPictureCap = 16u << 20;
// The largest text of one field; a longer one is dropped.
inline constexpr std::size_t kFieldTextCap = 256u << 10;
// The most bytes of field texts one tag carries; further fields are dropped.
inline constexpr std::size_t kTagTextCap = 1u << 20;

// ID3v2 / FLAC picture type of a front cover.
inline constexpr std::uint32_t kFrontCover = 3;

struct TagPicture {
  std::uint32_t type = kFrontCover;
  std::string mime;         // "image/jpeg"
  std::string description;  // UTF-8
  std::uint32_t width = 0, height = 0, depth = 0, colors = 0;
  std::string data;         // the image file's bytes
};

class TagSet {
 public:
  struct Field {
    std::string key;  // upper-case Vorbis comment name
    std::vector<std::string> values;
  };

  // Appends `value` (valid UTF-8) to the field `key` (made upper case),
  // creating the field at the end. Empty values, keys that are not valid
  // Vorbis comment names, texts over kFieldTextCap and texts past
  // kTagTextCap in all are left out. False when the value was left out.
  bool Add(std::string_view key, std::string_view value);
  // Replaces the values of `key` with `value` (or removes the field when
  // `value` is empty).
  void Set(std::string_view key, std::string_view value);
  void Remove(std::string_view key);

  // The first value of `key`, or "" when there is none.
  std::string First(std::string_view key) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  const Field* Find(std::string_view key) const;
  const std::vector<Field>& Fields() const { return m_fields; }

  // Offers a picture: the set keeps the first one, unless a later one is a
  // front cover and the kept one is not. Pictures over kPictureCap and
  // empty ones are refused.
  void OfferPicture(TagPicture picture);
  // True when a picture of `type` would replace (or be) the kept one.
  bool WantsPicture(std::uint32_t type) const;
  const std::optional<TagPicture>& Picture() const { return m_picture; }

  bool Empty() const { return m_fields.empty() && !m_picture; }

 private:
  std::vector<Field> m_fields;
  std::optional<TagPicture> m_picture;
  std::size_t m_textBytes = 0;
};

// True for a valid Vorbis comment name: one or more ASCII characters from
// 0x20 to 0x7D other than '='.
bool IsCommentName(std::string_view key);

}  // namespace tarnwick
