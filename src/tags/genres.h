// The ID3v1 genre table: genre numbers 0 to 147 and their names.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnwick {

inline constexpr int kGenreCount = 148;

// The names indexed by genre number, then a null entry that ends the table.
extern const char* const kGenreNames[kGenreCount + 1];

// The name of genre `genre`, or "" for a number outside 0 to 147.
const char* GenreName(int genre);

// The number of the first genre whose name equals `name` regardless of ASCII
// case. A name not in the table, the empty name included, gives 0 ("Blues").
std::uint8_t GenreIndexFromName(std::string_view name);

// The ID3v1 genre byte of a genre text: its number as GenreIndexFromName
// finds it, but 255 (no genre) for an empty name or one not in the table.
std::uint8_t Id3v1GenreOf(std::string_view name);

}  // namespace tarnwick
