#include "fuzz_file.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace tarnwick::fuzz {

std::string WriteScratchFile(const std::uint8_t* data, std::size_t size,
                             const std::string& extension) {
  static const std::string base = (std::filesystem::temp_directory_path() /
                                   ("tarnwick-fuzz-" + std::to_string(::getpid())))
                                      .string();
  const std::string path = base + extension;
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return path;
}

}  // namespace tarnwick::fuzz
