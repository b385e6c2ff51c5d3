// Fuzzes the Ogg Opus reader the way a probe and a conversion use it: the
// facts, the tag, and every block mixed by its link's layout.
#include <cstddef>
#include <cstdint>

#include "engine/channel_layout_step.h"
#include "formats/opus_reader.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".opus");
  tarnwick::COpusReader reader;
  if (!reader.OpenSource(path)) return 0;
  reader.ReadTag();
  const tarnwick::StreamFacts& facts = reader.Facts();
  tarnwick::ChannelLayoutStep step(facts.layout, tarnwick::AudioReader::kMaxBlock, 32,
                                   tarnwick::SurroundRule::kMixDown, facts.bufferChannels);
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    const tarnwick::ReadStatus status = reader.Read(step.Buffers(), n);
    step.Follow(reader.BlockLayout());
    step.Mix(n);
    if (status != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
