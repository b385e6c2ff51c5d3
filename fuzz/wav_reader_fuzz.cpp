// Fuzzes the WAV reader: chunk walk, decoder choice and every block reader.
#include <cstddef>
#include <cstdint>

#include "engine/channel_layout_step.h"
#include "formats/wav_reader.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".wav");
  tarnwick::CWavReader reader;
  if (!reader.Open(path) || !reader.SelectDecoder()) return 0;
  const int bits = reader.m_bitsPerSample == 8 ? 8 : 16;
  tarnwick::ChannelLayoutStep step(reader.m_layout, tarnwick::CWavReader::kMaxBlock, bits,
                                   tarnwick::SurroundRule::kMixDown);
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    const tarnwick::ReadStatus status = reader.ReadBlock(step.Buffers(), n);
    step.Mix(n);
    if (status != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
