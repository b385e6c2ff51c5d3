// Decodes one source file with the reader its extension names in the
// format registry, as a row's conversion does, and throws the samples away:
// the decoding cost of a row, for bench/ffmpeg_reader_bench.sh. Prints the
// samples per channel read.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/format_registry.h"

int main(int argc, char** argv) {
  using namespace tarnwick;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  const FormatRow* format = FormatOfPath(argv[1]);
  if (!format) {
    std::fprintf(stderr, "%s: no format reads this name\n", argv[1]);
    return 2;
  }
  const std::unique_ptr<AudioReader> reader = format->makeReader();
  if (const Status opened = reader->OpenSource(argv[1]); !opened) {
    std::fprintf(stderr, "%s: %s\n", argv[1], opened.Reason().c_str());
    return 1;
  }
  const StreamFacts& facts = reader->Facts();
  std::vector<std::vector<std::uint8_t>> buffers(
      static_cast<std::size_t>(facts.bufferChannels),
      std::vector<std::uint8_t>(AudioReader::kMaxBlock * BytesPerSample(facts.sample.type)));
  std::vector<void*> pointers;
  for (auto& b : buffers) pointers.push_back(b.data());
  unsigned long long samples = 0;
  for (;;) {
    std::uint32_t n = 0;
    const ReadStatus status = reader->Read(pointers.data(), n);
    samples += n;
    if (status == ReadStatus::kError) {
      std::fprintf(stderr, "%s: %s\n", argv[1], reader->ReadError().c_str());
      return 1;
    }
    if (status == ReadStatus::kEnd) break;
  }
  std::printf("%llu\n", samples);
  return 0;
}
