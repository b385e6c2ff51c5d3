// Rewrites an Ogg file with the stream serial number and the checksum of
// every page set to zero, so that two encodes of the same audio compare
// equal byte for byte although the writer draws a random serial per file.
// Bytes that do not form a whole page are copied unchanged, so a damaged
// file still differs from a sound one.
#include <cstdio>
#include <string>

#include "support/temp_dir.h"

using tarnwick::test::ReadFileBytes;
using tarnwick::test::WriteFileBytes;

namespace {

constexpr std::size_t kHeaderBytes = 27;
constexpr std::size_t kSerialAt = 14, kChecksumAt = 22, kSegmentCountAt = 26;

// The size of the page at `at`, header included; 0 when no whole page starts there.
std::size_t PageSize(const std::string& bytes, std::size_t at) {
  if (bytes.size() - at < kHeaderBytes || bytes.compare(at, 4, "OggS") != 0) return 0;
  const std::size_t segments = static_cast<unsigned char>(bytes[at + kSegmentCountAt]);
  if (bytes.size() - at < kHeaderBytes + segments) return 0;
  std::size_t size = kHeaderBytes + segments;
  for (std::size_t i = 0; i < segments; ++i)
    size += static_cast<unsigned char>(bytes[at + kHeaderBytes + i]);
  return size <= bytes.size() - at ? size : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.ogg OUT\n", argv[0]);
    return 2;
  }
  std::string bytes = ReadFileBytes(argv[1]);
  for (std::size_t at = 0, size; (size = PageSize(bytes, at)) != 0; at += size) {
    bytes.replace(at + kSerialAt, 4, 4, '\0');
    bytes.replace(at + kChecksumAt, 4, 4, '\0');
  }
  if (!WriteFileBytes(argv[2], bytes)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
