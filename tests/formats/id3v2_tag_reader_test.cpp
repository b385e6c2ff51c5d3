// The ID3v2 reader on hand-made and damaged tags: versions, whole-tag
// unsynchronisation, frame sizes that lie, frames over the caps.
#include "formats/id3v2_tag_reader.h"

#include <string>

#include <gtest/gtest.h>

#include "formats/riff_info_reader.h"
#include "platform/text.h"
#include "support/riff_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;

// Four bytes of 7 bits each, highest first, with the top bit clear: 257 becomes 00 00 02 01.
// Values need to stay below 1 << 28, as higher bits are lost.
std::string Syncsafe(std::uint32_t v) {
  std::string out;
  for (int s = 21; s >= 0; s -= 7) out.push_back(static_cast<char>((v >> s) & 0x7F));
  return out;
}
// The low `n` bytes of `v`, highest first: Be(6, 3) gives 00 00 06.
std::string Be(std::uint32_t v, int n) {
  std::string out;
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}
// A tag of `major` with header flags `flags` around `body`.
std::string Tag(int major, std::uint8_t flags, const std::string& body) {
  // The zero after the major version is the revision. The size counts the body only, without the
  // ten header bytes.
  return std::string("ID3") + static_cast<char>(major) + '\0' + static_cast<char>(flags) +
         Syncsafe(static_cast<std::uint32_t>(body.size())) + body;
}
// A Latin-1 text frame.
std::string Frame22(const std::string& id, const std::string& text) {
  // Version 2.2 has a three-letter id, a three-byte size and no flags. The size includes the
  // encoding byte, hence the + 1: "Title" states 6.
  return id + Be(static_cast<std::uint32_t>(text.size() + 1), 3) + '\0' + text;
}
// Version 2.3 has a plain big-endian size, not a syncsafe one, and two flag bytes, of which
// `flags2` is the second. The zero before the text selects Latin-1.
std::string Frame23(const std::string& id, const std::string& text, std::uint8_t flags2 = 0) {
  return id + Be(static_cast<std::uint32_t>(text.size() + 1), 4) + '\0' +
         static_cast<char>(flags2) + '\0' + text;
}

class Id3v2TagReaderTest : public ::testing::Test {
 protected:
  // Every call overwrites the same file. The 0xFF bytes make the file go on after the tag, as
  // audio would.
  std::optional<TagSet> Read(const std::string& bytes) {
    const std::string path = dir.File("tag.mp3");
    WriteFileBytes(path, bytes + std::string(64, '\xFF'));
    return ReadId3v2Tag(path);
  }
  TempDir dir;
};

// All versions must give the same fields: "3/12" is split into number and total, and genre 17
// becomes "Rock" with or without parentheses.
TEST_F(Id3v2TagReaderTest, ReadsEachVersionAndMapsFrames) {
  struct Case { const char* name; std::string tag; };
  const Case cases[] = {
      {"2.2", Tag(2, 0, Frame22("TT2", "Title") + Frame22("TP1", "Artist") +
                            Frame22("TRK", "3/12") + Frame22("TCO", "(17)"))},
      {"2.3", Tag(3, 0, Frame23("TIT2", "Title") + Frame23("TPE1", "Artist") +
                            Frame23("TRCK", "3/12") + Frame23("TCON", "(17)"))},
      {"2.4", RenderId3v2(4, {{"TIT2", "Title"}, {"TPE1", "Artist"}, {"TRCK", "3/12"},
                              {"TCON", "17"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tags = Read(c.tag);
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->First("TITLE"), "Title");
    EXPECT_EQ(tags->First("ARTIST"), "Artist");
    EXPECT_EQ(tags->First("TRACKNUMBER"), "3");
    EXPECT_EQ(tags->First("TRACKTOTAL"), "12");
    EXPECT_EQ(tags->First("GENRE"), "Rock");
  }
}

TEST_F(Id3v2TagReaderTest, UndoesWholeTagUnsynchronisation) {
  // "ÿ" in Latin-1 is 0xFF; unsynchronised, a zero byte follows it.
  const std::string frame = Frame23("TIT2", "a\xFF\xE0z");
  // The zeros go in after the frame is built, so its header still states 5 bytes while the tag's
  // size counts the longer body. The reader must therefore remove them before it walks the frames.
  std::string unsynced;
  for (char ch : frame) {
    unsynced.push_back(ch);
    if (ch == '\xFF') unsynced.push_back('\0');
  }
  // 0x80 is the header flag for unsynchronisation.
  const auto tags = Read(Tag(3, 0x80, unsynced));
  ASSERT_TRUE(tags);
  // The inserted zero is gone, and the Latin-1 bytes FF and E0 have become two UTF-8 bytes each.
  EXPECT_EQ(tags->First("TITLE"), "a\xC3\xBF\xC3\xA0z");
}

TEST_F(Id3v2TagReaderTest, DamagedAndOversizedFramesAreSkippedTheRestKept) {
  // A null `title` means that no tag may be returned at all, "" that the field must be absent, and
  // "?" that any valid UTF-8 will do.
  struct Case { const char* name; std::string tag; const char* title; const char* artist; };
  const std::string big(kFieldTextCap + 100, 'x');
  // Strings with zeros inside are given an explicit length, or they would end at the first zero.
  // The literal "\x07" "ab" is split because the hex escape would otherwise take in the a and b.
  const Case cases[] = {
      // a frame claiming more than the tag holds ends the walk; earlier frames stay
      {"size beyond the tag", Tag(3, 0, Frame23("TIT2", "T") + "TPE1" + Be(1u << 30, 4) + std::string("\0\0x", 3)),
       "T", ""},
      {"text over the cap", Tag(3, 0, Frame23("TPE1", big) + Frame23("TIT2", "T")), "T", ""},
      {"compressed frame over its cap",
       Tag(3, 0, Frame23("TPE1", std::string(5000, 'c'), 0x80) + Frame23("TIT2", "T")), "T", ""},
      {"junk frame id", Tag(3, 0, Frame23("TIT2", "T") + "ti!2" + Be(2, 4) + std::string("\0\0\0a", 4)), "T", ""},
      {"tag size beyond the file", std::string("ID3\3\0\0") + Syncsafe(1u << 27) +
                                       Frame23("TIT2", "T"), nullptr, nullptr},
      {"bad text encoding", Tag(3, 0, std::string("TIT2") + Be(3, 4) + std::string("\0\0\x07" "ab", 5) +
                                          Frame23("TPE1", "A")), "?", "A"},
      {"extended header longer than the tag", Tag(3, 0x40, Be(1u << 20, 4) + "xxxx"), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto tags = Read(c.tag);
    // Only a tag that claims to be larger than the file is rejected whole; damage inside a tag
    // still gives a result, even if it is empty.
    if (!c.title) {
      EXPECT_FALSE(tags);
      continue;
    }
    ASSERT_TRUE(tags);
    if (std::string(c.title) == "?") {  // any reading, as long as it is text
      EXPECT_TRUE(IsValidUtf8(tags->First("TITLE")));
    } else {
      EXPECT_EQ(tags->First("TITLE"), c.title);
    }
    // In the bad encoding case this shows that the walk went on to the frame after the damaged
    // one.
    EXPECT_EQ(tags->First("ARTIST"), c.artist);
  }
}

// A file without an ID3 header and a file that does not exist give the same null result.
TEST_F(Id3v2TagReaderTest, NoTagIsNull) {
  EXPECT_FALSE(Read("not a tag at all"));
  EXPECT_FALSE(ReadId3v2Tag(dir.File("missing.mp3")));
}

TEST_F(Id3v2TagReaderTest, WavTagPrefersTheId3ChunkInfoFillsIn) {
  // The list type comes first, then the chunks. Their explicit lengths keep the closing zero:
  // "Info Title" has 10 characters and is passed as 11.
  std::string info = "INFO";
  info += Chunk("INAM", std::string("Info Title\0", 11));
  info += Chunk("IART", std::string("Caf\xE9\0", 5));  // ISO-8859-1
  info += Chunk("ICMT", std::string("\xE2\x82\xAC 5\0", 6));  // UTF-8
  // Holds a title only, so artist and comment can come from nowhere but the INFO list.
  const std::string id3 = RenderId3v2(4, {{"TIT2", "Id3 Title"}});
  const std::string data = Chunk("fmt ", std::string(16, '\0')) + Chunk("data", "ab");
  const std::string path = dir.File("t.wav");
  // A chunk whose size runs past the end of the file is where the walk stops.
  WriteFileBytes(path, Riff(data + Chunk("id3 ", id3) + Chunk("LIST", info)) + "JUNK" +
                           std::string("\xFF\xFF\xFF\x7F", 4));
  const auto tags = ReadWavTag(path);
  ASSERT_TRUE(tags);
  EXPECT_EQ(tags->First("TITLE"), "Id3 Title");
  // E9 alone is not valid UTF-8, so it is read as ISO-8859-1 and becomes C3 A9. The comment
  // checked next is valid UTF-8 already and stays as it is.
  EXPECT_EQ(tags->First("ARTIST"), "Caf\xC3\xA9");
  EXPECT_EQ(tags->First("COMMENT"), "\xE2\x82\xAC 5");
  // The same file with only format and data chunks: with neither source of tags the result is
  // null, not an empty set.
  WriteFileBytes(path, Riff(data));
  EXPECT_FALSE(ReadWavTag(path));
}

}  // namespace
}  // namespace tarnwick
