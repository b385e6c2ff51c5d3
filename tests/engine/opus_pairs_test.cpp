// Opus in every pair: every source to an Opus target and an Opus source to
// every target, through the product's pipeline; tags and pictures both
// ways; the Opus options; a damaged source. Targets are read back with the
// codec libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/batch_converter.h"
#include "engine/format_registry.h"
#include "engine/plain_window.h"
#include "engine/source_list.h"
#include "platform/files.h"
#include "support/audio_length.h"
#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/run_program.h"
#include "support/mp3_maker.h"
#include "support/mp3_probe.h"
#include "support/opus_maker.h"
#include "support/tag_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"
#include "tags/vorbis_comment_map.h"

namespace tarnwick {
namespace {

using namespace test;

bool Convert(AudioFormat from, AudioFormat to, const std::string& source,
             const std::string& target, const ConvOptions& options, RowControl& row) {
  return ConvertFile(*FormatOf(from), *FormatOf(to), source, target, options, row);
}

// A target decoded: its rate and each channel as 16-bit samples.
struct Decoded {
  long rate = 0;
  std::vector<std::vector<std::int16_t>> channels;
  std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

Decoded DecodeTarget(const std::string& path, AudioFormat format) {
  Decoded d;
  std::vector<std::int16_t> interleaved;
  int count = 0;
  if (format == FMT_OPUS) {
    DecodedOpus o;
    EXPECT_TRUE(DecodeOpusFile(path, o));
    d.rate = 48000;
    count = o.channels;
    interleaved = ToS16(o.samples);
  } else if (format == FMT_OGG) {
    DecodedOgg o;
    EXPECT_TRUE(DecodeOggFile(path, o));
    d.rate = o.rate;
    count = o.channels;
    interleaved = o.samples;
  } else if (format == FMT_MP3) {
    Mp3Decoded m;
    EXPECT_TRUE(DecodeMp3File(path, m));
    d.rate = m.sampleRate;
    count = m.channels;
    interleaved = m.pcm;
  } else {
    // A reader of the format, for WAV and any other target.
    const std::unique_ptr<AudioReader> reader = FormatOf(format)->makeReader();
    EXPECT_TRUE(reader->OpenSource(path));
    d.rate = reader->Facts().rate;
    count = reader->Facts().layout.Channels();
    std::vector<std::vector<std::int16_t>> blocks(static_cast<std::size_t>(count),
                                                  std::vector<std::int16_t>(AudioReader::kMaxBlock));
    std::vector<void*> pointers;
    for (auto& b : blocks) pointers.push_back(b.data());
    EXPECT_EQ(reader->Facts().sample.type, SampleType::kS16);
    std::uint32_t n = 0;
    d.channels.resize(static_cast<std::size_t>(count));
    ReadStatus status;
    do {
      status = reader->Read(pointers.data(), n);
      for (int k = 0; k < count; ++k)
        d.channels[k].insert(d.channels[k].end(), blocks[k].begin(), blocks[k].begin() + n);
    } while (status == ReadStatus::kData);
    return d;
  }
  for (int k = 0; k < count; ++k) d.channels.push_back(ChannelOf(interleaved, count, k));
  return d;
}

// The source's facts as its reader gives them.
StreamFacts FactsOf(const std::string& path, AudioFormat format) {
  const std::unique_ptr<AudioReader> reader = FormatOf(format)->makeReader();
  EXPECT_TRUE(reader->OpenSource(path)) << path;
  return reader->Facts();
}

std::size_t Ceil48k(std::uint64_t frames, int rate) {
  return static_cast<std::size_t>((frames * 48000 + static_cast<std::uint64_t>(rate) - 1) /
                                  static_cast<std::uint64_t>(rate));
}

// The level of `channel`'s tone (ToneFrequency) over the middle half.
double MiddleLevel(const std::vector<std::int16_t>& samples, long rate, double hz) {
  const std::vector<std::int16_t> middle(samples.begin() + samples.size() / 4,
                                         samples.begin() + samples.size() * 3 / 4);
  return ToneLevel(middle, rate, hz);
}

struct Source {
  const char* name;
  AudioFormat format;
  const char* file;
  std::function<bool(const std::string&)> make;
  int channels;  // of the source
};

const std::vector<Source>& Sources() {
  static const std::vector<Source> sources = {
      {"Wav44Stereo", FMT_WAV, "src.wav",
       [](const std::string& p) {
         return WriteTestWav16(p, 2, 44100, MakePcm(2, 44100, 44100, Signal::kTone));
       },
       2},
      {"Wav22Mono", FMT_WAV, "src.wav",
       [](const std::string& p) {
         return WriteTestWav16(p, 1, 22050, MakePcm(1, 22050, 22050, Signal::kTone));
       },
       1},
      {"Mp3", FMT_MP3, "src.mp3",
       [](const std::string& p) {
         TestMp3File f;
         f.audio.toneHz = ToneFrequency(0);
         f.audio.infoHeader = true;
         return WriteTestMp3(p, f);
       },
       2},
      {"Ogg32k", FMT_OGG, "src.ogg",
       [](const std::string& p) {
         TestOggSpec s;
         s.rate = 32000;
         s.frames = 32000;
         return WriteTestOgg(p, s);
       },
       2},
      {"Opus", FMT_OPUS, "src.opus",
       [](const std::string& p) {
         TestOpusSpec s;
         s.rate = 44100;
         s.frames = 44100;
         return WriteTestOpus(p, s);
       },
       2},
      {"OpusMono", FMT_OPUS, "src.opus",
       [](const std::string& p) {
         TestOpusSpec s;
         s.channels = 1;
         return WriteTestOpus(p, s);
       },
       1},
      {"OpusSurround", FMT_OPUS, "src.opus",
       [](const std::string& p) {
         TestOpusSpec s;
         s.channels = 6;
         s.kbps = 256;
         return WriteTestOpus(p, s);
       },
       6},
  };
  return sources;
}

struct PairCase {
  std::size_t source;
  AudioFormat target;
};

std::vector<PairCase> PairCases() {
  std::vector<PairCase> cases;
  for (std::size_t s = 0; s < Sources().size(); ++s) {
    for (const FormatRow* target : TargetFormats()) {
      // Opus from every source, every target from an Opus source.
      if (Sources()[s].format == FMT_OPUS || target->format == FMT_OPUS)
        cases.push_back({s, target->format});
    }
  }
  return cases;
}

class OpusPairTest : public ::testing::TestWithParam<PairCase> {};

// The target holds the source's whole length (to the sample where both
// formats are gapless), its channels (surround mixed down by position, kept
// whole in FLAC in WAVE order) and its level.
TEST_P(OpusPairTest, ConvertsWholeAndInPlace) {
  const Source& source = Sources()[GetParam().source];
  const AudioFormat to = GetParam().target;
  TempDir dir;
  const std::string src = dir.File(source.file);
  ASSERT_TRUE(source.make(src));
  const std::string out = dir.File(std::string("out") + FormatOf(to)->extension);
  TestRow row;
  ASSERT_TRUE(Convert(source.format, to, src, out, ConvOptions(), row)) << row.control.Reason();
  EXPECT_GT(CompleteFileSeconds(out, to), 0.9);

  const StreamFacts facts = FactsOf(src, source.format);
  const Decoded d = DecodeTarget(out, to);
  const int channels = to == FMT_FLAC ? source.channels : std::min(source.channels, 2);
  ASSERT_EQ(d.channels.size(), static_cast<std::size_t>(channels));
  if (to == FMT_OPUS) {
    EXPECT_EQ(d.Frames(), Ceil48k(facts.length, facts.rate));
  } else if (to != FMT_MP3) {
    // A 48 kHz source keeps its rate and every sample.
    EXPECT_EQ(d.rate, 48000);
    EXPECT_EQ(d.Frames(), facts.length);
  } else {
    EXPECT_NEAR(double(d.Frames()) / d.rate, double(facts.length) / facts.rate, 0.06);
  }
  if (source.channels == 6) {
    // Vorbis order: front left (300 Hz) sounds on the left only, front right
    // (700 Hz) on the right only.
    EXPECT_GT(MiddleLevel(d.channels[0], d.rate, ToneFrequency(0)), 0.1);
    EXPECT_LT(MiddleLevel(d.channels[0], d.rate, ToneFrequency(2)), 0.02);
    EXPECT_GT(MiddleLevel(d.channels[1], d.rate, ToneFrequency(2)), 0.1);
    EXPECT_LT(MiddleLevel(d.channels[1], d.rate, ToneFrequency(0)), 0.02);
  } else {
    EXPECT_NEAR(MiddleLevel(d.channels[0], d.rate, ToneFrequency(0)), 0.5, 0.06);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, OpusPairTest, ::testing::ValuesIn(PairCases()),
                         [](const ::testing::TestParamInfo<PairCase>& info) {
                           return std::string(Sources()[info.param.source].name) + "To" +
                                  FormatOf(info.param.target)->name;
                         });

// With surround sources not mixed down, an automatic Opus target keeps
// every channel of a 5.1 WAV in Opus's surround mapping, each at its
// position (ffprobe's reading and the decoded tones); mixed down, it is
// stereo as before.
TEST(OpusSurround, KeepsEveryChannelWhenNotMixedDown) {
  TempDir dir;
  const std::string src = dir.File("src.wav");
  ASSERT_TRUE(WriteTestWav16(src, 6, 48000, MakePcm(6, 48000, 48000, Signal::kTone)));
  for (const std::int32_t mix : {0, 1}) {
    SCOPED_TRACE(mix);
    ConvOptions options;
    options.ConvertAllPairs = 1;
    options.MixSurroundDown = mix;
    const std::string out = dir.File("out.opus");
    TestRow row;
    ASSERT_TRUE(Convert(FMT_WAV, FMT_OPUS, src, out, options, row)) << row.control.Reason();
    const Decoded d = DecodeTarget(out, FMT_OPUS);
    if (mix != 0) {
      EXPECT_EQ(d.channels.size(), 2u);
      continue;
    }
    ASSERT_EQ(d.channels.size(), 6u);
    const std::string ffprobe = FindProgram("ffprobe");
    ASSERT_FALSE(ffprobe.empty());
    const ProgramResult probed =
        RunProgram(ffprobe, {"-v", "error", "-show_entries", "stream=channels,channel_layout",
                             "-of", "default=nw=1", out});
    EXPECT_NE(probed.out.find("channels=6"), std::string::npos) << probed.out;
    EXPECT_NE(probed.out.find("channel_layout=5.1"), std::string::npos) << probed.out;
    // WAVE order in (FL FR FC LFE BL BR), Vorbis order out (FL FC FR BL BR
    // LFE); the low-frequency channel is band-limited by the encoder.
    const int sourceOf[5] = {0, 2, 1, 4, 5};
    for (int k = 0; k < 5; ++k) {
      SCOPED_TRACE(k);
      EXPECT_GT(MiddleLevel(d.channels[k], d.rate, ToneFrequency(sourceOf[k])), 0.3);
      EXPECT_LT(MiddleLevel(d.channels[k], d.rate, ToneFrequency(sourceOf[(k + 1) % 5])), 0.02);
    }
  }
}

// ---- Tags ----------------------------------------------------------------

class OpusTagsTest : public ::testing::Test {
 protected:
  std::string OggWithTags() {
    TestOggSpec spec;
    spec.frames = 8820;
    spec.comments = {"TITLE=Ünïcødé 坂本", "ARTIST=First", "ARTIST=Second", "ALBUM=Album",
                     "DATE=2024", "TRACKNUMBER=3", "COMPOSER=Пётр",
                     "METADATA_BLOCK_PICTURE=" + EncodeBase64(BuildPictureBlock(cover))};
    const std::string path = dir.File("src.ogg");
    EXPECT_TRUE(WriteTestOgg(path, spec));
    return path;
  }
  static TagSet TagOf(const std::string& path, AudioFormat format) {
    const std::unique_ptr<AudioReader> reader = FormatOf(format)->makeReader();
    EXPECT_TRUE(reader->OpenSource(path)) << path;
    const SourceTag tag = reader->ReadTag();
    return tag.whole ? *tag.whole : TagSet();
  }
  // Every field and the picture of `a` are in `b`. A field's values may
  // come in another order: the comment rules write the value the seven
  // texts take (the last) first.
  static void ExpectSameTag(const TagSet& a, const TagSet& b) {
    for (const TagSet::Field& f : a.Fields()) {
      ASSERT_TRUE(b.Find(f.key)) << f.key;
      std::vector<std::string> want = f.values, got = b.Find(f.key)->values;
      std::sort(want.begin(), want.end());
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want) << f.key;
    }
    ASSERT_EQ(a.Picture().has_value(), b.Picture().has_value());
    if (a.Picture()) {
      EXPECT_EQ(b.Picture()->data, a.Picture()->data);
      EXPECT_EQ(b.Picture()->mime, a.Picture()->mime);
      EXPECT_EQ(b.Picture()->type, a.Picture()->type);
      EXPECT_EQ(b.Picture()->description, a.Picture()->description);
    }
  }

  TempDir dir;
  TestRow row;
  ConvOptions options;
  TagPicture cover = MakePicture(200000, kFrontCover, 'c');
};

// Ogg Vorbis to Opus to Ogg Vorbis: every text, Unicode and the cover byte
// for byte, both ways.
TEST_F(OpusTagsTest, VorbisToOpusAndBackKeepsEverything) {
  const std::string ogg = OggWithTags();
  const TagSet original = TagOf(ogg, FMT_OGG);
  ASSERT_TRUE(original.Picture());
  ASSERT_TRUE(Convert(FMT_OGG, FMT_OPUS, ogg, dir.File("mid.opus"), options, row));
  const TagSet mid = TagOf(dir.File("mid.opus"), FMT_OPUS);
  ExpectSameTag(original, mid);
  ASSERT_TRUE(Convert(FMT_OPUS, FMT_OGG, dir.File("mid.opus"), dir.File("back.ogg"), options, row));
  ExpectSameTag(original, TagOf(dir.File("back.ogg"), FMT_OGG));
}

// MP3 (ID3v2.4 with a cover) to Opus, and Opus to MP3: the fields both
// carry, and the cover.
TEST_F(OpusTagsTest, Mp3ToOpusAndOpusToMp3) {
  TestMp3Spec audio;
  audio.frames = 11025;
  const std::string mp3 = dir.File("src.mp3");
  ASSERT_TRUE(WriteFileBytes(mp3, RenderId3v2(4, {{"TIT2", "Émilie 🎉"}, {"TPE1", "Artist"},
                                                   {"TALB", "Album"}, {"TCOM", "Composer"}},
                                              {cover}) +
                                      EncodeTestMp3(audio)));
  const TagSet original = TagOf(mp3, FMT_MP3);
  ASSERT_TRUE(Convert(FMT_MP3, FMT_OPUS, mp3, dir.File("mid.opus"), options, row));
  const TagSet mid = TagOf(dir.File("mid.opus"), FMT_OPUS);
  ExpectSameTag(original, mid);
  EXPECT_EQ(mid.First("TITLE"), "Émilie 🎉");

  ASSERT_TRUE(Convert(FMT_OPUS, FMT_MP3, dir.File("mid.opus"), dir.File("back.mp3"), options, row));
  const auto back = ReadMp3Id3v2(dir.File("back.mp3"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->texts.at("TIT2"), "Émilie 🎉");
  EXPECT_EQ(back->texts.at("TCOM"), "Composer");
  ASSERT_EQ(back->pictures.size(), 1u);
  EXPECT_EQ(back->pictures[0].data, cover.data);
}

// The Opus tag choice: none writes no comment, the stored tag writes its
// texts (the title from the file name without ".opus").
TEST_F(OpusTagsTest, TheOpusTagChoiceDecides) {
  const std::string ogg = OggWithTags();
  options.OpusTagOpt = TAG_NONE;
  ASSERT_TRUE(Convert(FMT_OGG, FMT_OPUS, ogg, dir.File("none.opus"), options, row));
  DecodedOpus none;
  ASSERT_TRUE(DecodeOpusFile(dir.File("none.opus"), none));
  EXPECT_TRUE(none.comments.empty());

  const std::string opus = dir.File("Song Name.opus");
  ASSERT_TRUE(Convert(FMT_OGG, FMT_OPUS, ogg, opus, ConvOptions(), row));
  options.OpusTagOpt = TAG_ADD;
  options.OpusTag.nameAsFileName = 1;
  std::strcpy(options.OpusTag.artist, "Stored");
  ASSERT_TRUE(Convert(FMT_OPUS, FMT_OPUS, opus, dir.File("added.opus"), options, row));
  const TagSet added = TagOf(dir.File("added.opus"), FMT_OPUS);
  EXPECT_EQ(added.First("TITLE"), "Song Name");
  EXPECT_EQ(added.First("ARTIST"), "Stored");
  EXPECT_FALSE(added.Has("COMPOSER"));
  EXPECT_FALSE(added.Picture());
  // The Ogg page's choice is not the Opus page's.
  options.OGGID3TagOpt = TAG_NONE;
  options.OpusTagOpt = TAG_KEEP;
  ASSERT_TRUE(Convert(FMT_OGG, FMT_OPUS, ogg, dir.File("kept.opus"), options, row));
  EXPECT_EQ(TagOf(dir.File("kept.opus"), FMT_OPUS).First("COMPOSER"), "Пётр");
}

// ---- Options -------------------------------------------------------------

// Manual settings: the stored channels, bit rate and management; the
// amplification of the Opus page.
TEST(OpusTargetOptions, ManualSettingsAndAmplification) {
  TempDir dir;
  const std::string wav = dir.File("src.wav");
  ASSERT_TRUE(WriteTestWav16(wav, 2, 44100, MakePcm(2, 44100, 44100, Signal::kTone, 0.25)));
  TestRow row;
  ConvOptions options;
  options.AutoDestOpusEncodingParam = 0;
  options.OpusChannels = 1;
  options.OpusBitRate = 32;
  options.OpusBitRateMode = 2;
  options.AmplifyOpus = 1;
  options.AmplifyOpusCoeff = 200;
  ASSERT_TRUE(Convert(FMT_WAV, FMT_OPUS, wav, dir.File("out.opus"), options, row));
  DecodedOpus d;
  ASSERT_TRUE(DecodeOpusFile(dir.File("out.opus"), d));
  EXPECT_EQ(d.channels, 1);
  EXPECT_EQ(d.inputRate, 44100);
  EXPECT_EQ(d.Frames(), 48000u);
  // CBR at 32 kbps: every 20 ms packet after the two headers is 80 bytes.
  std::vector<std::size_t> sizes;
  std::size_t packet = 0;
  for (const std::string& page : SplitOggPages(ReadFileBytes(dir.File("out.opus")))) {
    for (int i = 0; i < static_cast<unsigned char>(page[26]); ++i) {
      const int lacing = static_cast<unsigned char>(page[27 + i]);
      packet += static_cast<std::size_t>(lacing);
      if (lacing < 255) {
        sizes.push_back(packet);
        packet = 0;
      }
    }
  }
  ASSERT_GT(sizes.size(), 50u);
  EXPECT_EQ(std::count(sizes.begin() + 2, sizes.end(), 80u),
            static_cast<std::ptrdiff_t>(sizes.size() - 2));
  // The two channels' tones, mixed to one at half each, then doubled.
  const std::vector<std::int16_t> mono = ToS16(d.samples);
  EXPECT_NEAR(MiddleLevel(mono, 48000, ToneFrequency(0)), 0.25, 0.04);
  // Automatic: the source's channels at 64 kbps each.
  ASSERT_TRUE(Convert(FMT_WAV, FMT_OPUS, wav, dir.File("auto.opus"), ConvOptions(), row));
  ASSERT_TRUE(DecodeOpusFile(dir.File("auto.opus"), d));
  EXPECT_EQ(d.channels, 2);
}

// ---- The batch: names, listing, a damaged source -------------------------

TEST(OpusBatch, ListsConvertsAndFailsADamagedSourceWithoutATarget) {
  TempDir dir;
  TestOpusSpec spec;
  spec.frames = 4 * 48000;
  std::string bytes;
  ASSERT_TRUE(EncodeTestOpus(spec, 9, bytes));
  ASSERT_TRUE(WriteFileBytes(dir.File("Good.OPUS"), bytes));
  std::vector<std::string> pages = SplitOggPages(bytes);
  ASSERT_GT(pages.size(), 4u);
  pages[3][pages[3].size() / 2] ^= 0x20;
  std::string damaged;
  for (const std::string& p : pages) damaged += p;
  ASSERT_TRUE(WriteFileBytes(dir.File("bad.opus"), damaged));

  SourceList list;
  ASSERT_EQ(list.ProbeFile(dir.File("Good.OPUS")), 0);
  ASSERT_EQ(list.ProbeFile(dir.File("bad.opus")), 1);
  EXPECT_EQ(list.Entry(0).m_format, FMT_OPUS);
  EXPECT_EQ(list.Entry(0).m_sampleRate, 48000u);
  EXPECT_EQ(list.Entry(0).m_totalSamples, 4u * 48000);
  EXPECT_EQ(list.Entry(0).m_channelInfo, 2u);
  EXPECT_NEAR(list.Entry(0).m_bitRate, 96, 12);

  std::vector<int> rows = {0, 1};
  ConvOptions options;
  options.BrowseOutputFolder = 0;
  PlainWindowHost host;
  ConvertBatch(list.Entries(), rows, FMT_WAV, options, host);
  EXPECT_EQ(host.m_status.at(0), "Good.wav");
  EXPECT_NEAR(CompleteFileSeconds(dir.File("Good.wav"), FMT_WAV), 4.0, 1e-9);
  EXPECT_NE(host.m_status.at(1), "bad.wav");
  EXPECT_EQ(host.m_reasons.at(1), "the source could not be decoded");
  EXPECT_FALSE(FileExists(dir.File("bad.wav")));
  EXPECT_TRUE(PartFiles(dir.path()).empty());
}

}  // namespace
}  // namespace tarnwick
