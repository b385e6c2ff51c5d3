/*
 * Keeps a tag's fields in the order they first arrived, with keys stored in upper case and looked
 * up without regard to ASCII case, so "Title" and "TITLE" share one field. Adding, removing and
 * replacing values each adjust m_textBytes in the same step, because Add measures the room left
 * from that total alone. The picture is held apart from the fields and does not count towards the
 * total.
 */
#include "tags/tag_set.h"

#include <algorithm>

#include "platform/text.h"

namespace tarnwick {
namespace {

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

bool IsCommentName(std::string_view key) {
  if (key.empty()) return false;
  return std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7D && c != '='; });
}

const TagSet::Field* TagSet::Find(std::string_view key) const {
  for (const Field& f : m_fields) {
    if (EqualsIgnoreAsciiCase(f.key, key)) return &f;
  }
  return nullptr;
}

bool TagSet::Add(std::string_view key, std::string_view value) {
  // Both caps are inclusive: with 1048570 bytes held, a value of 6 bytes still fits and one of 7
  // is refused.
  if (value.empty() || !IsCommentName(key) || value.size() > kFieldTextCap ||
      m_textBytes + value.size() > kTagTextCap || !IsValidUtf8(value))
    return false;
  m_textBytes += value.size();
  auto it = std::find_if(m_fields.begin(), m_fields.end(),
                         [&](const Field& f) { return EqualsIgnoreAsciiCase(f.key, key); });
  if (it == m_fields.end()) it = m_fields.insert(m_fields.end(), Field{UpperAscii(key), {}});
  it->values.emplace_back(value);
  return true;
}

void TagSet::Remove(std::string_view key) {
  m_fields.erase(std::remove_if(m_fields.begin(), m_fields.end(),
                                [&](const Field& f) {
                                  // remove_if calls this once for each field, so the sizes of a
                                  // match are subtracted exactly once, before its strings are
                                  // overwritten or destroyed.
                                  if (!EqualsIgnoreAsciiCase(f.key, key)) return false;
                                  for (const std::string& v : f.values) m_textBytes -= v.size();
                                  return true;
                                }),
                 m_fields.end());
}

void TagSet::Set(std::string_view key, std::string_view value) {
  const auto it = std::find_if(m_fields.begin(), m_fields.end(),
                               [&](const Field& f) { return EqualsIgnoreAsciiCase(f.key, key); });
  // Add refuses an empty value, so for one only the removal takes effect.
  if (it == m_fields.end() || value.empty()) {
    Remove(key);
    Add(key, value);
    return;
  }
  // The field is reused rather than removed and added again, so it keeps its place in the order.
  for (const std::string& v : it->values) m_textBytes -= v.size();
  it->values.clear();
  if (value.size() <= kFieldTextCap && IsValidUtf8(value)) {
    it->values.emplace_back(value);
    m_textBytes += value.size();
  } else {
    // A field left without values would make FurtherTextComments wrap at size() - 1.
    m_fields.erase(it);
  }
}

std::string TagSet::First(std::string_view key) const {
  const Field* f = Find(key);
  return f && !f->values.empty() ? f->values.front() : std::string();
}

bool TagSet::WantsPicture(std::uint32_t type) const {
  return !m_picture || (type == kFrontCover && m_picture->type != kFrontCover);
}

void TagSet::OfferPicture(TagPicture picture) {
  if (picture.data.empty() || picture.data.size() > kPictureCap || !WantsPicture(picture.type))
    return;
  m_picture = std::move(picture);
}

}  // namespace tarnwick
