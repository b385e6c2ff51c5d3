#include "formats/opus_stream_header.h"

#include <cstring>

namespace tarnwick {
namespace {

bool StartsWith(const unsigned char* packet, std::size_t size, const char* magic,
                std::size_t magicSize) {
  return size >= magicSize && std::memcmp(packet, magic, magicSize) == 0;
}

// The codec of another stream's first packet, by its magic, with its
// article; null when unknown.
const char* OtherCodec(const unsigned char* packet, std::size_t size) {
  struct Magic {
    const char* bytes;
    std::size_t size;
    const char* name;
  };
  static const Magic kMagics[] = {
      {"\x01vorbis", 7, "an Ogg Vorbis"},
      {"\x7f" "FLAC", 5, "an Ogg FLAC"},
      {"Speex   ", 8, "a Speex"},
      {"\x80theora", 7, "a Theora video"},
  };
  for (const Magic& m : kMagics)
    if (StartsWith(packet, size, m.bytes, m.size)) return m.name;
  return nullptr;
}

constexpr std::size_t kFamilyOffset = 18;

}  // namespace

Status CheckOpusHead(const unsigned char* packet, std::size_t size, OpusHead& head) {
  if (!StartsWith(packet, size, "OpusHead", 8)) {
    if (const char* codec = OtherCodec(packet, size))
      return Status::Fail(Status::Code::Unsupported,
                          std::string(codec) + " stream, not Opus");
    return Status::Fail(Status::Code::Unsupported, "not an Ogg Opus stream");
  }
  // The family is judged before the rest, so a stream of positionless
  // channels is refused for that and not as damaged.
  if (size > kFamilyOffset && packet[kFamilyOffset] > kMaxOpusMappingFamily) {
    return Status::Fail(Status::Code::Unsupported,
                        "unsupported Opus channel mapping family " +
                            std::to_string(packet[kFamilyOffset]) + " (0 and 1 are read)");
  }
  switch (opus_head_parse(&head, packet, size)) {
    case 0:
      return Status::Ok();
    case OP_EVERSION:
      return Status::Fail(Status::Code::Unsupported, "unsupported Opus version");
    default:
      return Status::Fail(Status::Code::Damaged, kDamagedOpusHeader);
  }
}

}  // namespace tarnwick
