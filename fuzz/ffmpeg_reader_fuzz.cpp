// Fuzzes the FFmpeg-backed reader through its memory input: the probe and
// the admitted demuxers, the first audio stream's decoder, the carriers,
// the channel layout and the tag. The first byte picks the name's
// extension (the probe weighs it), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/channel_layout_step.h"
#include "formats/ffmpeg_reader.h"

namespace {

const char* const kExtensions[] = {".m4a", ".m4b", ".mp4", ".aac", ".aif", ".aiff", ".aifc",
                                   ".caf", ".wma", ".asf", ".ape", ".wv",  ".mka",  ".webm",
                                   ".ac3", ".mpc", ".tta", ".w64", ".au",  ".amr"};
constexpr std::size_t kExtensionCount = sizeof kExtensions / sizeof kExtensions[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string name = std::string("input") + kExtensions[data[0] % kExtensionCount];
  tarnwick::CFfmpegReader reader;
  if (!reader.OpenMemory(data + 1, size - 1, name)) return 0;
  const tarnwick::StreamFacts& facts = reader.Facts();
  reader.ReadTag();
  // The reader's own carrier, then the layout step's mix of 16-bit samples.
  const std::size_t width = tarnwick::BytesPerSample(facts.sample.type);
  std::vector<std::vector<std::uint8_t>> buffers(
      static_cast<std::size_t>(facts.bufferChannels),
      std::vector<std::uint8_t>(tarnwick::AudioReader::kMaxBlock * width));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  tarnwick::ChannelLayoutStep step(facts.layout, tarnwick::AudioReader::kMaxBlock, 16,
                                   tarnwick::SurroundRule::kMixDown, facts.bufferChannels);
  for (int block = 0; block < 4000; ++block) {
    std::uint32_t n = 0;
    const tarnwick::ReadStatus status = reader.Read(pointers.data(), n);
    if (n > tarnwick::AudioReader::kMaxBlock) __builtin_trap();
    step.Mix(n);
    if (status != tarnwick::ReadStatus::kData) break;
  }
  reader.Close();
  return 0;
}
