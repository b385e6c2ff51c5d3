// Fuzzes the options store's file parser through LoadOptions.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "options/conv_options.h"
#include "options/options_store.h"
#include "platform/registry_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = [] {
    const std::string f = (std::filesystem::temp_directory_path() /
                           ("tarnwick-fuzz-store-" + std::to_string(::getpid())))
                              .string();
    ::mkdir(f.c_str(), 0700);
    return f;
  }();
  tarnwick::RegistryStore store(folder);
  if (std::FILE* f = std::fopen(store.FilePath().c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  tarnwick::ConvOptions options;
  tarnwick::LoadOptions(options, store);
  // Whatever the file held, the loaded record keeps its invariants.
  if (options.AmplifyMP3Coeff < 10 || options.AmplifyMP3Coeff > 3000 ||
      (options.OGGChannels != 1 && options.OGGChannels != 2) ||
      (options.MP3ChannelMode != 0 && options.MP3ChannelMode != 1 && options.MP3ChannelMode != 3)) {
    __builtin_trap();
  }
  return 0;
}
