// Fuzzes the Ogg Vorbis reader the way a probe and a conversion use it.
#include <cstddef>
#include <cstdint>

#include "engine/channel_layout_step.h"
#include "formats/ogg_reader.h"
#include "fuzz_file.h"
#include "tags/tag_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".ogg");
  tarnwick::COggReader reader;
  if (!reader.Open(path)) return 0;
  tarnwick::TagTexts tags;
  reader.GetTags(tags);
  // Buffers for the widest link; each block mixed by its own link's layout.
  tarnwick::ChannelLayoutStep step(reader.m_layout, tarnwick::COggReader::kMaxBlock, 16,
                                   tarnwick::SurroundRule::kMixDown, reader.m_readChannels);
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    const tarnwick::ReadStatus status = reader.ReadBlock(step.Channels(), n);
    step.Follow(reader.BlockLayout());
    step.Mix(n);
    if (status != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
