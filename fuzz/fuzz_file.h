// Fuzz targets hand the readers a real file, as the program does: the input
// is written to one private temporary file per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick::fuzz {

// Writes `data` to this process's scratch file (with `extension`) and
// returns its path.
std::string WriteScratchFile(const std::uint8_t* data, std::size_t size,
                             const std::string& extension);

}  // namespace tarnwick::fuzz
