#include "tags/tag_fields.h"

#include <cstring>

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

}  // namespace

TagFields::Bytes TagFields::ToBytes() const {
  Bytes b{};
  PutLe32(&b[0], nameAsFileName);
  std::memcpy(&b[4], title, sizeof title);
  std::memcpy(&b[36], artist, sizeof artist);
  std::memcpy(&b[68], album, sizeof album);
  std::memcpy(&b[100], year, sizeof year);
  PutLe32(&b[108], genre);
  std::memcpy(&b[112], comment, sizeof comment);
  PutLe32(&b[144], hasTrack);
  PutLe32(&b[148], track);
  return b;
}

TagFields TagFields::FromBytes(const Bytes& b) {
  TagFields t;
  t.nameAsFileName = GetLe32(&b[0]);
  std::memcpy(t.title, &b[4], sizeof t.title);
  std::memcpy(t.artist, &b[36], sizeof t.artist);
  std::memcpy(t.album, &b[68], sizeof t.album);
  std::memcpy(t.year, &b[100], sizeof t.year);
  t.genre = GetLe32(&b[108]);
  std::memcpy(t.comment, &b[112], sizeof t.comment);
  t.hasTrack = GetLe32(&b[144]);
  t.track = GetLe32(&b[148]);
  return t;
}

TagFields TagFields::Default() {
  TagFields t;
  t.nameAsFileName = 1;
  t.genre = 255;
  return t;
}

bool TagFields::operator==(const TagFields& other) const { return ToBytes() == other.ToBytes(); }

}  // namespace tarnwick
