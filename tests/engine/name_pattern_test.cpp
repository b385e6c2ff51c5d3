// Target names from a naming pattern and the source's tag, decided by the
// output policy for real tagged sources under each folder policy.
#include "engine/name_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/output_policy.h"
#include "support/audio_maker.h"
#include "support/mp3_maker.h"
#include "support/riff_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Source tags, as the comments of an Ogg Vorbis source.
const std::map<std::string, std::vector<std::string>>& TagSets() {
  static const std::map<std::string, std::vector<std::string>> sets = {
      {"full",
       {"ARTIST=Ada Lark", "ALBUMARTIST=Various Artists", "ALBUM=Night Roads",
        "TITLE=First Light", "TRACKNUMBER=3/12", "DISCNUMBER=2", "DATE=2004-05-01",
        "GENRE=Jazz"}},
      {"partial", {"ARTIST=Ada Lark", "TITLE=First Light"}},
      {"none", {}},
      {"unicode",
       {"ARTIST=Bj\xC3\xB6rk Gu\xC3\xB0mundsd\xC3\xB3ttir", "ALBUM=\xE6\x9D\xB1\xE4\xBA\xAC \xE5\xA4\x9C",
        "TITLE=\xC3\x87" "a va \xF0\x9F\x8E\xB5", "TRACKNUMBER=7"}},
      {"hostile",
       {"ARTIST=../../etc", "ALBUM=a/b\\c", "TITLE= .hidden\tname. ", "GENRE= .. ",
        "TRACKNUMBER=-5", "DATE=\x01\xC2\x85"}},
      {"long", {"ARTIST=" + Repeat("\xC3\xA9", 300), "TITLE=" + std::string(1000, 'x')}},
  };
  return sets;
}

struct PatternCase {
  const char* label;
  const char* pattern;
  const char* tags;      // a key of TagSets()
  std::string expected;  // the path below the policy's folder, without extension
};
void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.label; }

const std::string kLongArtist = Repeat("\xC3\xA9", 127);  // 254 bytes: 255 would split an é
const std::string kLongTitle(251, 'x');                   // 255 bytes with ".mp3"

const PatternCase kPatternCases[] = {
    {"FullTags", "<artist>/<album>/<track> - <title>", "full",
     "Ada Lark/Night Roads/03 - First Light"},
    {"MissingAlbumAndTrack", "<artist>/<album>/<track> - <title>", "partial",
     "Ada Lark/Unknown Album/First Light"},
    {"NoTagsAtAll", "<artist>/<album>/<track> - <title>", "none",
     "Unknown Artist/Unknown Album/song"},
    {"Unicode", "<artist>/<album>/<track> - <title>", "unicode",
     "Bj\xC3\xB6rk Gu\xC3\xB0mundsd\xC3\xB3ttir/\xE6\x9D\xB1\xE4\xBA\xAC \xE5\xA4\x9C/07 - "
     "\xC3\x87" "a va \xF0\x9F\x8E\xB5"},
    {"HostileValuesStayNames", "<artist>/<album>/<track> - <title>", "hostile",
     "_.._etc/a_b\\c/hidden_name"},
    {"LongValuesCutBetweenCharacters", "<artist>/<album>/<track> - <title>", "long",
     kLongArtist + "/Unknown Album/" + kLongTitle},
    {"EveryPlaceholder", "<albumartist>/<year> - <album>/<disc>-<track> <title> (<genre>)",
     "full", "Various Artists/2004 - Night Roads/2-03 First Light (Jazz)"},
    {"EmptyNumbersTakeTheirSeparators", "<albumartist>/<year> - <album>/<disc>-<track> <title>",
     "partial", "Ada Lark/Unknown Album/First Light"},
    {"AlbumArtistFallsBackToArtist", "<albumartist>/<year> - <album>/<disc>-<track> <title>",
     "hostile", "_.._etc/__ - a_b\\c/hidden_name"},
    {"EmptyFolderPartLeftOut", "<genre>/<filename>", "none", "song"},
    {"HostileGenreLeftOut", "<genre>/<filename>", "hostile", "song"},
    {"GenreFolder", "<genre>/<filename>", "full", "Jazz/song"},
    {"PatternCannotClimbOut", "../<artist>/./<title>", "full", "Ada Lark/First Light"},
    {"AbsolutePatternStaysBelow", "/<artist>//<title>/", "hostile", "_.._etc/hidden_name/song"},
    {"PlaceholdersInAnyCaseAndOtherTextKept", "<ARTIST> <Unknown>", "full", "Ada Lark <Unknown>"},
    {"EmptyNameGivesTheFileName", "<track>", "none", "song"},
    {"OnlySlashesIsNoPattern", "//", "full", "song"},
    {"EmptyPatternIsTheSourceName", "", "full", "song"},
};

enum class Policy { kSameFolder, kSpecifiedFolder, kMirrored };

class PatternTable
    : public ::testing::TestWithParam<std::tuple<PatternCase, Policy>> {};

TEST_P(PatternTable, NamesTheTargetBelowThePolicysFolder) {
  const auto& [c, policy] = GetParam();
  TempDir dir;
  const std::string& d = dir.path();
  ASSERT_TRUE(fs::create_directories(d + "/src"));
  test::TestOggSpec spec;
  spec.rate = 22050;
  spec.frames = 2205;
  spec.comments = TagSets().at(c.tags);
  ASSERT_TRUE(test::WriteTestOgg(d + "/src/song.ogg", spec));

  ConvOptions options;
  options.OutputNamePattern = c.pattern;
  std::string folder = d + "/src/";
  if (policy != Policy::kSameFolder) {
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = d + "/out";
    options.CreateDirs = policy == Policy::kMirrored;
    folder = policy == Policy::kMirrored ? d + "/out" + d + "/src/" : d + "/out/";
  }
  SourceEntry entry;
  entry.m_path = d + "/src/song.ogg";
  entry.m_format = FMT_OGG;
  std::string status;
  ASSERT_TRUE(MakeTargetPath(entry, FMT_MP3, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, folder + c.expected + ".mp3");
  EXPECT_TRUE(fs::is_directory(fs::path(entry.m_targetPath).parent_path()));
  EXPECT_FALSE(fs::exists(entry.m_targetPath));
}

INSTANTIATE_TEST_SUITE_P(
    Names, PatternTable,
    ::testing::Combine(::testing::ValuesIn(kPatternCases),
                       ::testing::Values(Policy::kSameFolder, Policy::kSpecifiedFolder,
                                         Policy::kMirrored)),
    [](const auto& info) {
      const Policy policy = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).label) +
             (policy == Policy::kSameFolder        ? "_SameFolder"
              : policy == Policy::kSpecifiedFolder ? "_SpecifiedFolder"
                                                   : "_Mirrored");
    });

// The tags of MP3 and WAV sources name their targets too.
TEST(NamePatternSources, Mp3AndWavTagsAreRead) {
  TempDir dir;
  test::TestMp3File mp3;
  mp3.audio.frames = 4410;
  mp3.prefix = test::RenderId3v2(4, {{"TPE1", "Mp3 Artist"}, {"TIT2", "Mp3 Title"},
                                     {"TRCK", "4/9"}});
  ASSERT_TRUE(test::WriteTestMp3(dir.File("a.mp3"), mp3));
  // Only an ID3v1 record: its texts are the tag.
  test::TestMp3File v1;
  v1.audio.frames = 4410;
  v1.id3v1 = test::MakeId3v1("Old Title", "Old Artist", 17, 5);
  ASSERT_TRUE(test::WriteTestMp3(dir.File("b.mp3"), v1));
  std::string info = "INFO";
  for (const auto& [id, text] : std::map<std::string, std::string>{
           {"INAM", "Wav Title"}, {"IART", "Wav Artist"}, {"ITRK", "6"}})
    info += test::Chunk(id, text + std::string(1, '\0'));
  const std::string fmt = test::Chunk("fmt ", test::Le16(1) + test::Le16(1) + test::Le32(8000) +
                                                   test::Le32(16000) + test::Le16(2) +
                                                   test::Le16(16));
  ASSERT_TRUE(test::WriteFileBytes(
      dir.File("c.wav"),
      test::Riff(fmt + test::Chunk("data", std::string(1600, '\0')) + test::Chunk("LIST", info))));

  ConvOptions options;
  options.OutputNamePattern = "<artist>/<track> - <title>";
  const struct {
    const char* source;
    AudioFormat format;
    const char* expected;
  } cases[] = {
      {"a.mp3", FMT_MP3, "Mp3 Artist/04 - Mp3 Title.ogg"},
      {"b.mp3", FMT_MP3, "Old Artist/05 - Old Title.ogg"},
      {"c.wav", FMT_WAV, "Wav Artist/06 - Wav Title.ogg"},
  };
  for (const auto& c : cases) {
    SourceEntry entry;
    entry.m_path = dir.File(c.source);
    entry.m_format = c.format;
    std::string status;
    ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
    EXPECT_EQ(entry.m_targetPath, dir.File(c.expected));
  }
}

// The pattern's names follow the rules for existing targets: numbered,
// skipped or replaced, and the source itself never overwritten.
TEST(NamePatternSources, ExistingTargetRulesApply) {
  TempDir dir;
  test::TestOggSpec spec;
  spec.rate = 22050;
  spec.frames = 2205;
  spec.comments = {"ARTIST=A", "TITLE=song"};
  ASSERT_TRUE(test::WriteTestOgg(dir.File("song.ogg"), spec));
  ASSERT_TRUE(fs::create_directories(dir.File("A")));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("A/song.ogg"), "old"));
  SourceEntry entry;
  entry.m_path = dir.File("song.ogg");
  entry.m_format = FMT_OGG;
  ConvOptions options;
  options.OutputNamePattern = "<artist>/<title>";
  std::string status;
  ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, dir.File("A/song_1.ogg"));
  options.TargetExistsOpt = TARGET_SKIP;
  EXPECT_FALSE(MakeTargetPath(entry, FMT_OGG, options, status));
  EXPECT_EQ(status, "Target exists and skipped");
  options.TargetExistsOpt = TARGET_OVERWRITE;
  ASSERT_TRUE(MakeTargetPath(entry, FMT_OGG, options, status)) << status;
  EXPECT_EQ(entry.m_targetPath, dir.File("A/song.ogg"));
  EXPECT_EQ(test::ReadFileBytes(dir.File("A/song.ogg")), "old");
  // A pattern that names the source itself.
  options.OutputNamePattern = "<filename>";
  EXPECT_FALSE(MakeTargetPath(entry, FMT_OGG, options, status));
  EXPECT_EQ(status, "Target file name is same as original file");
}

// A path below a deep output folder is kept within the system's limit for a
// whole path: the longest parts are cut first, between characters.
TEST(NamePatternPath, FitsTheSystemsLimitForAPath) {
  const std::string accents = Repeat("\xC3\xA9", 127);
  std::vector<std::string> parts = {std::string(255, 'a'), std::string(10, 'b'), accents};
  // 3,700 bytes of folder, 4 of extension, 11 for a number, and the 13 the
  // temporary name adds once the name is under 200 bytes: 154 too many.
  ASSERT_TRUE(FitPathLimit(3700, parts, 15));
  ASSERT_LT(parts.back().size() + 15, 200u);
  std::size_t total = 3700 + 15 + 13 + parts.size() - 1;
  for (const auto& part : parts) total += part.size();
  EXPECT_LE(total, 4095u);
  EXPECT_GE(total, 4094u);  // no more cut than needed (one byte may go to an é)
  EXPECT_EQ(parts[0], std::string(parts[0].size(), 'a'));
  EXPECT_NEAR(static_cast<double>(parts[0].size()), static_cast<double>(parts[2].size()), 2.0);
  EXPECT_EQ(parts[1], std::string(10, 'b'));  // short enough to be left alone
  EXPECT_EQ(accents.substr(0, parts[2].size()), parts[2]);
  EXPECT_EQ(parts[2].size() % 2, 0u);  // never half an é
  // Parts of one byte that still do not fit.
  std::vector<std::string> tiny = {"a", "b"};
  EXPECT_FALSE(FitPathLimit(4094, tiny, 15));
}

// The temporary name a target is written under beside its final name takes
// 13 bytes more ("." before, ".XXXXXX.part" after): the parts are cut until
// that path fits too.
TEST(NamePatternPath, LeavesRoomForTheTemporaryName) {
  std::vector<std::string> parts = {std::string(150, 'a'), std::string(150, 't')};
  ASSERT_TRUE(FitPathLimit(3800, parts, 15));
  const std::size_t name = parts[1].size() + 15;
  const std::size_t temp = 3800 + parts[0].size() + 1 + name + 13;
  EXPECT_LE(temp, 4095u);
  EXPECT_GE(temp, 4094u);
  EXPECT_NEAR(static_cast<double>(parts[0].size()), static_cast<double>(parts[1].size()), 1.0);
}

// A deep output folder and long tag values: the row gets a name whose
// temporary file can be made, where it failed to create the file before.
TEST(NamePatternPath, DeepOutputFolderStillTakesTheTarget) {
  TempDir dir;
  test::TestOggSpec spec;
  spec.rate = 22050;
  spec.frames = 2205;
  spec.comments = {"ARTIST=" + std::string(200, 'a'), "TITLE=" + std::string(200, 't')};
  ASSERT_TRUE(test::WriteTestOgg(dir.File("song.ogg"), spec));
  const std::string out = test::MakeFolderOfLength(dir.File("out"), 3840);
  ASSERT_FALSE(out.empty());
  SourceEntry entry;
  entry.m_path = dir.File("song.ogg");
  entry.m_format = FMT_OGG;
  ConvOptions options;
  options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
  options.DestSpecifiedFolder = out;
  options.OutputNamePattern = "<artist>/<title>";
  for (const std::int32_t exists : {TARGET_AUTO_RENAME, TARGET_OVERWRITE}) {
    options.TargetExistsOpt = exists;
    std::string status;
    ASSERT_TRUE(MakeTargetPath(entry, FMT_WAV, options, status)) << status;
    const std::string& target = entry.m_targetPath;
    EXPECT_EQ(target.substr(0, out.size() + 2), out + "/a");
    EXPECT_EQ(target.substr(target.size() - 5), "t.wav");
    // Room for a number and the temporary name's 13 bytes, and no more cut.
    EXPECT_LE(target.size() + 11 + 13, 4095u);
    EXPECT_GE(target.size() + 11 + 13, 4094u);
  }
}

}  // namespace
}  // namespace tarnwick
