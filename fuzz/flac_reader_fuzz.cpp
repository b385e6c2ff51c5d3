// Fuzzes the FLAC reader the way the list's probe and a conversion use it:
// the facts (counting the frames of a stream that states no length), the
// tag with its pictures, and every block to the end or the first error.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/probe_flac.h"
#include "formats/flac_reader.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".flac");
  tarnwick::SourceEntry entry;
  std::string reason;
  tarnwick::ProbeFlacFile(path, entry, reason);

  tarnwick::CFlacReader reader;
  if (!reader.OpenSource(path)) return 0;
  reader.ReadTag();
  const int channels = reader.Facts().bufferChannels;
  std::vector<std::vector<std::int32_t>> storage(
      static_cast<std::size_t>(channels),
      std::vector<std::int32_t>(tarnwick::CFlacReader::kMaxBlock));
  std::vector<void*> buffers;
  for (auto& b : storage) buffers.push_back(b.data());
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    if (reader.Read(buffers.data(), n) != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
