// Building RIFF files byte by byte: little-endian fields, chunks with their
// pad byte, the RIFF WAVE wrapper.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick::test {

std::string Le16(unsigned v);
std::string Le32(std::uint32_t v);
std::string Le64(std::uint64_t v);
// A chunk with its header; an odd-sized body is followed by its pad byte.
std::string Chunk(const std::string& id, const std::string& body);
// "RIFF", the size, "WAVE", then `chunks`.
std::string Riff(const std::string& chunks);

}  // namespace tarnwick::test
