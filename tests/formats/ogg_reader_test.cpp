#include "formats/ogg_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/audio_maker.h"
#include "support/temp_dir.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

using test::Signal;
using test::TestOggSpec;

constexpr std::int16_t kUntouched = 0x5A5A;

// Everything one reader delivered up to its end.
struct ReadAllResult {
  std::vector<std::vector<std::int16_t>> channels;  // every delivered channel
  std::vector<std::int16_t> left, right;            // buffers 0 and 1
  std::vector<std::uint32_t> blockSizes;
  bool rightTouched = false;   // any block wrote into the right buffer
  bool ended = false;          // a count of 0 came with kEnd
};

// Reads until the end, at most `maxCalls` blocks (so a reader that never ends
// fails the test instead of hanging it). The caller buffers hold exactly
// kMaxBlock samples, so a block larger than that is a fault the sanitizers see.
// A mono stream is given a second buffer too, to see that it stays untouched.
ReadAllResult ReadAll(COggReader& reader, std::size_t maxCalls = 100000) {
  ReadAllResult result;
  const std::size_t delivered = static_cast<std::size_t>(std::max(reader.m_readChannels, 1));
  std::vector<std::vector<std::int16_t>> buffers(
      std::max<std::size_t>(delivered, 2), std::vector<std::int16_t>(COggReader::kMaxBlock));
  std::vector<std::int16_t*> pointers;
  for (auto& buffer : buffers) pointers.push_back(buffer.data());
  const std::vector<std::int16_t>& left = buffers[0];
  std::vector<std::int16_t>& right = buffers[1];
  result.channels.resize(delivered);
  for (std::size_t call = 0; call < maxCalls; ++call) {
    std::fill(right.begin(), right.end(), kUntouched);
    std::uint32_t count = 12345;
    const ReadStatus status = reader.ReadBlock(pointers.data(), count);
    EXPECT_NE(status, ReadStatus::kError);
    EXPECT_EQ(status == ReadStatus::kData, count > 0);
    if (count == 0) {
      result.ended = status == ReadStatus::kEnd;
      break;
    }
    result.blockSizes.push_back(count);
    result.left.insert(result.left.end(), left.begin(), left.begin() + count);
    result.right.insert(result.right.end(), right.begin(), right.begin() + count);
    for (std::size_t k = 0; k < delivered; ++k)
      result.channels[k].insert(result.channels[k].end(), buffers[k].begin(),
                                buffers[k].begin() + count);
    if (std::any_of(right.begin(), right.end(), [](std::int16_t s) { return s != kUntouched; }))
      result.rightTouched = true;
  }
  return result;
}

std::uint32_t LargestBlock(const ReadAllResult& r) {
  return r.blockSizes.empty() ? 0 : *std::max_element(r.blockSizes.begin(), r.blockSizes.end());
}

void ExpectClosedState(const COggReader& reader) {
  EXPECT_EQ(reader.m_encoderVersion, -1);
  EXPECT_EQ(reader.m_channels, -1);
  EXPECT_EQ(reader.m_sampleRate, -1);
  EXPECT_EQ(reader.m_bitRateUpper, -1);
  EXPECT_EQ(reader.m_bitRateNominal, -1);
  EXPECT_EQ(reader.m_bitRateLower, -1);
  EXPECT_TRUE(reader.m_comments.empty());
  EXPECT_EQ(reader.m_totalSamples, 0u);
}

void ExpectTone(const std::vector<std::int16_t>& samples, long rate, int channel) {
  const double expected = test::ToneFrequency(channel);
  EXPECT_NEAR(test::EstimateFrequency(samples, rate), expected, expected * 0.02)
      << "channel " << channel;
}

class OggReaderTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const TestOggSpec& spec) {
    const std::string path = dir.File(name);
    EXPECT_TRUE(test::WriteTestOgg(path, spec));
    return path;
  }
  std::string MakeWithComments(const std::vector<std::string>& comments) {
    TestOggSpec spec;
    spec.frames = 4410;
    spec.comments = comments;
    return Make("tagged.ogg", spec);
  }

  test::TempDir dir;
};

// --- Layouts: facts, block sizes, channel split ------------------------------

struct Layout {
  int channels;
  long rate;
  std::uint32_t maxBlock;  // largest block allowed for this layout
};

class OggReaderLayoutTest : public OggReaderTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(OggReaderLayoutTest, FactsBlocksAndChannelSplit) {
  const Layout layout = GetParam();
  TestOggSpec spec;
  spec.channels = layout.channels;
  spec.rate = layout.rate;
  spec.frames = static_cast<std::size_t>(layout.rate);  // one second
  spec.headerBitRateUpper = 320000;
  spec.headerBitRateNominal = 128000;
  spec.headerBitRateLower = 32000;
  const std::string path = Make("layout.ogg", spec);

  COggReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.m_encoderVersion, 0);
  EXPECT_EQ(reader.m_channels, layout.channels);
  EXPECT_EQ(reader.m_sampleRate, layout.rate);
  EXPECT_EQ(reader.m_bitRateUpper, 320000);
  EXPECT_EQ(reader.m_bitRateNominal, 128000);
  EXPECT_EQ(reader.m_bitRateLower, 32000);
  EXPECT_EQ(reader.m_totalSamples, spec.frames);

  const ReadAllResult r = ReadAll(reader);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.left.size(), spec.frames);
  EXPECT_LE(LargestBlock(r), layout.maxBlock);
  ExpectTone(r.left, layout.rate, 0);
  if (layout.channels == 1) {
    EXPECT_FALSE(r.rightTouched);
  } else {
    ExpectTone(r.right, layout.rate, 1);
  }

  // Reading on after the end keeps answering "at end".
  std::vector<std::int16_t> buffers(static_cast<std::size_t>(layout.channels) *
                                    COggReader::kMaxBlock);
  std::vector<std::int16_t*> channels;
  for (int k = 0; k < layout.channels; ++k)
    channels.push_back(buffers.data() + k * COggReader::kMaxBlock);
  std::uint32_t count = 99;
  EXPECT_EQ(reader.ReadBlock(channels.data(), count), ReadStatus::kEnd);
  EXPECT_EQ(count, 0u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, OggReaderLayoutTest,
                         ::testing::Values(Layout{1, 44100, 1152}, Layout{2, 48000, 1024},
                                           Layout{6, 22050, 2048 / 6}, Layout{8, 8000, 2048 / 8}),
                         [](const auto& info) {
                           return std::to_string(info.param.channels) + "ch" +
                                  std::to_string(info.param.rate);
                         });

// --- Chained files -----------------------------------------------------------

TEST_F(OggReaderTest, ChainedFileCountsEveryLinkAndFollowsEachLinksLayout) {
  // Each link spans several pages: libvorbisfile skips the audio of a
  // leading link that fits on a single page.
  TestOggSpec stereo;
  stereo.channels = 2;
  stereo.rate = 44100;
  stereo.frames = 3 * 44100;
  stereo.comments = {"TITLE=first link"};
  TestOggSpec mono;
  mono.channels = 1;
  mono.rate = 22050;
  mono.frames = 8 * 22050;
  mono.comments = {"TITLE=second link"};

  TestOggSpec six;
  six.channels = 6;
  six.rate = 22050;
  six.frames = 3 * 22050;
  six.comments = {"TITLE=six channels"};

  struct Case {
    const char* name;
    std::vector<TestOggSpec> links;
  };
  const Case cases[] = {{"stereo then mono", {stereo, mono}},
                        {"mono then stereo", {mono, stereo}},
                        {"six then stereo", {six, stereo}},
                        {"stereo then six", {stereo, six}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestOggSpec& first = c.links[0];
    const TestOggSpec& second = c.links[1];
    const std::string path = dir.File("chain.ogg");
    ASSERT_TRUE(test::WriteTestOggChain(path, c.links));

    COggReader reader;
    ASSERT_TRUE(reader.Open(path));
    // The length in samples of the first link's rate; the blocks bring
    // each link's samples at its own rate.
    EXPECT_EQ(reader.m_totalSamples, first.frames + second.frames * first.rate / second.rate);
    EXPECT_EQ(reader.m_blockSamples, first.frames + second.frames);
    EXPECT_EQ(reader.m_channels, first.channels);
    EXPECT_EQ(reader.m_sampleRate, first.rate);
    EXPECT_EQ(reader.m_comments, first.comments);

    const ReadAllResult r = ReadAll(reader);
    EXPECT_TRUE(r.ended);
    ASSERT_EQ(r.left.size(), first.frames + second.frames);
    EXPECT_LE(LargestBlock(r), COggReader::kMaxBlock);

    // The second link's tone (its channel 0) arrives in the left buffer, and
    // a mono link after a stereo one is given to both sides.
    const std::vector<std::int16_t> tailLeft(r.left.begin() + first.frames, r.left.end());
    ExpectTone(tailLeft, second.rate, 0);
    if (first.channels == 2 && second.channels == 1) {
      const std::vector<std::int16_t> tailRight(r.right.begin() + first.frames, r.right.end());
      EXPECT_EQ(tailRight, tailLeft);
    }
    // The buffers are as many as the widest link has channels, and the last
    // block's layout is the second link's.
    const int widest = std::max(first.channels, second.channels);
    EXPECT_EQ(reader.m_readChannels, widest);
    EXPECT_EQ(reader.BlockLayout().positions, VorbisLayout(second.channels).positions);
    // Every channel of the first link is delivered throughout, and every one
    // of a wider second link: those the second link has carry its tones, the
    // others repeat its channel 0.
    ASSERT_EQ(r.channels.size(), static_cast<std::size_t>(widest));
    for (int k = 1; k < widest; ++k) {
      SCOPED_TRACE("channel " + std::to_string(k));
      const std::vector<std::int16_t> tail(r.channels[k].begin() + first.frames,
                                           r.channels[k].end());
      if (k < second.channels) {
        ExpectTone(tail, second.rate, k);
      } else {
        EXPECT_EQ(tail, tailLeft);
      }
    }
  }
}

// A chain whose links change rate: each block tells the rate of the link it
// came from, and a leading link that fits on a single page keeps its samples.
TEST_F(OggReaderTest, ChainedLinksReportTheirRatesAndATinyFirstLinkIsKept) {
  TestOggSpec tiny;
  tiny.channels = 2;
  tiny.rate = 44100;
  tiny.frames = 1500;  // one page of audio
  tiny.comments = {"TITLE=tiny"};
  TestOggSpec longer;
  longer.channels = 1;
  longer.rate = 22050;
  longer.frames = 2 * 22050;

  struct Case {
    const char* name;
    std::vector<TestOggSpec> links;
  };
  const Case cases[] = {{"tiny first link", {tiny, longer}},
                        {"tiny middle link", {longer, tiny, longer}},
                        {"tiny last link", {longer, tiny}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("chain.ogg");
    ASSERT_TRUE(test::WriteTestOggChain(path, c.links));
    std::string first;
    ASSERT_TRUE(test::EncodeTestOgg(c.links[0], 0, first));
    if (c.links[0].frames == tiny.frames) {
      ASSERT_EQ(test::SplitOggPages(first).size(), 3u);  // two header pages, one audio page
    }

    COggReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::size_t frames = 0, duration = 0;
    for (const TestOggSpec& link : c.links) {
      frames += link.frames;
      duration += link.frames * c.links[0].rate / link.rate;
    }
    EXPECT_EQ(reader.m_totalSamples, duration);
    EXPECT_EQ(reader.m_blockSamples, frames);
    EXPECT_EQ(reader.m_sampleRate, c.links[0].rate);
    EXPECT_EQ(reader.m_comments, c.links[0].comments);

    // Read block by block, gathering each rate's samples of channel 0.
    std::vector<std::int16_t> buffers(2 * COggReader::kMaxBlock);
    std::int16_t* const channels[] = {buffers.data(), buffers.data() + COggReader::kMaxBlock};
    std::vector<std::pair<int, std::size_t>> runs;  // rate, samples
    std::vector<std::int16_t> samples;
    std::uint32_t count = 0;
    while (reader.ReadBlock(channels, count) == ReadStatus::kData) {
      const int rate = reader.BlockRate();
      if (runs.empty() || runs.back().first != rate) runs.emplace_back(rate, 0);
      runs.back().second += count;
      samples.insert(samples.end(), channels[0], channels[0] + count);
    }
    ASSERT_EQ(runs.size(), c.links.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < runs.size(); ++k) {
      SCOPED_TRACE("link " + std::to_string(k));
      EXPECT_EQ(runs[k].first, c.links[k].rate);
      EXPECT_EQ(runs[k].second, c.links[k].frames);
      const std::vector<std::int16_t> link(samples.begin() + at,
                                           samples.begin() + at + runs[k].second);
      EXPECT_GT(test::ToneLevel(link, c.links[k].rate, test::ToneFrequency(0)), 0.3);
      at += runs[k].second;
    }
  }
}

// The start is trimmed by exactly what the first granule position says,
// counting every audio packet from the first, also where that one shares the
// page that ends the headers; the length is the last granule position.
TEST_F(OggReaderTest, StartIsTrimmedByWhatTheFirstGranulePositionSays) {
  TestOggSpec spec;
  spec.channels = 2;
  spec.frames = 30000;
  spec.signal = Signal::kNoise;  // audio over several pages
  std::string plain;
  ASSERT_TRUE(test::EncodeTestOgg(spec, 7, plain));
  const std::string plainPath = dir.File("plain.ogg");
  ASSERT_TRUE(test::WriteFileBytes(plainPath, plain));
  COggReader plainReader;
  ASSERT_TRUE(plainReader.Open(plainPath));
  const ReadAllResult whole = ReadAll(plainReader);
  ASSERT_EQ(whole.left.size(), spec.frames);

  struct Case {
    bool audioOnHeaderPage;
    std::int64_t cut;
  };
  for (const Case c : {Case{true, 0}, Case{true, 128}, Case{false, 1500}, Case{true, 1500}}) {
    SCOPED_TRACE(std::string(c.audioOnHeaderPage ? "shared header page" : "own page") +
                 ", cut " + std::to_string(c.cut));
    std::string repaged;
    ASSERT_TRUE(test::RepageTestOgg(plain, c.audioOnHeaderPage, c.cut, repaged));
    const std::string path = dir.File("repaged.ogg");
    ASSERT_TRUE(test::WriteFileBytes(path, repaged));

    COggReader reader;
    ASSERT_TRUE(reader.Open(path));
    const std::size_t expected = spec.frames - static_cast<std::size_t>(c.cut);
    EXPECT_EQ(reader.m_totalSamples, expected);
    EXPECT_EQ(reader.m_blockSamples, expected);
    const ReadAllResult r = ReadAll(reader);
    ASSERT_EQ(r.left.size(), expected);
    EXPECT_TRUE(std::equal(r.left.begin(), r.left.end(), whole.left.begin() + c.cut));
    EXPECT_TRUE(std::equal(r.right.begin(), r.right.end(), whole.right.begin() + c.cut));
  }
}

// A link whose audio pages state no granule position has no start to trim:
// its packets are decoded whole, at the end of the file and ahead of a
// further link alike.
TEST_F(OggReaderTest, LinkWithoutGranulePositionsIsDecodedWhole) {
  TestOggSpec first;
  first.channels = 1;
  first.frames = 3 * 44100;
  first.signal = Signal::kNoise;  // audio over several pages
  TestOggSpec second = first;
  second.rate = 22050;
  std::string bytes;
  ASSERT_TRUE(test::EncodeTestOgg(first, 3, bytes));
  // The pages after the two header pages, each with no position (-1).
  std::string unplaced;
  std::vector<std::string> pages = test::SplitOggPages(bytes);
  ASSERT_GT(pages.size(), 3u);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    std::string& page = pages[k];
    if (k >= 2) {
      std::memset(page.data() + 6, 0xFF, 8);
      ogg_page view{};
      view.header = reinterpret_cast<unsigned char*>(page.data());
      view.header_len = 27 + static_cast<unsigned char>(page[26]);
      view.body = view.header + view.header_len;
      view.body_len = static_cast<long>(page.size()) - view.header_len;
      ogg_page_checksum_set(&view);
    }
    unplaced += page;
  }
  std::string next;
  ASSERT_TRUE(test::EncodeTestOgg(second, 4, next));
  for (const bool followed : {false, true}) {
    SCOPED_TRACE(followed ? "a link follows" : "alone");
    const std::string path = dir.File("unplaced.ogg");
    ASSERT_TRUE(test::WriteFileBytes(path, followed ? unplaced + next : unplaced));
    COggReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<std::int16_t> buffer(COggReader::kMaxBlock);
    std::int16_t* const channels[] = {buffer.data()};
    std::size_t atFirstRate = 0, atSecondRate = 0;
    for (std::uint32_t count = 0; reader.ReadBlock(channels, count) == ReadStatus::kData;)
      (reader.BlockRate() == first.rate ? atFirstRate : atSecondRate) += count;
    EXPECT_GE(atFirstRate, first.frames);
    EXPECT_LE(atFirstRate, first.frames + 2048);
    EXPECT_EQ(atSecondRate, followed ? second.frames : 0u);
  }
}

// A link whose comment page is lost is passed over; the links after it
// still arrive.
TEST_F(OggReaderTest, LinkWithBrokenHeadersIsPassedOverAndTheNextLinksArrive) {
  TestOggSpec first;
  first.frames = 22050;
  TestOggSpec broken;
  broken.frames = 44100;
  broken.signal = Signal::kNoise;  // audio over several pages
  broken.comments = {"TITLE=lost"};
  TestOggSpec last;
  last.channels = 1;
  last.rate = 22050;
  last.frames = 11025;
  std::string a, b, c;
  ASSERT_TRUE(test::EncodeTestOgg(first, 1, a));
  ASSERT_TRUE(test::EncodeTestOgg(broken, 2, b));
  ASSERT_TRUE(test::EncodeTestOgg(last, 3, c));
  std::vector<std::string> pages = test::SplitOggPages(b);
  ASSERT_GT(pages.size(), 3u);
  pages.erase(pages.begin() + 1);  // the comment and setup headers
  std::string damaged = a;
  for (const std::string& page : pages) damaged += page;
  damaged += c;
  const std::string path = dir.File("broken-link.ogg");
  ASSERT_TRUE(test::WriteFileBytes(path, damaged));

  COggReader reader;
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.m_totalSamples, first.frames + last.frames * 2);  // 22050 Hz after 44100 Hz
  std::vector<std::int16_t> buffers(2 * COggReader::kMaxBlock);
  std::int16_t* const channels[] = {buffers.data(), buffers.data() + COggReader::kMaxBlock};
  std::size_t at44100 = 0, at22050 = 0;
  std::uint32_t count = 0;
  while (reader.ReadBlock(channels, count) == ReadStatus::kData)
    (reader.BlockRate() == 44100 ? at44100 : at22050) += count;
  EXPECT_EQ(at44100, first.frames);
  EXPECT_EQ(at22050, last.frames);
}

// --- Comments and tags -------------------------------------------------------

struct TagCase {
  const char* name;
  std::vector<std::string> comments;
  TagTexts expected;
};

TEST_F(OggReaderTest, GetTagsFindsKeysIgnoringCaseLastOneWinsValuesWhole) {
  const TagCase cases[] = {
      {"all seven",
       {"TITLE=Song", "ARTIST=Band", "ALBUM=Record", "DATE=2004-05-06", "GENRE=Jazz",
        "COMMENT=Nice", "TRACKNUMBER=7"},
       {"Song", "Band", "Record", "2004-05-06", "Jazz", "Nice", "7"}},
      {"lower and mixed case keys",
       {"title=Quiet", "Artist=Someone", "tracknumber=2"},
       {"Quiet", "Someone", "", "", "", "", "2"}},
      {"last of repeated keys", {"TITLE=first", "title=second"}, {"second", "", "", "", "", "", ""}},
      {"track with total", {"TRACKNUMBER=3/12"}, {"", "", "", "", "", "", "3/12"}},
      {"key needs its '='",
       {"TITLEX=no", "TITLE", "COMMENT=a=b", "DATE="},
       {"", "", "", "", "", "a=b", ""}},
      {"no comments", {}, {}},
  };
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.name);
    COggReader reader;
    ASSERT_TRUE(reader.Open(MakeWithComments(c.comments)));
    TagTexts tags{"x", "x", "x", "x", "x", "x", "x"};  // every output is overwritten
    reader.GetTags(tags);
    EXPECT_EQ(tags.title, c.expected.title);
    EXPECT_EQ(tags.artist, c.expected.artist);
    EXPECT_EQ(tags.album, c.expected.album);
    EXPECT_EQ(tags.date, c.expected.date);
    EXPECT_EQ(tags.genre, c.expected.genre);
    EXPECT_EQ(tags.comment, c.expected.comment);
    EXPECT_EQ(tags.track, c.expected.track);
  }
}

TEST_F(OggReaderTest, CommentsKeepValidUtf8WholeAndSkipInvalidOnes) {
  const std::string longValue(5000, 'L');
  const std::vector<std::string> written = {
      "TITLE=Caf\xC3\xA9",                // two-byte sequence
      "ARTIST=\xE2\x82\xAC uro",          // three-byte
      "ALBUM=Notes \xF0\x9F\x8E\xB5",     // four-byte
      "GENRE=\xFF\xFE broken",            // invalid bytes: skipped
      "COMMENT=cut \xE2\x82",             // sequence cut short: skipped
      "DATE=\xED\xA0\x80",                // surrogate: skipped
      "COMMENT=" + longValue,             // far beyond 1024 bytes
  };
  COggReader reader;
  ASSERT_TRUE(reader.Open(MakeWithComments(written)));
  const std::vector<std::string> expected = {written[0], written[1], written[2], written[6]};
  EXPECT_EQ(reader.m_comments, expected);
  TagTexts tags;
  reader.GetTags(tags);
  EXPECT_EQ(tags.album, "Notes \xF0\x9F\x8E\xB5");
  EXPECT_EQ(tags.genre, "");
  EXPECT_EQ(tags.comment, longValue);
}

// The comment header is read field by field as its pages arrive: a field
// spread over many pages comes whole, one longer than any tag keeps (a
// picture over the cap) is passed over, and the fields around it stay.
TEST_F(OggReaderTest, CommentsOverManyPagesArriveWholeAndOversizedOnesAreDropped) {
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(300000, 'Q');
  const std::string oversized =
      "METADATA_BLOCK_PICTURE=" + std::string(kLongestUsefulComment, 'A');
  struct Case {
    const char* name;
    std::vector<std::string> written, expected;
  };
  const Case cases[] = {
      {"a picture over many pages", {"TITLE=a", picture, "ARTIST=b"}, {"TITLE=a", picture, "ARTIST=b"}},
      {"a picture over the cap", {"TITLE=a", oversized, "ARTIST=b"}, {"TITLE=a", "ARTIST=b"}},
      {"only an oversized field", {oversized}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    COggReader reader;
    ASSERT_TRUE(reader.Open(MakeWithComments(c.written)));
    EXPECT_EQ(reader.m_comments == c.expected, true);
    EXPECT_EQ(reader.m_comments.size(), c.expected.size());
    EXPECT_EQ(reader.m_totalSamples, 4410u);
    EXPECT_EQ(ReadAll(reader).left.size(), 4410u);
  }
}

TEST(OggReaderDecodeUtf8Test, StopsAtZeroByteAndRefusesInvalidText) {
  EXPECT_EQ(DecodeUtf8(std::string_view("A=b\0c", 5)), std::optional<std::string>("A=b"));
  EXPECT_EQ(DecodeUtf8("A=\xC3\xA9"), std::optional<std::string>("A=\xC3\xA9"));
  EXPECT_EQ(DecodeUtf8("A=\xC3"), std::nullopt);
  EXPECT_EQ(DecodeUtf8("A=\xC0\xAF"), std::nullopt);  // overlong
}

// --- Refusals, damage, reopening ---------------------------------------------

TEST_F(OggReaderTest, RefusesWhatIsNotOggVorbisAndStaysClosed) {
  TestOggSpec spec;
  spec.frames = 22050;
  std::string good;
  ASSERT_TRUE(test::EncodeTestOgg(spec, 7, good));
  ASSERT_TRUE(test::WriteTestWav16(dir.File("tone.wav"), 2, 44100,
                                   test::MakePcm(2, 44100, 4410, Signal::kTone)));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("empty.ogg"), ""));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("text.ogg"), "This is not an Ogg Vorbis file.\n"));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("head.ogg"), good.substr(0, 60)));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("zeros.ogg"), std::string(8192, '\0')));

  for (const char* name :
       {"missing.ogg", "empty.ogg", "text.ogg", "tone.wav", "head.ogg", "zeros.ogg", ""}) {
    SCOPED_TRACE(name);
    COggReader reader;
    EXPECT_FALSE(reader.Open(dir.File(name)));  // "" names the folder itself
    ExpectClosedState(reader);
    const ReadAllResult r = ReadAll(reader, 2);
    EXPECT_TRUE(r.ended);
    EXPECT_TRUE(r.left.empty());
  }
}

TEST_F(OggReaderTest, FailedOpenAfterASuccessfulOneLeavesTheReaderClosed) {
  TestOggSpec spec;
  spec.frames = 4410;
  spec.comments = {"TITLE=x"};
  COggReader reader;
  ASSERT_TRUE(reader.Open(Make("good.ogg", spec)));
  ASSERT_TRUE(test::WriteFileBytes(dir.File("bad.ogg"), "nonsense"));
  EXPECT_FALSE(reader.Open(dir.File("bad.ogg")));
  ExpectClosedState(reader);
  EXPECT_TRUE(ReadAll(reader, 2).left.empty());
}

TEST_F(OggReaderTest, TruncatedAndDamagedFilesEndCleanly) {
  TestOggSpec spec;
  spec.frames = 4 * 44100;
  spec.signal = Signal::kNoise;  // many pages
  std::string good;
  ASSERT_TRUE(test::EncodeTestOgg(spec, 7, good));
  ASSERT_GT(good.size(), 40000u);

  struct Damage {
    std::string name;
    std::string bytes;
    bool mustOpen;
    double minShare;  // of the frames that must still be decoded
  };
  std::vector<Damage> damages;
  for (int percent : {5, 20, 50, 80, 99}) {
    damages.push_back({"cut at " + std::to_string(percent) + "%",
                       good.substr(0, good.size() * percent / 100), false, 0.0});
  }
  std::string overwritten = good;
  std::fill_n(overwritten.begin() + overwritten.size() / 2, 4096, '\x55');
  damages.push_back({"4 KB overwritten in the middle", overwritten, true, 0.8});
  std::string scrambled = good;
  std::uint32_t state = 99;
  for (std::size_t i = scrambled.size() / 3; i < scrambled.size() * 2 / 3; i += 97) {
    state = state * 1664525u + 1013904223u;
    scrambled[i] = static_cast<char>(state >> 24);
  }
  damages.push_back({"bytes scrambled across the middle third", scrambled, true, 0.3});

  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string path = dir.File("damaged.ogg");
    ASSERT_TRUE(test::WriteFileBytes(path, d.bytes));
    COggReader reader;
    const bool opened = reader.Open(path);
    if (d.mustOpen) {
      ASSERT_TRUE(opened);
    }
    if (!opened) {
      ExpectClosedState(reader);
      continue;
    }
    const ReadAllResult r = ReadAll(reader, 10000);
    EXPECT_TRUE(r.ended);
    EXPECT_LE(LargestBlock(r), 1024u);
    EXPECT_LE(r.left.size(), spec.frames + 4096);
    EXPECT_GE(static_cast<double>(r.left.size()), d.minShare * spec.frames);
  }
}

// A page that continues a packet whose start is missing, with a page number
// that leaves a gap: the decoder reports one hole for it and nothing else.
std::string OrphanPage(int serial, std::uint32_t pageNumber) {
  unsigned char header[28] = {'O', 'g', 'g', 'S', 0, 1};
  std::memset(header + 6, 0xFF, 8);  // no granule position
  for (int i = 0; i < 4; ++i) {
    header[14 + i] = static_cast<unsigned char>(static_cast<std::uint32_t>(serial) >> (8 * i));
    header[18 + i] = static_cast<unsigned char>(pageNumber >> (8 * i));
  }
  header[26] = 1;    // one segment
  header[27] = 100;  // ending the packet
  unsigned char body[100] = {};
  ogg_page page{header, 28, body, 100};
  ogg_page_checksum_set(&page);
  return std::string(reinterpret_cast<char*>(header), 28) + std::string(reinterpret_cast<char*>(body), 100);
}

TEST_F(OggReaderTest, LongRunOfGapsIsPassedOverAndDecodingGoesOn) {
  TestOggSpec spec;
  spec.frames = 4 * 44100;
  spec.signal = Signal::kNoise;
  std::string good;
  ASSERT_TRUE(test::EncodeTestOgg(spec, 4242, good));
  const std::vector<std::string> pages = test::SplitOggPages(good);
  ASSERT_GT(pages.size(), 8u);
  std::string damaged;
  const std::size_t middle = pages.size() / 2;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    damaged += pages[i];
    if (i == middle) {
      for (std::uint32_t k = 0; k < 300; ++k) damaged += OrphanPage(4242, 100000 + 2 * k);
    }
  }
  const std::string path = dir.File("gaps.ogg");
  ASSERT_TRUE(test::WriteFileBytes(path, damaged));

  COggReader reader;
  ASSERT_TRUE(reader.Open(path));
  const ReadAllResult r = ReadAll(reader);
  EXPECT_TRUE(r.ended);
  EXPECT_GE(static_cast<double>(r.left.size()), 0.9 * spec.frames);
  EXPECT_LE(r.left.size(), spec.frames);
}

TEST_F(OggReaderTest, ReopensAfterCloseAndCloseIsSafeTwice) {
  TestOggSpec stereo;
  stereo.frames = 44100;
  stereo.comments = {"TITLE=stereo"};
  TestOggSpec mono;
  mono.channels = 1;
  mono.rate = 32000;
  mono.frames = 16000;
  const std::string stereoPath = Make("stereo.ogg", stereo);
  const std::string monoPath = Make("mono.ogg", mono);

  COggReader reader;
  reader.Close();  // closing a fresh reader does nothing
  ExpectClosedState(reader);
  ASSERT_TRUE(reader.Open(stereoPath));
  std::int16_t left[COggReader::kMaxBlock], right[COggReader::kMaxBlock];
  std::int16_t* const channels[] = {left, right};
  std::uint32_t count = 0;
  reader.ReadBlock(channels, count);  // stop early
  EXPECT_GT(count, 0u);
  reader.Close();
  ExpectClosedState(reader);
  reader.Close();
  ExpectClosedState(reader);

  ASSERT_TRUE(reader.Open(monoPath));
  EXPECT_EQ(reader.m_channels, 1);
  EXPECT_EQ(reader.m_sampleRate, 32000);
  EXPECT_TRUE(reader.m_comments.empty());
  const ReadAllResult r = ReadAll(reader);
  EXPECT_EQ(r.left.size(), mono.frames);
  EXPECT_FALSE(r.rightTouched);

  // Open on an open reader starts over on the new file.
  ASSERT_TRUE(reader.Open(stereoPath));
  EXPECT_EQ(reader.m_channels, 2);
  EXPECT_EQ(ReadAll(reader).left.size(), stereo.frames);
}

TEST_F(OggReaderTest, StreamWithoutSeekingHasLengthZeroAndStillDecodes) {
  TestOggSpec spec;
  spec.frames = 22050;
  std::string bytes;
  ASSERT_TRUE(test::EncodeTestOgg(spec, 5, bytes));
  const std::string path = dir.File("pipe.ogg");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  COggReader reader;
  const bool opened = reader.Open(path);
  const std::uint32_t total = reader.m_totalSamples;
  ReadAllResult r;
  if (opened) r = ReadAll(reader);
  reader.Close();
  writer.join();
  std::signal(SIGPIPE, previous);

  ASSERT_TRUE(opened);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(r.left.size(), spec.frames);
  EXPECT_TRUE(r.ended);
}

}  // namespace
}  // namespace tarnwick
