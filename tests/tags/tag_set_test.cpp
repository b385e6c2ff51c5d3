// The tag set, the field table and the picture block of Vorbis comments.
#include "tags/tag_set.h"

#include <gtest/gtest.h>

#include "tags/tag_field_map.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

// Keys are stored in upper case, so both spellings collect under one field. A key with '=' is
// refused because a Vorbis comment's name ends at the first '='. Refused calls leave nothing
// behind: the size is still 1, with no empty TITLE or LYRICS.
TEST(TagSetTest, KeysAreCaseFreeAndValuesKeptInOrder) {
  TagSet tags;
  EXPECT_TRUE(tags.Add("Artist", "One"));
  EXPECT_TRUE(tags.Add("ARTIST", "Two"));
  EXPECT_FALSE(tags.Add("ARTIST", ""));
  EXPECT_FALSE(tags.Add("BAD=KEY", "x"));
  EXPECT_FALSE(tags.Add("TITLE", "\xFF not UTF-8"));
  EXPECT_FALSE(tags.Add("LYRICS", std::string(kFieldTextCap + 1, 'l')));
  ASSERT_EQ(tags.Fields().size(), 1u);
  EXPECT_EQ(tags.Fields()[0].key, "ARTIST");
  EXPECT_EQ(tags.Fields()[0].values, (std::vector<std::string>{"One", "Two"}));
  tags.Set("artist", "Three");
  EXPECT_EQ(tags.First("ARTIST"), "Three");
  // The total of texts is capped too.
  TagSet full;
  // Texts of exactly kFieldTextCap bytes are accepted until the total cap refuses one, so the
  // count is the quotient rounded down.
  int added = 0;
  while (full.Add("F" + std::to_string(added), std::string(kFieldTextCap, 'x'))) ++added;
  EXPECT_EQ(added, static_cast<int>(kTagTextCap / kFieldTextCap));
}

// A front cover replaces a picture of another type, but a second front cover does not replace the
// first.
TEST(TagSetTest, KeepsTheFrontCoverOrElseTheFirstPicture) {
  TagPicture first, front, later;
  first.type = 0;
  first.data = "first";
  front.type = kFrontCover;
  front.data = "front";
  later.type = kFrontCover;
  later.data = "later";
  TagSet tags;
  tags.OfferPicture(first);
  EXPECT_EQ(tags.Picture()->data, "first");
  tags.OfferPicture(front);
  tags.OfferPicture(later);
  EXPECT_EQ(tags.Picture()->data, "front");
}

TEST(TagFieldMapTest, OneTableForEveryForm) {
  struct Case { const char* vorbis; const char* id3v2; const char* riff; };
  for (const Case c : {Case{"TITLE", "TIT2", "INAM"}, Case{"ALBUMARTIST", "TPE2", nullptr},
                       Case{"TRACKNUMBER", "TRCK", "ITRK"}, Case{"DATE", "TDRC", "ICRD"}}) {
    SCOPED_TRACE(c.vorbis);
    EXPECT_STREQ(Id3v2FrameOf(c.vorbis), c.id3v2);
    // Building a std::string from a null pointer is undefined, so a missing RIFF id becomes empty
    // text on both sides.
    EXPECT_EQ(RiffIdOf(c.vorbis) ? std::string(RiffIdOf(c.vorbis)) : "",
              c.riff ? c.riff : "");
    EXPECT_STREQ(VorbisNameOfId3v2(c.id3v2), c.vorbis);
  }
  EXPECT_EQ(Id3v2FrameOf("PERFORMER"), nullptr);  // travels as TXXX
}

TEST(TagFieldMapTest, NumbersSplitAndJoin) {
  TagSet tags;
  AddSplittingTotals(tags, "TRACKNUMBER", "3/12");
  AddSplittingTotals(tags, "DISCNUMBER", "1");
  EXPECT_EQ(tags.First("TRACKNUMBER"), "3");
  EXPECT_EQ(tags.First("TRACKTOTAL"), "12");
  EXPECT_FALSE(tags.Has("DISCTOTAL"));
  EXPECT_EQ(JoinedNumber(tags, "TRACKNUMBER", "TRACKTOTAL"), "3/12");
  EXPECT_EQ(JoinedNumber(tags, "DISCNUMBER", "DISCTOTAL"), "1");
  tags.Set("TRACKNUMBER", "4/9");  // already joined: left as it is
  // TRACKTOTAL still holds 12; the slash in the number keeps the result from becoming "4/9/12".
  EXPECT_EQ(JoinedNumber(tags, "TRACKNUMBER", "TRACKTOTAL"), "4/9");
}

TEST(VorbisCommentMapTest, Base64RoundTripsAndRefusesDamage) {
  // Lengths 0 to 4 reach each padding case: one byte ends in "==", two in "=", three in none. The
  // explicit length 4 keeps the leading zero byte from ending the string.
  for (const std::string& bytes : {std::string(), std::string("f"), std::string("fo"),
                                  std::string("foo"), std::string("\0\xFF\x10\x80", 4)}) {
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
  }
  EXPECT_EQ(EncodeBase64("foob"), "Zm9vYg==");
  // In turn: a length that is no multiple of four, a newline, padding inside a group, a character
  // after the padding, and one outside the alphabet.
  for (const char* bad : {"Zm9", "Zm9v\n", "Z=9v", "Zm9vYg=a", "Zm*v"}) {
    EXPECT_FALSE(DecodeBase64(bad)) << bad;
  }
}

TEST(VorbisCommentMapTest, PictureBlockRoundTripsAndRefusesLyingLengths) {
  TagPicture p;
  p.type = 4;
  p.mime = "image/jpeg";
  p.description = "back";
  p.width = 10;
  p.height = 20;
  p.depth = 24;
  p.data = std::string("\xFF\xD8\0data", 7);
  const std::string block = BuildPictureBlock(p);
  const auto back = ParsePictureBlock(block);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->data, p.data);
  EXPECT_EQ(back->mime, p.mime);
  EXPECT_EQ(back->width, 10u);
  EXPECT_FALSE(ParsePictureBlock(block.substr(0, block.size() - 1)));
  std::string lying = block;
  // Bytes 4 to 7 hold the MIME length, highest byte first, so the 10 of "image/jpeg" becomes 127,
  // while the whole block has 53 bytes.
  lying[7] = '\x7F';  // MIME length far beyond the block
  EXPECT_FALSE(ParsePictureBlock(lying));

  // The second picture is not valid base64 and is passed over without disturbing the first.
  const TagSet tags = TagSetFromComments(
      {"TITLE=t", "METADATA_BLOCK_PICTURE=" + EncodeBase64(block), "METADATA_BLOCK_PICTURE=@@"});
  ASSERT_TRUE(tags.Picture());
  EXPECT_EQ(tags.Picture()->data, p.data);
  EXPECT_FALSE(tags.Has("METADATA_BLOCK_PICTURE"));
}

// "two" becomes the title and "one" goes to the further comments, so the repeated field loses no
// value. TRACKTOTAL is not one of the seven and travels there as well.
TEST(VorbisCommentMapTest, SevenFirstThenTheRestInOrder) {
  const TagSet tags = TagSetFromComments({"COMPOSER=c", "TITLE=one", "ARTIST=a", "TITLE=two",
                                          "TRACKTOTAL=9"});
  const TagTexts seven = SevenTexts(tags);
  EXPECT_EQ(seven.title, "two");  // the last, as the reader's GetTags takes it
  EXPECT_EQ(seven.artist, "a");
  EXPECT_EQ(FurtherComments(tags),
            (std::vector<VorbisComment>{{"COMPOSER", "c"}, {"TITLE", "one"}, {"TRACKTOTAL", "9"}}));
}

}  // namespace
}  // namespace tarnwick
