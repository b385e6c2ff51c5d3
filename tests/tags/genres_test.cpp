/*
 * Checks the genre name table and the lookups in both directions, number to name and name to
 * number. The table ends with a null pointer, and its numbers run from 0 to 147.
 */
#include "tags/genres.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(GenresTest, TableHas148NamesThenItsEnd) {
  int count = 0;
  while (kGenreNames[count] != nullptr) ++count;
  EXPECT_EQ(count, 148);
  EXPECT_STREQ(kGenreNames[0], "Blues");
  EXPECT_STREQ(kGenreNames[17], "Rock");
  EXPECT_STREQ(kGenreNames[40], "Alt. Rock");
  EXPECT_STREQ(kGenreNames[67], "Psychadelic");
  EXPECT_STREQ(kGenreNames[93], "Psychedelic Rock");
  EXPECT_STREQ(kGenreNames[123], "A Cappella");
  EXPECT_STREQ(kGenreNames[144], "Trash Metal");
  EXPECT_STREQ(kGenreNames[147], "Synthpop");
}

TEST(GenresTest, NameOfANumberOutsideTheTableIsEmpty) {
  EXPECT_STREQ(GenreName(0), "Blues");
  EXPECT_STREQ(GenreName(147), "Synthpop");
  for (int genre : {-1, 148, 200, 255, 1000}) EXPECT_STREQ(GenreName(genre), "") << genre;
}

TEST(GenresTest, EveryNameLeadsBackToItsNumber) {
  // Also shows that no name occurs twice (the first match would win).
  for (int i = 0; i < kGenreCount; ++i) EXPECT_EQ(GenreIndexFromName(GenreName(i)), i) << i;
}

// The whole name has to match: "Rock " with its trailing space and "Rockabilly" do not find 17.
// The fallback 0 is also the number of Blues, so a caller cannot tell an unknown name from a real
// "Blues".
TEST(GenresTest, LookupIgnoresAsciiCaseAndFallsBackToBlues) {
  const struct {
    const char* name;
    int genre;
  } cases[] = {
      {"rock", 17},          {"ROCK", 17},   {"tRaSh MeTaL", 144}, {"r&b", 14},
      {"", 0},               {"Rock ", 0},   {"Unknown", 0},       {"Rockabilly", 0},
      {"Synthpop\n", 0},     {"synthpop", 147},
  };
  for (const auto& c : cases) EXPECT_EQ(GenreIndexFromName(c.name), c.genre) << c.name;
}

}  // namespace
}  // namespace tarnwick
