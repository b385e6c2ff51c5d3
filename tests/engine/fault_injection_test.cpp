// Faults injected into real conversions through the batch driver: a target
// file system that fills up, a target folder that turns read-only, a source
// that changes after it was listed, and Cancel after every block. After each
// one: the row's Status text, no partial file under a final name, old targets
// byte for byte, sources as they were.
#include <ogg/ogg.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/test_row.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/batch_converter.h"
#include "engine/channel_layout_step.h"
#include "engine/output_policy.h"
#include "engine/pipeline_common.h"
#include "engine/plain_window.h"
#include "platform/files.h"
#include "engine/source_list.h"
#include "formats/mp3_reader.h"
#include "formats/ogg_reader.h"
#include "formats/wav_reader.h"
#include "platform/output_file.h"
#include "platform/temp_target.h"
#include "support/audio_length.h"
#include "support/block_hook.h"
#include "support/audio_maker.h"
#include "support/child_process.h"
#include "support/fault_child.h"
#include "support/file_tree.h"
#include "support/mp3_maker.h"
#include "support/tag_maker.h"
#include "support/pair_pipelines.h"
#include "support/riff_maker.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr long kRate = 44100;

// A pipeline by the formats it joins.
struct Pair {
  const char* name;
  AudioFormat source, target;
};
const Pair kPairs[] = {{"OggToMp3", FMT_OGG, FMT_MP3},
                       {"OggToWav", FMT_OGG, FMT_WAV},
                       {"OggToOgg", FMT_OGG, FMT_OGG},
                       {"Mp3ToOgg", FMT_MP3, FMT_OGG},
                       {"WavToOgg", FMT_WAV, FMT_OGG}};

std::string Ext(AudioFormat format) { return TargetExtension(format); }

// A stereo 44100 Hz tone of `frames` frames in `format`, made with the codec
// libraries.
bool MakeSource(const std::string& path, AudioFormat format, std::size_t frames) {
  switch (format) {
    case FMT_OGG: {
      TestOggSpec spec;
      spec.frames = frames;
      return WriteTestOgg(path, spec);
    }
    case FMT_MP3: {
      TestMp3File file;
      file.audio.frames = frames;
      return WriteTestMp3(path, file);
    }
    default:
      return WriteTestWav16(path, 2, kRate, MakePcm(2, kRate, frames, Signal::kTone));
  }
}

// The Status texts of a child's batch, handed to the test process in a file.
bool SaveStatuses(const PlainWindowHost& host, const std::string& path) {
  std::string text;
  for (const auto& s : host.m_status) text += s + "\n";
  return WriteFileBytes(path, text);
}
std::vector<std::string> LoadStatuses(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFileBytes(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sources in src/, targets in out/, overwrite mode: an old target of a row
// that does not succeed must survive byte for byte.
class FaultFixture {
 protected:
  FaultFixture() : src(dir.File("src")), out(dir.File("out")) {
    fs::create_directory(src);
    fs::create_directory(out);
    options.DestOutputFolderOpt = DEST_SPECIFIED_FOLDER;
    options.DestSpecifiedFolder = out;
    options.TargetExistsOpt = TARGET_OVERWRITE;
    options.BrowseOutputFolder = 0;
    // One row at a time: each row starts once the one before it ended.
    options.SimultaneousConversions = 1;
  }

  // Makes a source in src/ and lists it as the file list does.
  void AddSource(const std::string& name, AudioFormat format, std::size_t frames) {
    ASSERT_TRUE(MakeSource(src + "/" + name, format, frames)) << name;
    ASSERT_GE(list.ProbeFile(src + "/" + name), 0) << name;
  }

  void Convert(AudioFormat target, PlainWindowHost& host) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < list.Count(); ++i) {
      rows.push_back(static_cast<int>(i));
      host.SetStatusText(static_cast<int>(i), "old", {});
    }
    ConvertBatch(list.Entries(), rows, target, options, host, table.Make(true));
  }

  // Every pipeline of the table runs `onBlock(source, n, driver)` on its
  // worker thread after its n-th block; true asks the row to stop.
  void HookEveryPipeline(
      std::function<bool(const std::string& source, std::size_t block, RowControl& driver)>
          onBlock) {
    table = PairConverter();
    for (const AudioFormat from : {FMT_OGG, FMT_WAV, FMT_MP3}) {
      for (const AudioFormat to : {FMT_OGG, FMT_WAV, FMT_MP3}) {
        const Pipeline inner = [from, to](const std::string& source, const std::string& target,
                                          const ConvOptions& opts, RowControl& control) {
          return DefaultConverter()(from, to, source, target, opts, control);
        };
        table.Set(from, to, [inner, onBlock](const std::string& source, const std::string& target,
                                             const ConvOptions& opts, RowControl& driver) {
          const auto hook = [&source, &onBlock](std::size_t block, RowControl& d) {
            return onBlock(source, block, d);
          };
          return WithBlockHook(inner, hook)(source, target, opts, driver);
        });
      }
    }
  }

  TempDir dir;
  const std::string src, out;
  ConvOptions options;
  SourceList list;
  PairConverter table;
};

// ---------------------------------------------------------------------------
// The target file system fills up in the middle of a file. Row a has an old
// target, row b none, row c is short enough to fit: a and b fail, c converts.

enum class Full {
  kSizeLimitMidFile,   // RLIMIT_FSIZE at half the finished file
  kSizeLimitLastByte,  // RLIMIT_FSIZE one byte short: only the last write fails
  kSmallTmpfs,         // a 64 KiB tmpfs in a mount namespace of the child's own
};
const char* FullName(Full f) {
  switch (f) {
    case Full::kSizeLimitMidFile: return "SizeLimitMidFile";
    case Full::kSizeLimitLastByte: return "SizeLimitLastByte";
    case Full::kSmallTmpfs: return "SmallTmpfs";
  }
  return "";
}
constexpr std::uint64_t kTmpfsBytes = 64 * 1024;

class FullTargetFileSystem : public FaultFixture,
                             public ::testing::TestWithParam<std::tuple<Pair, Full>> {};

TEST_P(FullTargetFileSystem, FailsTheRowsThatDoNotFitAndKeepsTheOldTarget) {
  const auto [pair, full] = GetParam();
  const std::string se = Ext(pair.source), te = Ext(pair.target);
  // Rows a and b must outgrow the tmpfs also as Ogg Vorbis, which encodes a
  // tone in few bytes at the automatic bit rate.
  const std::size_t longFrames = full == Full::kSmallTmpfs ? 12 * kRate : 3 * kRate;
  if (full == Full::kSmallTmpfs) {
    options.AutoDestOGGEncodingParam = 0;
    options.OGGSampleRate = kRate;
    options.OGGChannels = 2;
    options.OGGBitRate = 480000;
  }
  AddSource("a" + se, pair.source, longFrames);
  AddSource("b" + se, pair.source, longFrames);
  AddSource("c" + se, pair.source, kRate / 10);
  const FileTree sources = ReadFileTree(src);

  // The sizes of the finished files, without any limit.
  bool skipped = false;
  const Pipeline pipeline = ChoosePipeline(DefaultConverter(), pair.target, pair.source, skipped);
  std::uint64_t longSize = 0, shortSize = 0;
  for (auto [name, size] : {std::pair{"a", &longSize}, std::pair{"c", &shortSize}}) {
    TestRow window;
    const std::string clean = dir.File(std::string("clean-") + name + te);
    ASSERT_TRUE(pipeline(src + "/" + name + se, clean, options, window));
    *size = fs::file_size(clean);
    fs::remove(clean);
  }
  const std::uint64_t limit = full == Full::kSizeLimitMidFile    ? longSize / 2
                              : full == Full::kSizeLimitLastByte ? longSize - 1
                                                                 : kTmpfsBytes;
  const std::string old = PatternBytes(4096, 'a');
  if (full == Full::kSmallTmpfs) {
    ASSERT_LT(shortSize + old.size() + 8192, limit) << "row c must fit beside the old target";
  } else {
    ASSERT_LT(shortSize, limit) << "row c must fit";
  }
  ASSERT_GT(longSize, limit) << "rows a and b must not fit";

  const std::string statusFile = dir.File("status.txt");
  const std::string seen = full == Full::kSmallTmpfs ? dir.File("seen") : out;
  if (full != Full::kSmallTmpfs) {
    ASSERT_TRUE(WriteFileBytes(out + "/a" + te, old));
  }
  const auto body = [&] {
    if (full == Full::kSmallTmpfs) {
      if (!MountTmpfs(out, kTmpfsBytes)) return kChildNotSetUp;
      if (!WriteFileBytes(out + "/a" + te, old)) return 3;
    }
    IgnoreFileSizeSignal();
    PlainWindowHost host;
    Convert(pair.target, host);
    if (!SaveStatuses(host, statusFile)) return 4;
    // The tmpfs goes with the child: keep what it held.
    if (full == Full::kSmallTmpfs) {
      std::error_code ec;
      fs::copy(out, seen, fs::copy_options::recursive, ec);
      if (ec) return 5;
    }
    return 0;
  };
  const int code = full == Full::kSmallTmpfs ? RunInOwnMountNamespace(body)
                                             : RunWithFileSizeLimit(limit, body);
  if (code == kChildNotSetUp) {
    GTEST_SKIP() << "a private mount namespace with a tmpfs is not permitted here";
  }
  ASSERT_EQ(code, 0);

  EXPECT_EQ(LoadStatuses(statusFile),
            (std::vector<std::string>{kConversionFailureText, kConversionFailureText, "c" + te}));
  const FileTree after = ReadFileTree(seen);
  EXPECT_EQ(PathsBesides(after, {"a" + te, "c" + te}), std::vector<std::string>())
      << "a partial target or a temporary file was left";
  ASSERT_EQ(after.count("a" + te), 1u);
  EXPECT_TRUE(after.at("a" + te) == old) << "the old target was changed";
  EXPECT_NEAR(CompleteFileSeconds(seen + "/c" + te, pair.target), 0.1, 0.08);
  EXPECT_EQ(ReadFileTree(src), sources);
}

INSTANTIATE_TEST_SUITE_P(
    Pipelines, FullTargetFileSystem,
    ::testing::Combine(::testing::ValuesIn(kPairs),
                       ::testing::Values(Full::kSizeLimitMidFile, Full::kSizeLimitLastByte,
                                         Full::kSmallTmpfs)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + FullName(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------
// The file size limit is reached while a target's tag is written: an MP3
// source with a large cover, converted to every target with Overwrite. The
// limit lies halfway between the target without its tag and with it. The
// row fails with the reason and the old target stays byte for byte.

class FullWhileTagging : public FaultFixture, public ::testing::TestWithParam<AudioFormat> {};

TEST_P(FullWhileTagging, FailsTheRowAndKeepsTheOldTarget) {
  const AudioFormat target = GetParam();
  const std::string te = Ext(target);
  options.ConvertAllPairs = 1;
  TestMp3File file;
  file.audio.frames = kRate;
  file.prefix = RenderId3v2(3, {{"TIT2", "Cover"}, {"TPE1", "Artist"}, {"COMM", "a comment"}},
                            {MakePicture(256 * 1024, 3, 'p')});
  ASSERT_TRUE(WriteTestMp3(src + "/a.mp3", file));
  ASSERT_GE(list.ProbeFile(src + "/a.mp3"), 0);

  // The sizes of the finished target without its tag and with it.
  bool skipped = false;
  const Pipeline pipeline = ChoosePipeline(DefaultConverter(), target, FMT_MP3, skipped);
  std::uint64_t sizes[2] = {};
  for (const int tagged : {0, 1}) {
    ConvOptions o = options;
    if (!tagged) o.ID3TagOpt = o.OGGID3TagOpt = TAG_NONE;
    TestRow window;
    const std::string clean = dir.File("clean" + te);
    ASSERT_TRUE(pipeline(src + "/a.mp3", clean, o, window)) << window.control.Reason();
    sizes[tagged] = fs::file_size(clean);
    fs::remove(clean);
  }
  ASSERT_GT(sizes[1], sizes[0] + 2) << "the target's tag has bytes to fail on";
  const std::uint64_t limit = (sizes[0] + sizes[1]) / 2;

  const std::string old = PatternBytes(4096, 'a');
  ASSERT_TRUE(WriteFileBytes(out + "/a" + te, old));
  const std::string statusFile = dir.File("status.txt");
  const int code = RunWithFileSizeLimit(limit, [&] {
    IgnoreFileSizeSignal();
    PlainWindowHost host;
    Convert(target, host);
    return SaveStatuses(host, statusFile) ? 0 : 4;
  });
  ASSERT_EQ(code, 0);
  EXPECT_EQ(LoadStatuses(statusFile), std::vector<std::string>{kConversionFailureText});
  EXPECT_EQ(ReadFileTree(out), (FileTree{{"a" + te, old}}))
      << "the old target was changed, or a partial file was left";
}

INSTANTIATE_TEST_SUITE_P(Targets, FullWhileTagging, ::testing::Values(FMT_MP3, FMT_OGG, FMT_WAV),
                         [](const auto& info) { return Ext(info.param).substr(1); });

// ---------------------------------------------------------------------------
// Album loudness values on a full disk: two rows of one album fill a tmpfs
// that has room for their targets but not for a copy of one. FLAC and MP3
// targets take the values in their own padding; Ogg Vorbis and Opus targets
// need a copy, so their rows fail with the reason, and the files stay with
// their track values.

struct AlbumOnFullDisk {
  AudioFormat target;
  bool written;
};

class AlbumValuesOnFullDisk : public FaultFixture,
                              public ::testing::TestWithParam<AlbumOnFullDisk> {};

TEST_P(AlbumValuesOnFullDisk, AreWrittenInPlaceOrFailTheRow) {
  const auto [target, written] = GetParam();
  const std::string te = Ext(target);
  options.ConvertAllPairs = 1;
  options.Loudness = 1;
  options.LoudnessAlbum = 1;
  options.AutoDestOGGEncodingParam = 0;  // large enough targets for a tmpfs
  options.OGGSampleRate = kRate;
  options.OGGChannels = 2;
  options.OGGBitRate = 480000;
  options.AutoDestOpusEncodingParam = 0;
  options.OpusBitRate = 256;
  for (const char* name : {"a", "b"}) {
    const std::vector<std::int16_t> pcm = MakePcm(2, kRate, 4 * kRate, Signal::kNoise, 0.3);
    const std::string fmt = Le16(1) + Le16(2) + Le32(kRate) + Le32(kRate * 4) + Le16(4) + Le16(16);
    const std::string data(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    ASSERT_TRUE(WriteFileBytes(
        src + "/" + name + ".wav",
        Riff(Chunk("fmt ", fmt) + Chunk("data", data) +
             Chunk("LIST", "INFO" + Chunk("IPRD", std::string("Night Roads") + '\0')))));
    ASSERT_GE(list.ProbeFile(src + "/" + name + ".wav"), 0);
  }
  // Room for both targets and half of a third.
  bool skipped = false;
  const Pipeline pipeline = ChoosePipeline(DefaultConverter(), target, FMT_WAV, skipped, true);
  TestRow window;
  const std::string clean = dir.File("clean" + te);
  ASSERT_TRUE(pipeline(src + "/a.wav", clean, options, window)) << window.control.Reason();
  const std::uint64_t size = fs::file_size(clean);
  fs::remove(clean);
  const std::uint64_t room = (size * 5 / 2 + 4095) / 4096 * 4096;

  const std::string statusFile = dir.File("status.txt");
  const std::string seen = dir.File("seen");
  const int code = RunInOwnMountNamespace([&] {
    if (!MountTmpfs(out, room)) return kChildNotSetUp;
    PlainWindowHost host;
    Convert(target, host);
    std::string text;
    for (std::size_t i = 0; i < 2; ++i)
      text += host.m_status.at(i) + "|" + host.m_reasons.at(i) + "|" +
              (list.Entry(i).m_targetPath.empty() ? "-" : "+") + "\n";
    if (!WriteFileBytes(statusFile, text)) return 4;
    std::error_code ec;
    fs::copy(out, seen, fs::copy_options::recursive, ec);
    return ec ? 5 : 0;
  });
  if (code == kChildNotSetUp) GTEST_SKIP() << "a private mount namespace with a tmpfs is not permitted here";
  ASSERT_EQ(code, 0);

  const std::string failed =
      std::string(kConversionFailureText) + "|the album's loudness tags could not be written|-";
  const std::vector<std::string> expected =
      written ? std::vector<std::string>{"a" + te + "||+", "b" + te + "||+"}
              : std::vector<std::string>{failed, failed};
  EXPECT_EQ(LoadStatuses(statusFile), expected);
  // Both files stay, and nothing else.
  const FileTree after = ReadFileTree(seen);
  EXPECT_EQ(PathsBesides(after, {"a" + te, "b" + te}), std::vector<std::string>());
  EXPECT_EQ(after.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Targets, AlbumValuesOnFullDisk,
                         ::testing::Values(AlbumOnFullDisk{FMT_FLAC, true},
                                           AlbumOnFullDisk{FMT_MP3, true},
                                           AlbumOnFullDisk{FMT_OGG, false},
                                           AlbumOnFullDisk{FMT_OPUS, false}),
                         [](const auto& info) { return Ext(info.param.target).substr(1); });

// ---------------------------------------------------------------------------
// The target folder turns read-only during the batch. Rows a and b have old
// targets, row c none. Root ignores permission bits, so the folder is made
// read-only either as a read-only bind mount (in a mount namespace of the
// child's own) or by clearing its write bits for an unprivileged child. A
// bind mount cannot turn read-only while a file in it is open for writing,
// so the middle of a file is reached through the write bits only.

enum class Lock { kReadOnlyMount, kNoWriteBits };
enum class When {
  kBetweenRows,   // after row a took its name, before row b
  kBeforeCommit,  // after row a's pipeline closed its file, before the rename
  kMidFile,       // while row a's pipeline writes
};
struct LockCase {
  const char* name;
  Lock lock;
  When when;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class ReadOnlyTargetFolder : public FaultFixture, public ::testing::TestWithParam<LockCase> {};

TEST_P(ReadOnlyTargetFolder, LaterRowsCannotCreateAndOldTargetsStay) {
  const LockCase& c = GetParam();
  AddSource("a.ogg", FMT_OGG, kRate);
  AddSource("b.ogg", FMT_OGG, kRate / 10);
  AddSource("c.ogg", FMT_OGG, kRate / 10);
  const std::string oldA = PatternBytes(4096, 'a'), oldB = PatternBytes(4096, 'b');
  ASSERT_TRUE(WriteFileBytes(out + "/a.wav", oldA));
  ASSERT_TRUE(WriteFileBytes(out + "/b.wav", oldB));
  const FileTree sources = ReadFileTree(src);
  const std::string statusFile = dir.File("status.txt");
  const std::string reasonFile = dir.File("reason.txt");

  const auto makeReadOnly = [&] {
    return c.lock == Lock::kReadOnlyMount ? RemountReadOnly(out) : ::chmod(out.c_str(), 0555) == 0;
  };
  const auto body = [&] {
    if (c.lock == Lock::kReadOnlyMount && !BindOnItself(out)) return kChildNotSetUp;
    PlainWindowHost host;
    bool locked = false, lockFailed = false;
    const auto lockOnce = [&] {
      if (locked) return;
      locked = true;
      lockFailed = !makeReadOnly();
    };
    host.m_onPump = [&] {
      if (c.when == When::kBetweenRows && host.m_status.at(0) == "a.wav") lockOnce();
    };
    table.Set(FMT_OGG, FMT_WAV, [&](const std::string& source, const std::string& target,
                         const ConvOptions& opts, RowControl& control) {
      const bool rowA = FileNamePart(source) == "a.ogg";
      // Mid-file: after row a's third block, on the row's own thread.
      const auto midFile = [&](std::size_t block, RowControl&) {
        if (c.when == When::kMidFile && rowA && block == 3) lockOnce();
        return false;
      };
      const bool ok = WithBlockHook(ConvertOggToWav, midFile)(source, target, opts, control);
      if (c.when == When::kBeforeCommit && rowA) lockOnce();
      return ok;
    });
    Convert(FMT_WAV, host);
    if (!locked || lockFailed) return 3;
    const std::string reason = host.m_reasons.empty() ? "" : host.m_reasons[0];
    return SaveStatuses(host, statusFile) && WriteFileBytes(reasonFile, reason) ? 0 : 4;
  };
  int code;
  if (c.lock == Lock::kReadOnlyMount) {
    code = RunInOwnMountNamespace(body);
    if (code == kChildNotSetUp) {
      GTEST_SKIP() << "a private mount namespace with a bind mount is not permitted here";
    }
  } else {
    ASSERT_TRUE(HandToUnprivileged(dir.path()));
    code = RunUnprivileged(body);
    if (code == kChildNotSetUp) {
      GTEST_SKIP() << "cannot switch to an unprivileged user here";
    }
  }
  ASSERT_EQ(code, 0) << "3: the folder could not be made read-only";

  const bool aWritten = c.when == When::kBetweenRows;
  EXPECT_EQ(LoadStatuses(statusFile),
            (std::vector<std::string>{aWritten ? "a.wav" : kConversionFailureText,
                                      FailedToCreateFileText(out + "/b.wav"),
                                      FailedToCreateFileText(out + "/c.wav")}));
  const FileTree after = ReadFileTree(out);
  if (aWritten) {
    EXPECT_NEAR(CompleteFileSeconds(out + "/a.wav", FMT_WAV), 1.0, 0.01);
    EXPECT_EQ(PathsBesides(after, {"a.wav", "b.wav"}), std::vector<std::string>());
  } else {
    EXPECT_TRUE(after.at("a.wav") == oldA) << "the old target was changed";
    // A read-only folder keeps the finished temporary file: it cannot be
    // removed there. It is hidden, and the final name is untouched. The row
    // says so; where the file may still be written it is emptied.
    const auto others = PathsBesides(after, {"a.wav", "b.wav"});
    ASSERT_EQ(others.size(), 1u);
    EXPECT_TRUE(IsTemporaryNameOf(others[0], "a.wav")) << others[0];
    const std::string reason = ReadFileBytes(reasonFile);
    EXPECT_NE(reason.find("could not take the target's name"), std::string::npos) << reason;
    EXPECT_NE(reason.find(std::string(FileNamePart(others[0])) + " is left in the folder"),
              std::string::npos)
        << reason;
    if (c.lock == Lock::kNoWriteBits) {
      EXPECT_EQ(fs::file_size(out + "/" + others[0]), 0u);
    }
    // Writable again, the folder loses it at the next conversion there.
    ::chmod(out.c_str(), 0755);
    EXPECT_EQ(RemoveStaleTempFiles(out), 1u);
    EXPECT_EQ(PathsBesides(ReadFileTree(out), {"a.wav", "b.wav"}), std::vector<std::string>());
  }
  EXPECT_TRUE(after.at("b.wav") == oldB) << "the old target was changed";
  EXPECT_EQ(ReadFileTree(src), sources);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ReadOnlyTargetFolder,
    ::testing::Values(LockCase{"MountBetweenRows", Lock::kReadOnlyMount, When::kBetweenRows},
                      LockCase{"MountBeforeCommit", Lock::kReadOnlyMount, When::kBeforeCommit},
                      LockCase{"WriteBitsBetweenRows", Lock::kNoWriteBits, When::kBetweenRows},
                      LockCase{"WriteBitsBeforeCommit", Lock::kNoWriteBits, When::kBeforeCommit},
                      LockCase{"WriteBitsMidFile", Lock::kNoWriteBits, When::kMidFile}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The source changes after it was listed and before the batch reaches it. A
// source that still begins like its format converts what is left, as a file
// that was short from the start does; one that cannot be opened any more
// fails its row. The source is never touched.

enum class Change { kVanished, kHalfLength, kTenBytes };
const char* ChangeName(Change c) {
  switch (c) {
    case Change::kVanished: return "Vanished";
    case Change::kHalfLength: return "HalfLength";
    case Change::kTenBytes: return "TenBytes";
  }
  return "";
}

class SourceChangedAfterListing : public FaultFixture,
                                  public ::testing::TestWithParam<std::tuple<Pair, Change>> {};

TEST_P(SourceChangedAfterListing, RowEndsInAClearStatus) {
  const auto [pair, change] = GetParam();
  const std::string source = src + "/a" + Ext(pair.source), te = Ext(pair.target);
  AddSource("a" + Ext(pair.source), pair.source, 4 * kRate);
  const std::string old = PatternBytes(4096, 'a');
  ASSERT_TRUE(WriteFileBytes(out + "/a" + te, old));

  const std::uint64_t size = fs::file_size(source);
  if (change == Change::kVanished) {
    ASSERT_TRUE(fs::remove(source));
  }
  if (change == Change::kHalfLength) fs::resize_file(source, size / 2);
  if (change == Change::kTenBytes) fs::resize_file(source, 10);
  const FileTree sources = ReadFileTree(src);

  PlainWindowHost host;
  Convert(pair.target, host);

  EXPECT_EQ(ReadFileTree(src), sources);
  if (change == Change::kHalfLength) {
    // What the codec library itself decodes of the half file is converted.
    const double left = DecodableSeconds(source, pair.source);
    ASSERT_GT(left, 0.5) << "too little is left for the case to show anything";
    EXPECT_EQ(host.m_status.at(0), "a" + te);
    EXPECT_NEAR(CompleteFileSeconds(out + "/a" + te, pair.target), left, 0.06);
    EXPECT_EQ(PathsBesides(ReadFileTree(out), {"a" + te}), std::vector<std::string>());
    return;
  }
  EXPECT_EQ(host.m_status.at(0), kConversionFailureText);
  EXPECT_EQ(list.Entry(0).m_targetPath, "");
  EXPECT_EQ(ReadFileTree(out), (FileTree{{"a" + te, old}}));
}

INSTANTIATE_TEST_SUITE_P(
    Pipelines, SourceChangedAfterListing,
    ::testing::Combine(::testing::ValuesIn(kPairs),
                       ::testing::Values(Change::kVanished, Change::kHalfLength, Change::kTenBytes)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + ChangeName(std::get<1>(info.param));
    });

// ---------------------------------------------------------------------------
// An Ogg source whose headers promise audio but whose audio pages all carry
// packets no decoder takes for audio fails its row: no target of silence, the
// old target byte for byte.

// `bytes` with every page after the header pages (those of granule position
// 0) filled with 0xFF and its checksum set anew: each packet then reads as a
// header packet, never as audio, while the pages' granule positions still
// give the whole length.
std::string WithUndecodableAudio(const std::string& bytes) {
  std::string out;
  for (std::string page : SplitOggPages(bytes)) {
    // The header is 27 bytes and the segment table; the granule position
    // is at byte 6.
    const auto header = static_cast<long>(27 + static_cast<unsigned char>(page[26]));
    ogg_page p{reinterpret_cast<unsigned char*>(page.data()), header,
               reinterpret_cast<unsigned char*>(page.data()) + header,
               static_cast<long>(page.size()) - header};
    if (ogg_page_granulepos(&p) != 0) {
      std::memset(p.body, 0xFF, static_cast<std::size_t>(p.body_len));
      ogg_page_checksum_set(&p);
    }
    out += page;
  }
  return out;
}

class UndecodableOggSource : public FaultFixture, public ::testing::TestWithParam<Pair> {};

TEST_P(UndecodableOggSource, FailsTheRowAndKeepsTheOldTarget) {
  const Pair pair = GetParam();
  const std::string te = Ext(pair.target);
  TestOggSpec spec;
  spec.frames = 2 * kRate;
  std::string good;
  ASSERT_TRUE(EncodeTestOgg(spec, 5, good));
  const std::string bad = WithUndecodableAudio(good);
  ASSERT_EQ(bad.size(), good.size());
  ASSERT_NE(bad, good);
  ASSERT_TRUE(WriteFileBytes(src + "/a.ogg", bad));
  ASSERT_GE(list.ProbeFile(src + "/a.ogg"), 0);
  // The listing still shows the length the pages promise.
  ASSERT_GT(list.Entry(0).m_totalSamples, 0u);
  const std::string old = PatternBytes(4096, 'a');
  ASSERT_TRUE(WriteFileBytes(out + "/a" + te, old));

  PlainWindowHost host;
  Convert(pair.target, host);

  EXPECT_EQ(host.m_status.at(0), kConversionFailureText);
  EXPECT_EQ(host.m_reasons.at(0), kNoAudioDecoded);
  EXPECT_EQ(list.Entry(0).m_targetPath, "");
  EXPECT_EQ(ReadFileTree(out), (FileTree{{"a" + te, old}}));
}

INSTANTIATE_TEST_SUITE_P(Pipelines, UndecodableOggSource,
                         ::testing::Values(kPairs[0], kPairs[1], kPairs[2]),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Cancel after every block of a short file. The row is "Cancelled" and its
// old target stays, unless the reader had delivered its end with that very
// block: then the row succeeds. Either way the batch stops there.

// For each block a reader delivers with samples: whether it came with the
// end-of-stream flag.
std::vector<bool> EndFlags(const std::string& path, AudioFormat format) {
  std::vector<bool> flags;
  const auto collect = [&](auto& reader) {
    ChannelLayoutStep step(reader.m_layout, kPipelineBlock, 16, SurroundRule::kFirstTwo);
    for (int guard = 0; guard < 10000; ++guard) {
      std::uint32_t n = 0;
      ReadStatus status;
      if constexpr (std::is_same_v<std::decay_t<decltype(reader)>, CWavReader>)
        status = reader.ReadBlock(step.Buffers(), n);
      else
        status = reader.ReadBlock(step.Channels(), n);
      const bool last = status != ReadStatus::kData;
      if (n > 0) flags.push_back(last);
      if (n == 0 || last) break;
    }
  };
  if (format == FMT_OGG) {
    COggReader reader;
    if (reader.Open(path)) collect(reader);
  } else if (format == FMT_MP3) {
    CMp3Reader reader;
    if (reader.Open(path)) collect(reader);
  } else {
    CWavReader reader;
    if (reader.Open(path) && reader.SelectDecoder()) collect(reader);
  }
  return flags;
}

struct CancelCase {
  const char* name;
  Pair pair;
  const char* fixture;  // a WAV fixture as the source instead of a made one
  bool resample;        // manual target settings that need a conversion stage
  bool endWithData;     // the reader's last block carries the end flag
};
void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class CancelAfterEveryBlock : public FaultFixture, public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelAfterEveryBlock, CancelledUnlessTheReaderHadEnded) {
  const CancelCase& c = GetParam();
  const std::string te = Ext(c.pair.target);
  const std::string source = src + "/a" + Ext(c.pair.source);
  if (c.fixture) {
    fs::copy_file(std::string(TARNWICK_SOURCE_DIR) + "/tests/formats/fixtures/wav/" + c.fixture,
                  source);
    ASSERT_GE(list.ProbeFile(source), 0);
  } else {
    AddSource("a" + Ext(c.pair.source), c.pair.source, 5 * kPipelineBlock + 100);
  }
  AddSource("b" + Ext(c.pair.source), c.pair.source, kPipelineBlock);
  if (c.resample) {
    options.AutoDestWAVEncodingParam = options.AutoDestOGGEncodingParam = 0;
    options.WAVSampleRate = 22050;
    options.WAVBitsPerSample = 8;
    options.WAVChannelNum = 1;
    options.OGGSampleRate = 22050;
    options.OGGChannels = 1;
    options.OGGBitRate = 48000;
  }
  const FileTree sources = ReadFileTree(src);
  const std::string old = PatternBytes(4096, 'a'), target = out + "/a" + te;

  const std::vector<bool> ends = EndFlags(source, c.pair.source);
  ASSERT_GE(ends.size(), 3u);
  EXPECT_EQ(ends.back(), c.endWithData);

  // Without Cancel: one block per block the reader delivers, and the whole
  // file.
  const std::string rowA = "a" + Ext(c.pair.source);
  double fullSeconds = 0;
  {
    PlainWindowHost host;
    std::size_t blocks = 0;  // read once the batch has ended
    HookEveryPipeline([&](const std::string& path, std::size_t block, RowControl&) {
      if (FileNamePart(path) == rowA) blocks = block;
      return false;
    });
    Convert(c.pair.target, host);
    ASSERT_EQ(host.m_status.at(0), "a" + te);
    EXPECT_EQ(blocks, ends.size());
    fullSeconds = CompleteFileSeconds(target, c.pair.target);
    ASSERT_GT(fullSeconds, 0);
    fs::remove_all(out);
    fs::create_directory(out);
  }

  for (std::size_t k = 1; k <= ends.size(); ++k) {
    SCOPED_TRACE("Cancel at block " + std::to_string(k) + " of " + std::to_string(ends.size()));
    ASSERT_TRUE(WriteFileBytes(target, old));
    PlainWindowHost host;
    // Row a holds after block k until Cancel, pressed in the driver's next
    // pump, has reached its control.
    std::atomic<bool> press{false};
    bool passedOn = false;  // read once the batch has ended
    host.m_onPump = [&] {
      if (press) host.LastProgress()->Cancel();
    };
    HookEveryPipeline([&](const std::string& path, std::size_t block, RowControl& driver) {
      if (FileNamePart(path) != rowA || block != k) return false;
      press = true;
      for (int i = 0; i < 10000 && !driver.CancelRequested(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      passedOn = driver.CancelRequested();
      return false;
    });
    Convert(c.pair.target, host);
    EXPECT_TRUE(passedOn) << "Cancel did not reach the running row";

    const FileTree after = ReadFileTree(out);
    if (ends[k - 1]) {
      EXPECT_EQ(host.m_status.at(0), "a" + te);
      // The block read with the end is dropped: at most one block short.
      const double seconds = CompleteFileSeconds(target, c.pair.target);
      EXPECT_LE(seconds, fullSeconds + 1e-9);
      EXPECT_GE(seconds, fullSeconds - 1200.0 / 8000);
    } else {
      EXPECT_EQ(host.m_status.at(0), kCancelledText);
      EXPECT_EQ(list.Entry(0).m_targetPath, "");
      EXPECT_TRUE(after.count("a" + te) && after.at("a" + te) == old) << "the old target was changed";
    }
    EXPECT_EQ(PathsBesides(after, {"a" + te}), std::vector<std::string>());
    EXPECT_EQ(host.m_status.at(1), "old") << "the batch went on after Cancel";
    EXPECT_EQ(ReadFileTree(src), sources);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pipelines, CancelAfterEveryBlock,
    ::testing::Values(
        CancelCase{"OggToMp3", kPairs[0], nullptr, false, false},
        CancelCase{"OggToWav", kPairs[1], nullptr, false, false},
        CancelCase{"OggToWavResampled", kPairs[1], nullptr, true, false},
        CancelCase{"OggToOgg", kPairs[2], nullptr, false, false},
        CancelCase{"Mp3ToOgg", kPairs[3], nullptr, false, false},
        CancelCase{"WavToOgg", kPairs[4], nullptr, false, false},
        CancelCase{"ImaAdpcmWavToOgg", kPairs[4], "ima_stereo.wav", false, true},
        CancelCase{"ImaAdpcmWavToOggResampled", kPairs[4], "ima_stereo.wav", true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
