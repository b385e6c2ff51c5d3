// G.711 expansion: A-law and µ-law bytes to 16-bit linear samples.
#pragma once

#include <array>
#include <cstdint>

namespace tarnwick {

using G711Table = std::array<std::int16_t, 256>;

// The 256 linear values of the A-law and µ-law codes, indexed by the code byte.
const G711Table& AlawExpansionTable();
const G711Table& UlawExpansionTable();

}  // namespace tarnwick
