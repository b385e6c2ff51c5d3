// Fuzzes the .lnk resolver on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_file.h"
#include "platform/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = tarnwick::fuzz::WriteScratchFile(data, size, ".lnk");
  std::string target;
  tarnwick::ResolveShortcut(path, target);
  return 0;
}
