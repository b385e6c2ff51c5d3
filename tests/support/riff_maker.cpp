/*
 * Assembles RIFF data from strings, with the wider little-endian fields built from the narrower
 * ones.
 */
#include "support/riff_maker.h"

namespace tarnwick::test {

std::string Le16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::string Le64(std::uint64_t v) {
  return Le32(static_cast<std::uint32_t>(v)) + Le32(static_cast<std::uint32_t>(v >> 32));
}

std::string Chunk(const std::string& id, const std::string& body) {
  // The size field leaves out the pad byte.
  std::string c = id + Le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}

std::string Riff(const std::string& chunks) {
  // The extra 4 counts "WAVE": 36 bytes of chunks give a size of 40.
  return "RIFF" + Le32(static_cast<std::uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

}  // namespace tarnwick::test
