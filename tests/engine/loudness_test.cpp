// Loudness: the meter against signals of known loudness, the normalising
// gain and its peak ceiling, and whole batches writing ReplayGain and R128
// tags (track and album) or normalising rows and albums.
#include <ebur128.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/album_loudness.h"
#include "engine/batch_converter.h"
#include "engine/format_registry.h"
#include "engine/gated_loudness.h"
#include "engine/loudness_meter.h"
#include "engine/pipelines.h"
#include "engine/plain_window.h"
#include "engine/true_peak.h"
#include "options/allowed_values.h"
#include "support/audio_maker.h"
#include "support/decoder_tools.h"
#include "support/opus_maker.h"
#include "support/riff_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using namespace test;
namespace fs = std::filesystem;

constexpr int kRate = 44100;

// Interleaved 16-bit PCM: the same sine on every channel at `db` dBFS peak,
// plus, when `clickEvery` is set, a full-scale click every that many
// samples (a high peak over little loudness).
std::vector<std::int16_t> Sine(int channels, int rate, double seconds, double db,
                               std::size_t clickEvery = 0, double frequency = 1000.0) {
  const std::size_t frames = static_cast<std::size_t>(seconds * rate);
  const double amplitude = std::pow(10.0, db / 20.0) * 32767.0;
  std::vector<std::int16_t> pcm(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    double v = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
    if (clickEvery && i % clickEvery == clickEvery / 2) v = 29000.0;
    for (int c = 0; c < channels; ++c) pcm[i * channels + c] = static_cast<std::int16_t>(v);
  }
  return pcm;
}

// Adds interleaved 16-bit PCM to `meter` in pipeline-sized planar blocks of
// `bits` (8, 16 or 32 for floats).
void Feed(LoudnessMeter& meter, const std::vector<std::int16_t>& pcm, int channels, int bits,
          int rate) {
  constexpr std::size_t kBlock = 1152;
  const std::size_t frames = pcm.size() / channels;
  for (std::size_t at = 0; at < frames; at += kBlock) {
    const std::size_t n = std::min(kBlock, frames - at);
    std::vector<std::int16_t> s16[2];
    std::vector<float> f32[2];
    std::vector<std::uint8_t> u8[2];
    const void* planes[2] = {nullptr, nullptr};
    for (int c = 0; c < channels; ++c) {
      for (std::size_t i = 0; i < n; ++i) {
        const std::int16_t v = pcm[(at + i) * channels + c];
        s16[c].push_back(v);
        f32[c].push_back(v / 32768.0f);
        u8[c].push_back(static_cast<std::uint8_t>((v >> 8) + 128));
      }
      planes[c] = bits == 32 ? static_cast<const void*>(f32[c].data())
                  : bits == 8 ? static_cast<const void*>(u8[c].data())
                              : static_cast<const void*>(s16[c].data());
    }
    meter.Add(planes[0], planes[1], static_cast<std::uint32_t>(n), channels, bits, rate);
  }
}

double Db(double linear) { return 20.0 * std::log10(linear); }

TEST(LoudnessMeter, MeasuresSinesOfKnownLoudness) {
  // A 1 kHz sine at -23 dBFS in both channels is -23 LUFS (EBU Tech 3341);
  // one channel alone is 3 dB less loud.
  struct Case {
    int channels, bits, rate;
    double db, lufs;
  };
  const Case cases[] = {
      {2, 16, 48000, -23.0, -23.0}, {2, 32, 44100, -23.0, -23.0}, {1, 16, 44100, -23.0, -26.01},
      {2, 8, 44100, -10.0, -10.0},  {2, 16, 22050, -6.0, -6.0},
  };
  for (const Case& c : cases) {
    LoudnessMeter meter;
    Feed(meter, Sine(c.channels, c.rate, 10.0, c.db), c.channels, c.bits, c.rate);
    const auto figures = meter.Figures();
    ASSERT_TRUE(figures) << c.channels << " ch " << c.bits << " bits";
    EXPECT_NEAR(figures->loudness, c.lufs, c.bits == 8 ? 0.1 : 0.05) << c.bits << " bits";
    // 8 bits hold the peak to within a step of 1/128.
    EXPECT_NEAR(Db(figures->peak), c.db, c.bits == 8 ? 0.25 : 0.1) << c.bits << " bits";
  }
}

TEST(LoudnessMeter, SilenceAndTooShortAudioHaveNoFigures) {
  LoudnessMeter silent, brief;
  Feed(silent, std::vector<std::int16_t>(2 * kRate * 3, 0), 2, 16, kRate);
  Feed(brief, Sine(2, kRate, 0.2, -10.0), 2, 16, kRate);
  EXPECT_FALSE(silent.Figures());
  EXPECT_FALSE(brief.Figures());
  EXPECT_EQ(NormaliseFactor(silent.Figures(), -18.0), 1.0);
}

TEST(LoudnessMeter, RateChangesAndAlbumsTakeEveryBlock) {
  // A chained source's second link at another rate: one piece of audio.
  LoudnessMeter chained;
  Feed(chained, Sine(2, 44100, 4.0, -20.0), 2, 16, 44100);
  Feed(chained, Sine(2, 48000, 4.0, -20.0), 2, 16, 48000);
  ASSERT_TRUE(chained.Figures());
  EXPECT_NEAR(chained.Figures()->loudness, -20.0, 0.05);

  // Two equal lengths at -20 and -30 LUFS: the mean of their energies, the
  // louder one's peak.
  LoudnessMeter loud, quiet;
  Feed(loud, Sine(2, kRate, 8.0, -20.0), 2, 16, kRate);
  Feed(quiet, Sine(2, kRate, 8.0, -30.0), 2, 16, kRate);
  const auto album = LoudnessMeter::Together({&loud, &quiet});
  ASSERT_TRUE(album);
  EXPECT_NEAR(album->loudness, 10.0 * std::log10((0.01 + 0.001) / 2.0), 0.05);
  EXPECT_DOUBLE_EQ(album->peak, loud.Figures()->peak);
}

// Planar test audio for the gated loudness: each channel its own level
// and content, so that the channel weights count.
enum class Kind {
  kNoise,       // white noise
  kQuietMiddle, // a tone whose middle third is 20 dB down: the relative gate
  kGaps,        // a tone with a second of silence in two places: the absolute gate
  kLowTone,     // 40 Hz, where the high pass takes its share
  kHighTone,    // 6 kHz, on the high shelf
};

std::vector<std::vector<float>> Planes(Kind kind, int channels, int rate, double seconds) {
  const std::size_t n = static_cast<std::size_t>(seconds * rate);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<std::vector<float>> planes(channels, std::vector<float>(n));
  for (int c = 0; c < channels; ++c) {
    const double level = 0.5 / (1 + c);
    const double hz = kind == Kind::kLowTone ? 40.0 : kind == Kind::kHighTone ? 6000.0 : 440.0 * (c + 1);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / rate;
      double v = kind == Kind::kNoise ? uniform(random) : std::sin(2.0 * M_PI * hz * t);
      if (kind == Kind::kQuietMiddle && i > n / 3 && i < 2 * n / 3) v *= 0.1;
      if (kind == Kind::kGaps && (std::fmod(t, seconds / 2) < 1.0)) v = 0.0;
      planes[c][i] = static_cast<float>(level * v);
    }
  }
  return planes;
}

// Ours, fed in blocks that never meet the 100 ms steps.
GatedLoudness Ours(const std::vector<std::vector<float>>& planes, int rate) {
  // WAVE order: for six channels L R C LFE Ls Rs, the library's default map.
  GatedLoudness ours(LoudnessWeights(WaveLayout(static_cast<int>(planes.size()), 0)), rate);
  constexpr std::size_t kBlock = 1237;
  const std::size_t n = planes[0].size();
  for (std::size_t at = 0; at < n; at += kBlock) {
    std::vector<const float*> from;
    for (const auto& plane : planes) from.push_back(plane.data() + at);
    ours.Add(from.data(), std::min(kBlock, n - at));
  }
  return ours;
}

// The library's state over the same audio, interleaved.
ebur128_state* Theirs(const std::vector<std::vector<float>>& planes, int rate) {
  const std::size_t channels = planes.size(), n = planes[0].size();
  std::vector<float> interleaved(n * channels);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = planes[c][i];
  ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I);
  EXPECT_TRUE(st);
  if (st) {
    EXPECT_EQ(ebur128_add_frames_float(st, interleaved.data(), n), EBUR128_SUCCESS);
  }
  return st;
}

TEST(GatedLoudness, AgreesWithTheLibrary) {
  for (const int rate : {44100, 48000, 96000}) {
    for (const int channels : {1, 2, 6}) {  // 6: L R C LFE Ls Rs
      for (const Kind kind : {Kind::kNoise, Kind::kQuietMiddle, Kind::kGaps, Kind::kLowTone,
                              Kind::kHighTone}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, " << channels << " ch, kind "
                                        << static_cast<int>(kind));
        const auto planes = Planes(kind, channels, rate, 6.0);
        const GatedLoudness ours = Ours(planes, rate);
        ebur128_state* st = Theirs(planes, rate);
        ASSERT_TRUE(st);
        double theirs = 0;
        EXPECT_EQ(ebur128_loudness_global(st, &theirs), EBUR128_SUCCESS);
        ebur128_destroy(&st);
        const auto integrated = GatedLoudness::Integrated({&ours.Blocks()});
        ASSERT_TRUE(integrated);
        EXPECT_NEAR(*integrated, theirs, 0.01);
      }
    }
  }
}

TEST(GatedLoudness, PiecesAtTwoRatesGateAsOneLikeTheLibrary) {
  // A loud noise at 44.1 kHz and a tone 15 dB down at 96 kHz: the relative
  // gate set by both drops the quiet piece's blocks.
  auto loud = Planes(Kind::kNoise, 2, 44100, 4.0);
  auto quiet = Planes(Kind::kHighTone, 2, 96000, 5.0);
  for (auto& plane : quiet)
    for (float& v : plane) v *= 0.18f;
  const GatedLoudness a = Ours(loud, 44100), b = Ours(quiet, 96000);
  ebur128_state* states[] = {Theirs(loud, 44100), Theirs(quiet, 96000)};
  ASSERT_TRUE(states[0] && states[1]);
  double theirs = 0;
  EXPECT_EQ(ebur128_loudness_global_multiple(states, 2, &theirs), EBUR128_SUCCESS);
  for (auto*& st : states) ebur128_destroy(&st);
  const auto together = GatedLoudness::Integrated({&a.Blocks(), &b.Blocks()});
  ASSERT_TRUE(together);
  EXPECT_NEAR(*together, theirs, 0.01);
  // Silence, and 0.3 s of sound, pass no gate: the library answers -inf.
  const GatedLoudness silent = Ours(std::vector<std::vector<float>>(2, std::vector<float>(44100)), 44100);
  const GatedLoudness brief = Ours(Planes(Kind::kNoise, 2, 44100, 0.3), 44100);
  EXPECT_FALSE(GatedLoudness::Integrated({&silent.Blocks(), &brief.Blocks()}));
}

TEST(TruePeak, AgreesWithTheLibrarysOwn) {
  // Noise, and a tone whose peaks fall between samples (fs/4 at 45°).
  for (const int rate : {44100, 48000, 96000, 192000}) {
    for (const bool noise : {true, false}) {
      const std::size_t n = rate / 2;
      std::vector<float> x(n);
      const auto pcm = MakePcm(1, rate, n, Signal::kNoise, 0.5);
      for (std::size_t i = 0; i < n; ++i)
        x[i] = noise ? pcm[i] / 32768.0f : 0.7f * std::sin(M_PI / 2 * i + M_PI / 4);
      TruePeak ours(rate);
      for (std::size_t at = 0; at < n; at += 1000) ours.Add(x.data() + at, std::min<std::size_t>(1000, n - at));
      ebur128_state* st = ebur128_init(1, rate, EBUR128_MODE_TRUE_PEAK);
      ASSERT_TRUE(st);
      ebur128_add_frames_float(st, x.data(), n);
      double theirs = 0;
      ebur128_true_peak(st, 0, &theirs);
      ebur128_destroy(&st);
      EXPECT_NEAR(Db(ours.Peak()), Db(theirs), 0.01) << rate << (noise ? " noise" : " tone");
      if (!noise && rate < 192000) {
        EXPECT_NEAR(ours.Peak(), 0.7, 0.02) << rate;  // found between samples at 0.495
      }
    }
  }
}

TEST(NormaliseFactor, ReachesTheTargetUnlessThePeakPassesMinusOneDbtp) {
  struct Case {
    std::optional<LoudnessFigures> figures;
    double target, gainDb;
  };
  const double ceilingFor06 = -1.0 - Db(0.6), ceilingFor15 = -1.0 - Db(1.5);
  const Case cases[] = {
      {LoudnessFigures{-24.0, 0.1}, -18.0, 6.0},          // room to spare
      {LoudnessFigures{-24.0, 0.6}, -18.0, ceilingFor06},  // lowered to the ceiling
      {LoudnessFigures{-10.0, 0.99}, -23.0, -13.0},       // a cut is never raised
      {LoudnessFigures{-10.0, 1.5}, -14.0, ceilingFor15},  // over full scale: cut further
      {std::nullopt, -14.0, 0.0},                          // nothing measured: unchanged
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Db(NormaliseFactor(c.figures, c.target)), c.gainDb, 1e-9) << c.gainDb;
  }
}

// A 16-bit WAV file with, unless `album` is empty, a LIST/INFO chunk
// naming it (IPRD).
void WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm, int channels,
              const std::string& album) {
  const std::string fmt = Le16(1) + Le16(channels) + Le32(kRate) + Le32(kRate * channels * 2) +
                          Le16(channels * 2) + Le16(16);
  std::string data(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
  std::string chunks = Chunk("fmt ", fmt) + Chunk("data", data);
  if (!album.empty()) chunks += Chunk("LIST", "INFO" + Chunk("IPRD", album + std::string(1, '\0')));
  ASSERT_TRUE(WriteFileBytes(path, Riff(chunks)));
}

// A target's tags by name, read with the tag library.
std::string TagOf(const std::string& path, const char* key) {
  const TagLib::FileRef file(path.c_str());
  if (file.isNull()) return "(unreadable)";
  const TagLib::PropertyMap properties = file.file()->properties();
  const auto it = properties.find(key);
  return it == properties.end() || it->second.isEmpty() ? "" : it->second.front().to8Bit(true);
}

// A 5.1 WAV source, each channel at its own level; the LFE loudest, so a
// measure that counts it, or mixes it down, shows. `planes` gets the same
// audio as floats.
std::vector<std::int16_t> SurroundPcm(std::vector<std::vector<float>>& planes) {
  constexpr int kChannels = 6;  // WAVE order: L R C LFE BL BR
  const double levels[kChannels] = {-20.0, -26.0, -14.0, -3.0, -18.0, -30.0};
  planes.assign(kChannels, {});
  std::vector<std::int16_t> pcm;
  const std::size_t frames = static_cast<std::size_t>(5.0 * kRate);
  std::vector<std::vector<std::int16_t>> channels;
  for (const double db : levels) channels.push_back(Sine(1, kRate, 5.0, db));
  for (std::size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      pcm.push_back(channels[c][i]);
      planes[c].push_back(channels[c][i] / 32768.0f);
    }
  }
  return pcm;
}

class LoudnessBatchTest : public ::testing::Test {
 protected:
  // A source in `folder` (made below the test's folder) of `pcm`.
  void Add(const std::string& folder, const std::string& name,
           const std::vector<std::int16_t>& pcm, const std::string& album) {
    fs::create_directories(dir.File(folder));
    SourceEntry& e = entries.emplace_back();
    e.m_path = dir.File(folder + "/" + name);
    e.m_format = FMT_WAV;
    WriteWav(e.m_path, pcm, 2, album);
    pcms.push_back(pcm);
    rows.push_back(static_cast<int>(rows.size()));
  }

  // The 5.1 source of SurroundPcm as the list's only row.
  SourceEntry& AddSurround(std::vector<std::vector<float>>& planes, const std::string& album = "") {
    SourceEntry& e = entries.emplace_back();
    e.m_path = dir.File("surround.wav");
    e.m_format = FMT_WAV;
    WriteWav(e.m_path, SurroundPcm(planes), 6, album);
    rows.push_back(0);
    return e;
  }

  void Convert(AudioFormat target) {
    std::vector<SourceEntry*> list;
    for (auto& e : entries) list.push_back(&e);
    ConvertBatch(list, rows, target, options, host);
  }

  std::unique_ptr<LoudnessMeter> SourceMeter(std::size_t i) const {
    auto meter = std::make_unique<LoudnessMeter>();
    Feed(*meter, pcms.at(i), 2, 16, kRate);
    return meter;
  }

  // What a finished WAV target measures.
  LoudnessFigures Measured(const std::string& path) {
    LoudnessMeter meter;
    RowControl control;
    EXPECT_TRUE(MeasureSource(*FormatOf(FMT_WAV), path, options, control, meter)) << path;
    const auto figures = meter.Figures();
    EXPECT_TRUE(figures) << path;
    return figures.value_or(LoudnessFigures{});
  }

  TempDir dir;
  ConvOptions options;
  PlainWindowHost host;
  std::vector<SourceEntry> entries;
  std::vector<std::vector<std::int16_t>> pcms;
  std::vector<int> rows;
};

TEST_F(LoudnessBatchTest, TagsCarryTrackAndAlbumValuesPerFolderAndAlbumText) {
  for (const AudioFormat target : {FMT_OGG, FMT_MP3, FMT_FLAC, FMT_OPUS}) {
    SCOPED_TRACE(FormatOf(target)->name);
    entries.clear();
    pcms.clear();
    rows.clear();
    fs::remove_all(dir.File("a"));
    fs::remove_all(dir.File("b"));
    Add("a", "one.wav", Sine(2, kRate, 6.0, -12.0), "Night Roads");
    Add("a", "two.wav", MakePcm(2, kRate, kRate * 4, Signal::kNoise, 0.2), "Night Roads");
    Add("a", "single.wav", Sine(2, kRate, 5.0, -30.0), "");         // no album text
    Add("b", "other.wav", Sine(2, kRate, 5.0, -6.0), "Night Roads");  // another folder
    options.Loudness = kLoudnessTags;
    Convert(target);

    const auto one = SourceMeter(0), two = SourceMeter(1), single = SourceMeter(2),
               other = SourceMeter(3);
    const std::optional<LoudnessFigures> album = LoudnessMeter::Together({one.get(), two.get()});
    ASSERT_TRUE(album);
    struct Expect {
      std::size_t row;
      LoudnessFigures track;
      std::optional<LoudnessFigures> album;
    };
    const Expect expects[] = {{0, *one->Figures(), album},
                              {1, *two->Figures(), album},
                              {2, *single->Figures(), std::nullopt},
                              {3, *other->Figures(), other->Figures()}};
    for (const Expect& e : expects) {
      const std::string& path = entries[e.row].m_targetPath;
      ASSERT_FALSE(path.empty()) << host.m_status.at(e.row);
      SCOPED_TRACE(path);
      if (target == FMT_OPUS) {
        // Measured after resampling to 48 kHz: within a few 1/256 dB.
        EXPECT_NEAR(std::stoi(TagOf(path, "R128_TRACK_GAIN")),
                    std::stoi(R128GainText(e.track.loudness)), 3);
        if (e.album) {
          EXPECT_NEAR(std::stoi(TagOf(path, "R128_ALBUM_GAIN")),
                      std::stoi(R128GainText(e.album->loudness)), 3);
        } else {
          EXPECT_EQ(TagOf(path, "R128_ALBUM_GAIN"), "");
        }
        EXPECT_EQ(TagOf(path, "REPLAYGAIN_TRACK_GAIN"), "");
        continue;
      }
      // The encoder takes the source's own samples: the very figures.
      EXPECT_EQ(TagOf(path, "REPLAYGAIN_TRACK_GAIN"), ReplayGainText(e.track.loudness));
      EXPECT_EQ(TagOf(path, "REPLAYGAIN_TRACK_PEAK"), ReplayPeakText(e.track.peak));
      EXPECT_EQ(TagOf(path, "REPLAYGAIN_ALBUM_GAIN"),
                e.album ? ReplayGainText(e.album->loudness) : "");
      EXPECT_EQ(TagOf(path, "REPLAYGAIN_ALBUM_PEAK"), e.album ? ReplayPeakText(e.album->peak) : "");
    }
    // The album's rewrite left no temporary file behind.
    for (const char* folder : {"a", "b"})
      for (const auto& file : fs::directory_iterator(dir.File(folder)))
        EXPECT_NE(file.path().extension(), ".part") << file.path();
  }
}

// A FLAC target keeps every channel of a surround source, and its tags
// measure every channel by position: the LFE left out, the back channels
// weighted 1.41, as the library's 5.1 map does.
TEST_F(LoudnessBatchTest, SurroundTargetsAreMeasuredOnEveryChannel) {
  std::vector<std::vector<float>> planes;
  SourceEntry& e = AddSurround(planes);
  options.Loudness = kLoudnessTags;
  Convert(FMT_FLAC);
  ASSERT_FALSE(e.m_targetPath.empty()) << host.m_status.at(0);

  ebur128_state* st = Theirs(planes, kRate);
  ASSERT_TRUE(st);
  double theirs = 0;
  EXPECT_EQ(ebur128_loudness_global(st, &theirs), EBUR128_SUCCESS);
  ebur128_destroy(&st);
  const std::string gain = TagOf(e.m_targetPath, "REPLAYGAIN_TRACK_GAIN");
  ASSERT_FALSE(gain.empty());
  // The text rounds to 1/100 dB; the meter agrees with the library within that.
  EXPECT_NEAR(std::stod(gain), -18.0 - theirs, 0.015) << gain;
}

// Normalising a surround source into a target that keeps every channel
// measures those channels, not a stereo mix of them, per row and per album.
TEST_F(LoudnessBatchTest, NormalisesASurroundTargetByEveryChannel) {
  for (const int album : {0, 1}) {
    SCOPED_TRACE(album ? "album" : "row");
    entries.clear();
    rows.clear();
    std::vector<std::vector<float>> planes;
    SourceEntry& e = AddSurround(planes, "Night Roads");
    options.Loudness = kLoudnessNormalise;
    options.LoudnessTarget = -18;
    options.LoudnessAlbum = album;
    Convert(FMT_FLAC);
    ASSERT_FALSE(e.m_targetPath.empty()) << host.m_status.at(0);

    LoudnessMeter meter;
    RowControl control;
    ASSERT_TRUE(MeasureSource(*FormatOf(FMT_FLAC), e.m_targetPath, options, control, meter,
                              FormatOf(FMT_FLAC)));
    const auto figures = meter.Figures();
    ASSERT_TRUE(figures);
    EXPECT_NEAR(figures->loudness, -18.0, 0.1);
    fs::remove(e.m_targetPath);
  }
}

TEST_F(LoudnessBatchTest, AnAlbumRowWithoutAFileLeavesTheOthersTheirAlbum) {
  Add("a", "one.wav", Sine(2, kRate, 5.0, -12.0), "Night Roads");
  Add("a", "two.wav", Sine(2, kRate, 5.0, -30.0), "Night Roads");
  // The second row's target exists and is kept: the album is the first row.
  const std::string kept = dir.File("a/two.ogg");
  ASSERT_TRUE(WriteFileBytes(kept, "not converted"));
  options.Loudness = kLoudnessTags;
  options.TargetExistsOpt = TARGET_SKIP;
  Convert(FMT_OGG);
  EXPECT_EQ(ReadFileBytes(kept), "not converted");
  const std::string& path = entries[0].m_targetPath;
  ASSERT_FALSE(path.empty());
  const auto one = SourceMeter(0);
  EXPECT_EQ(TagOf(path, "REPLAYGAIN_ALBUM_GAIN"), ReplayGainText(one->Figures()->loudness));
}

TEST_F(LoudnessBatchTest, OffAndWavTargetsWriteNoLoudness) {
  Add("a", "one.wav", Sine(2, kRate, 3.0, -12.0), "Night Roads");
  Convert(FMT_OGG);
  EXPECT_EQ(TagOf(entries[0].m_targetPath, "REPLAYGAIN_TRACK_GAIN"), "");
  // A WAV target is the same file with tags asked for as without.
  options.TargetExistsOpt = TARGET_OVERWRITE;
  Convert(FMT_WAV);
  const std::string plain = ReadFileBytes(entries[0].m_targetPath);
  options.Loudness = kLoudnessTags;
  Convert(FMT_WAV);
  EXPECT_EQ(ReadFileBytes(entries[0].m_targetPath), plain);
}

TEST_F(LoudnessBatchTest, NormalisesEachRowToTheChosenLoudness) {
  Add("a", "quiet.wav", Sine(2, kRate, 6.0, -40.0), "");
  Add("a", "loud.wav", MakePcm(2, kRate, kRate * 6, Signal::kNoise, 0.3), "");
  // Clicks: reaching -14 LUFS would put them far over -1 dBTP.
  Add("a", "clicks.wav", Sine(2, kRate, 6.0, -30.0, kRate / 2), "");
  options.Loudness = kLoudnessNormalise;
  options.LoudnessTarget = -16;
  options.AmplifyWAV = 1;  // normalising takes the place of the volume setting
  options.AmplifyWAVCoeff = 300;
  Convert(FMT_WAV);
  for (std::size_t i = 0; i < 2; ++i) {
    ASSERT_FALSE(entries[i].m_targetPath.empty()) << host.m_status.at(i);
    EXPECT_NEAR(Measured(entries[i].m_targetPath).loudness, -16.0, 0.1) << i;
  }
  const LoudnessFigures clicks = Measured(entries[2].m_targetPath);
  EXPECT_LE(Db(clicks.peak), -1.0 + 0.1);
  EXPECT_GE(Db(clicks.peak), -1.0 - 0.3);
  EXPECT_LT(clicks.loudness, -20.0);
}

TEST_F(LoudnessBatchTest, NormalisesAnAlbumAsOne) {
  Add("a", "quiet.wav", Sine(2, kRate, 6.0, -36.0), "Night Roads");
  Add("a", "loud.wav", Sine(2, kRate, 6.0, -26.0), "Night Roads");
  Add("b", "alone.wav", Sine(2, kRate, 6.0, -36.0), "Night Roads");  // its own album
  options.Loudness = kLoudnessNormalise;
  options.LoudnessAlbum = 1;
  options.LoudnessTarget = -18;
  Convert(FMT_WAV);
  std::vector<LoudnessFigures> out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_FALSE(entries[i].m_targetPath.empty()) << host.m_status.at(i);
    out.push_back(Measured(entries[i].m_targetPath));
  }
  // One gain for both: the 10 LU between them stay, the album reaches -18.
  EXPECT_NEAR(out[1].loudness - out[0].loudness, 10.0, 0.1);
  EXPECT_NEAR(10.0 * std::log10((std::pow(10.0, out[0].loudness / 10.0) +
                                 std::pow(10.0, out[1].loudness / 10.0)) / 2.0),
              -18.0, 0.1);
  EXPECT_NEAR(out[2].loudness, -18.0, 0.1);
}

// A 32-bit float WAV of interleaved `samples`, with an album name when
// `album` is not empty.
void WriteFloatWav(const std::string& path, const std::vector<float>& samples, int channels,
                   const std::string& album = "") {
  const std::string fmt = Le16(3) + Le16(channels) + Le32(kRate) + Le32(kRate * channels * 4) +
                          Le16(channels * 4) + Le16(32);
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 4);
  std::string chunks = Chunk("fmt ", fmt) + Chunk("data", data);
  if (!album.empty()) chunks += Chunk("LIST", "INFO" + Chunk("IPRD", album + std::string(1, '\0')));
  ASSERT_TRUE(WriteFileBytes(path, Riff(chunks)));
}

// Interleaved 16-bit PCM as floats scaled by `gain`.
std::vector<float> Floats(const std::vector<std::int16_t>& pcm, double gain) {
  std::vector<float> out;
  for (const std::int16_t v : pcm) out.push_back(static_cast<float>(v / 32768.0 * gain));
  return out;
}

// What ffmpeg's ebur128 filter measures of a target.
FfmpegLoudness Independent(const std::string& path) {
  const auto measured = FfmpegMeasureLoudness(path);
  EXPECT_TRUE(measured) << path;
  return measured.value_or(FfmpegLoudness{});
}

// A manual setting of one channel for each target format.
void AskForMono(ConvOptions& options, AudioFormat target) {
  switch (target) {
    case FMT_WAV:
      options.AutoDestWAVEncodingParam = 0;
      options.WAVChannelNum = 1;
      options.WAVSampleRate = kRate;
      options.WAVBitsPerSample = 16;
      break;
    case FMT_FLAC:
      options.AutoDestFLACEncodingParam = 0;
      options.FLACChannels = 1;
      options.FLACSampleRate = kRate;
      break;
    case FMT_OPUS:
      options.AutoDestOpusEncodingParam = 0;
      options.OpusChannels = 1;
      options.OpusBitRate = 96;
      break;
    case FMT_OGG:
      options.AutoDestOGGEncodingParam = 0;
      options.OGGChannels = 1;
      options.OGGSampleRate = kRate;
      options.OGGBitRate = 96000;
      break;
    default:
      options.AutoDestMP3EncodingParam = 0;
      options.MP3ChannelMode = 3;
      options.MP3SampleRate = kRate;
      options.MP3BitRate = 128;
      break;
  }
}

// Normalising a stereo source into a mono target measures the mono mix the
// target holds: identical channels lose 3 dB in it, independent ones 6 dB.
class NormalisedMonoTarget : public LoudnessBatchTest,
                             public ::testing::WithParamInterface<std::tuple<AudioFormat, bool>> {};

TEST_P(NormalisedMonoTarget, ReachesTheTargetLoudness) {
  const auto [target, identical] = GetParam();
  Add("a", "stereo.wav",
      identical ? Sine(2, kRate, 6.0, -20.0, 0, 440.0)
                : MakePcm(2, kRate, 6 * kRate, Signal::kTone, 0.1),
      "");
  options.ConvertAllPairs = 1;
  options.Loudness = kLoudnessNormalise;
  options.LoudnessTarget = -16;
  AskForMono(options, target);
  Convert(target);
  ASSERT_FALSE(entries[0].m_targetPath.empty()) << host.m_reasons.at(0);
  EXPECT_NEAR(Independent(entries[0].m_targetPath).integrated, -16.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Targets, NormalisedMonoTarget,
                         ::testing::Combine(::testing::Values(FMT_WAV, FMT_FLAC, FMT_OPUS, FMT_OGG,
                                                              FMT_MP3),
                                            ::testing::Bool()));

// A source beyond full scale normalised into a 16-bit path: the gain comes
// before the samples are narrowed, so nothing is clipped first.
class NormalisedHotSource : public LoudnessBatchTest,
                            public ::testing::WithParamInterface<std::tuple<AudioFormat, bool>> {};

TEST_P(NormalisedHotSource, ReachesTheTargetUnderMinusOneDbtp) {
  const auto [target, opus] = GetParam();
  SourceEntry& e = entries.emplace_back();
  const std::vector<std::int16_t> tone = Sine(2, kRate, 6.0, -6.0, 0, 440.0);
  if (opus) {
    e.m_path = dir.File("hot.opus");
    e.m_format = FMT_OPUS;
    TestOpusSpec spec;
    spec.pcm = Sine(2, 48000, 6.0, -6.0, 0, 440.0);
    spec.outputGainQ8 = 40 * 256;  // +40 dB: peaks near +34 dBFS
    ASSERT_TRUE(WriteTestOpus(e.m_path, spec));
  } else {
    e.m_path = dir.File("hot.wav");
    e.m_format = FMT_WAV;
    WriteFloatWav(e.m_path, Floats(tone, 100.0), 2);  // +34 dBFS peaks
  }
  rows.push_back(0);
  options.ConvertAllPairs = 1;
  options.Loudness = kLoudnessNormalise;
  options.LoudnessTarget = -18;
  Convert(target);
  ASSERT_FALSE(entries[0].m_targetPath.empty()) << host.m_reasons.at(0);
  const FfmpegLoudness out = Independent(entries[0].m_targetPath);
  EXPECT_NEAR(out.integrated, -18.0, 0.5);
  EXPECT_LE(out.truePeak, -1.0 + 0.05);
}

INSTANTIATE_TEST_SUITE_P(Targets, NormalisedHotSource,
                         ::testing::Combine(::testing::Values(FMT_WAV, FMT_MP3, FMT_OGG),
                                            ::testing::Bool()));

TEST_F(LoudnessBatchTest, AHotAlbumMemberKeepsTheOthersAtTheirDistance) {
  fs::create_directories(dir.File("a"));
  const std::vector<std::int16_t> tone = Sine(2, kRate, 6.0, -6.0, 0, 440.0);
  SourceEntry& hot = entries.emplace_back();
  hot.m_path = dir.File("a/hot.wav");
  hot.m_format = FMT_WAV;
  WriteFloatWav(hot.m_path, Floats(tone, 4.0), 2, "Night Roads");  // +12 dB over the tone
  rows.push_back(0);
  Add("a", "calm.wav", Sine(2, kRate, 6.0, -26.0, 0, 440.0), "Night Roads");  // 20 dB under it
  options.Loudness = kLoudnessNormalise;
  options.LoudnessAlbum = 1;
  options.LoudnessTarget = -18;
  Convert(FMT_WAV);
  ASSERT_FALSE(entries[0].m_targetPath.empty()) << host.m_reasons.at(0);
  ASSERT_FALSE(entries[1].m_targetPath.empty()) << host.m_reasons.at(1);
  const FfmpegLoudness a = Independent(entries[0].m_targetPath);
  const FfmpegLoudness b = Independent(entries[1].m_targetPath);
  EXPECT_NEAR(a.integrated - b.integrated, 32.0, 0.5);
  EXPECT_LE(a.truePeak, -1.0 + 0.05);
}

// A float source with NaN and infinite samples: they are silence, counted,
// and the row says so; its loudness is measured and tagged as any other's.
class NonFiniteSource : public LoudnessBatchTest,
                        public ::testing::WithParamInterface<AudioFormat> {};

TEST_P(NonFiniteSource, IsMeasuredAndTheRowSaysSo) {
  const AudioFormat target = GetParam();
  SourceEntry& e = entries.emplace_back();
  e.m_path = dir.File("nan.wav");
  e.m_format = FMT_WAV;
  std::vector<float> samples = Floats(Sine(2, kRate, 3.0, -20.0, 0, 440.0), 1.0);
  std::size_t odd = 0;
  for (std::size_t i = 5000; i < samples.size(); i += 10007, ++odd)
    samples[i] = odd == 3 ? INFINITY : NAN;
  WriteFloatWav(e.m_path, samples, 2);
  rows.push_back(0);
  options.ConvertAllPairs = 1;
  options.Loudness = target == FMT_WAV ? kLoudnessNormalise : kLoudnessTags;
  options.LoudnessTarget = -16;
  Convert(target);
  const std::string& path = entries[0].m_targetPath;
  ASSERT_FALSE(path.empty()) << host.m_reasons.at(0);
  EXPECT_EQ(host.m_reasons.at(0),
            "the source held " + std::to_string(odd) + " NaN or infinite samples, taken as silence");
  if (target == FMT_WAV) {
    EXPECT_NEAR(Independent(path).integrated, -16.0, 0.5);
  } else {
    const char* key = target == FMT_OPUS ? "R128_TRACK_GAIN" : "REPLAYGAIN_TRACK_GAIN";
    EXPECT_NE(TagOf(path, key), "") << key;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, NonFiniteSource, ::testing::Values(FMT_WAV, FMT_FLAC, FMT_OPUS));

// Album values go into a FLAC or MP3 file's own padding: the same file (its
// inode), no copy beside it, readable by other tools.
class AlbumValuesInPlace : public ::testing::TestWithParam<AudioFormat> {};

TEST_P(AlbumValuesInPlace, FillThePaddingOfTheSameFile) {
  const AudioFormat target = GetParam();
  TempDir dir;
  SourceEntry e;
  e.m_path = dir.File("one.wav");
  e.m_format = FMT_WAV;
  WriteWav(e.m_path, Sine(2, kRate, 2.0, -20.0), 2, "");
  ConvOptions options;
  options.ConvertAllPairs = 1;
  options.Loudness = kLoudnessTags;
  PlainWindowHost host;
  std::vector<SourceEntry*> list{&e};
  ConvertBatch(list, {0}, target, options, host);
  const std::string path = e.m_targetPath;
  ASSERT_FALSE(path.empty()) << host.m_reasons.at(0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  const LoudnessFigures album{-21.25, 0.5};
  const Status s = RetagFinishedFile(
      path, FormatOf(target)->loudnessTags,
      {LoudnessFigures{-20.0, 0.25}, album});
  ASSERT_TRUE(s) << s.Reason();
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  const std::string gain = ReplayGainText(album.loudness);
  if (target == FMT_FLAC) {
    const std::string metaflac = FindProgram("metaflac");
    if (metaflac.empty()) GTEST_SKIP() << "metaflac is not installed";
    const ProgramResult r =
        RunProgram(metaflac, {"--show-tag=REPLAYGAIN_ALBUM_GAIN", path});
    EXPECT_EQ(r.out, "REPLAYGAIN_ALBUM_GAIN=" + gain + "\n");
  } else {
    const std::string ffprobe = FindProgram("ffprobe");
    if (ffprobe.empty()) GTEST_SKIP() << "ffprobe is not installed";
    const ProgramResult r = RunProgram(
        ffprobe, {"-v", "error", "-show_entries", "format_tags=REPLAYGAIN_ALBUM_GAIN", "-of",
                  "default=nw=1:nk=1", path});
    EXPECT_EQ(r.out, gain + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, AlbumValuesInPlace, ::testing::Values(FMT_FLAC, FMT_MP3));

TEST(RetagThroughCopy, AFileThatCannotTakeTheTagsStaysAsItWas) {
  TempDir dir;
  const std::string path = dir.File("not-really.ogg");
  WriteWav(path, Sine(2, kRate, 1.0, -12.0), 2, "");
  const std::string before = ReadFileBytes(path);
  const Status s = RetagThroughCopy(path, LoudnessTagStyle::kVorbisComment,
                                    {LoudnessFigures{-20.0, 0.5}, LoudnessFigures{-21.0, 0.6}});
  EXPECT_FALSE(s);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace tarnwick
