/*
 * Translates between genre numbers and names through one table in which a name's position is its
 * number. Both name lookups scan from the front to the null entry, ignoring ASCII case, and differ
 * only in what they return for a name that is not found.
 */
#include "tags/genres.h"

#include "platform/text.h"

namespace tarnwick {

// Order matters: inserting, removing or moving a name renumbers the genres after it and changes
// what existing records mean. The closing null stops the lookups, which do not use kGenreCount.
const char* const kGenreNames[kGenreCount + 1] = {
    // 0 to 9
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal",
    // 10 to 19
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    // 20 to 29
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient",
    "Trip-Hop", "Vocal", "Jazz+Funk",
    // 30 to 39
    "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise",
    // 40 to 49
    "Alt. Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic",
    // 50 to 59
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta",
    // 60 to 69
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes",
    // 70 to 79
    "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock",
    // 80 to 89
    "Folk", "Folk/Rock", "National Folk", "Swing", "Fast-Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass",
    // 90 to 99
    "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    // 100 to 109
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass",
    "Primus", "Porn Groove",
    // 110 to 119
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad",
    "Rhythmic Soul", "Freestyle",
    // 120 to 129
    "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House", "Dance Hall", "Goa",
    "Drum & Bass", "Club-House", "Hardcore",
    // 130 to 139
    "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap",
    "Heavy Metal", "Black Metal", "Crossover",
    // 140 to 147
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Trash Metal", "Anime",
    "Jpop", "Synthpop",
    nullptr};

// The result is never null, so it can be assigned to a std::string directly. Genre bytes from 148
// to 255 give the empty text.
const char* GenreName(int genre) {
  return (genre >= 0 && genre < kGenreCount) ? kGenreNames[genre] : "";
}

// The whole name must match: "hip-hop" gives 7, but "hip hop" gives 0. A caller cannot tell that 0
// from a real "Blues".
std::uint8_t GenreIndexFromName(std::string_view name) {
  for (int i = 0; kGenreNames[i] != nullptr; ++i) {
    if (EqualsIgnoreAsciiCase(kGenreNames[i], name)) return static_cast<std::uint8_t>(i);
  }
  return 0;
}

// 255 lies outside the table, so GenreName turns it back into an empty text. Found indexes end at
// 147 and fit the byte.
std::uint8_t Id3v1GenreOf(std::string_view name) {
  for (int i = 0; kGenreNames[i] != nullptr; ++i) {
    if (EqualsIgnoreAsciiCase(kGenreNames[i], name)) return static_cast<std::uint8_t>(i);
  }
  return 255;
}

}  // namespace tarnwick
