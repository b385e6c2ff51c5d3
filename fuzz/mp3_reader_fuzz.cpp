// Fuzzes the MP3 reader: frame scan, decoding and the ID3v1 record.
#include <cstddef>
#include <cstdint>

#include "engine/channel_layout_step.h"
#include "formats/mp3_reader.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".mp3");
  tarnwick::CMp3Reader reader;
  if (!reader.Open(path)) return 0;
  reader.GetChannelMode();
  tarnwick::Id3v1Record record;
  reader.ReadId3v1(record);
  tarnwick::ChannelLayoutStep step(reader.m_layout, tarnwick::CMp3Reader::kMaxBlock, 16,
                                   tarnwick::SurroundRule::kMixDown);
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    const tarnwick::ReadStatus status = reader.ReadBlock(step.Channels(), n);
    step.Mix(n);
    if (status != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
