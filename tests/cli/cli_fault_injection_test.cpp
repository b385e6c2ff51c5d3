// Faults injected while the built program converts: a target file system
// that fills up, a target folder that turns read-only, sources that change
// after they were listed, and a kill in the middle of a row. After each: the
// printed Status texts, the exit code, no partial file under a final name,
// old targets byte for byte, sources as they were.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio_format.h"
#include "engine/batch_converter.h"
#include "engine/output_policy.h"
#include "support/audio_length.h"
#include "support/audio_maker.h"
#include "support/fault_child.h"
#include "support/file_tree.h"
#include "support/mp3_maker.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using namespace test;

constexpr long kRate = 44100;

AudioFormat FormatOf(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  return ext == ".ogg" ? FMT_OGG : ext == ".mp3" ? FMT_MP3 : FMT_WAV;
}

// A tone of `seconds` in the format of `path`'s extension; 22050 Hz mono for
// the long sources that keep a row busy, 44100 Hz stereo otherwise.
bool MakeSource(const std::string& path, double seconds, bool mono22k = false) {
  const long rate = mono22k ? 22050 : kRate;
  const int channels = mono22k ? 1 : 2;
  const auto frames = static_cast<std::size_t>(seconds * rate);
  switch (FormatOf(path)) {
    case FMT_OGG: {
      TestOggSpec spec;
      spec.rate = rate;
      spec.channels = channels;
      spec.frames = frames;
      return WriteTestOgg(path, spec);
    }
    case FMT_MP3: {
      TestMp3File file;
      file.audio.sampleRate = static_cast<int>(rate);
      file.audio.channels = channels;
      file.audio.frames = frames;
      return WriteTestMp3(path, file);
    }
    default:
      return WriteTestWav16(path, channels, rate, MakePcm(channels, rate, frames, Signal::kTone));
  }
}

// The size of the temporary file of `finalName` in `folder`, or -1.
std::int64_t PartSize(const std::string& folder, const std::string& finalName) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (IsTemporaryNameOf(e.path().filename().string(), finalName)) {
      const auto size = fs::file_size(e.path(), ec);
      return ec ? -1 : static_cast<std::int64_t>(size);
    }
  }
  return -1;
}

// How a child started for the program is limited.
struct Limits {
  std::uint64_t maxFileBytes = 0;  // RLIMIT_FSIZE when not 0
  bool unprivileged = false;       // runs as kUnprivilegedId when the test is root
};

// A run of the program in the background, its output going to files.
class CliProcess {
 public:
  // Starts the program with `args` in `workDir`, standard output and error
  // into `outPath` and `errPath`. SIGXFSZ is left at its default: the program
  // itself must ignore it.
  CliProcess(const std::vector<std::string>& args, const std::string& workDir,
             const std::string& outPath, const std::string& errPath, const Limits& limits = {})
      : m_outPath(outPath), m_errPath(errPath) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TARNWICK_CLI));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid != 0) return;
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::signal(SIGXFSZ, SIG_DFL);
    if (limits.unprivileged && (!BecomeUnprivileged() || ::access(TARNWICK_CLI, X_OK) != 0)) {
      ::_exit(kChildNotSetUp);
    }
    if (limits.maxFileBytes != 0) {
      rlimit limit{static_cast<rlim_t>(limits.maxFileBytes), static_cast<rlim_t>(limits.maxFileBytes)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kChildNotSetUp);
    }
    ::execv(TARNWICK_CLI, argv.data());
    ::_exit(127);
  }

  // A run the test left behind is ended.
  ~CliProcess() {
    if (m_pid > 0 && !m_done) {
      Kill(SIGKILL);
      Wait();
    }
  }
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Running() {
    if (m_done) return false;
    const pid_t got = ::waitpid(m_pid, &m_status, WNOHANG);
    m_done = got == m_pid;
    return got == 0;
  }
  // Waits for the end; the raw wait status.
  int Wait() {
    while (!m_done) {
      const pid_t got = ::waitpid(m_pid, &m_status, 0);
      if (got == m_pid) m_done = true;
      if (got < 0 && errno != EINTR) return -1;
    }
    return m_status;
  }
  void Kill(int signal) { ::kill(m_pid, signal); }
  ProgramResult Result() {
    ProgramResult r;
    const int status = Wait();
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFileBytes(m_outPath);
    r.err = ReadFileBytes(m_errPath);
    return r;
  }

 private:
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_done = false;
  std::string m_outPath, m_errPath;
};

// Polls `ready` every millisecond for up to ten seconds.
bool WaitUntil(const std::function<bool()>& ready) {
  for (int i = 0; i < 10000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Sources in src/, targets in out/, overwrite mode.
class CliFaultTest : public ::testing::Test {
 protected:
  CliFaultTest() : src(dir.File("src")), out(dir.File("out")) {
    fs::create_directory(src);
    fs::create_directory(out);
  }

  std::vector<std::string> Args(const std::string& to, std::vector<std::string> more) const {
    // One row at a time: each fault is timed against the row under way.
    std::vector<std::string> args = {"--store", store.path(), "--to", to, "--jobs", "1",
                                     "--set", "DestOutputFolderOpt=399",
                                     "--set", "DestSpecifiedFolder=" + out,
                                     "--set", "TargetExistsOpt=22"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  CliProcess Start(const std::vector<std::string>& args, const Limits& limits = {}) {
    return CliProcess(args, src, dir.File("stdout.txt"), dir.File("stderr.txt"), limits);
  }
  // A source in src/, the program's working folder.
  std::string Source(const std::string& name) const { return src + "/" + name; }
  FileTree Sources() const { return ReadFileTree(src); }

  TempDir dir, store;
  const std::string src, out;
};

// ---------------------------------------------------------------------------
// The target file system fills up. Rows a and b are long, a with an old
// target; row c is short enough to fit. The program must not be killed by
// SIGXFSZ: it fails the rows that did not fit, converts the rest, exits 1.

enum class Full { kSizeLimit, kSmallTmpfs };
struct FullCase {
  const char* name;
  Full full;
  const char* to;
  const char *a, *b, *c;  // source names
};
void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class CliFullTarget : public CliFaultTest, public ::testing::WithParamInterface<FullCase> {};

constexpr std::uint64_t kTmpfsBytes = 64 * 1024;

TEST_P(CliFullTarget, FailsTheRowsThatDoNotFitAndExitsOne) {
  const FullCase& c = GetParam();
  const AudioFormat target = c.to == std::string("ogg") ? FMT_OGG
                             : c.to == std::string("mp3") ? FMT_MP3 : FMT_WAV;
  const std::string te = TargetExtension(target);
  const auto stem = [](const char* name) { return fs::path(name).stem().string(); };
  const double longSeconds = c.full == Full::kSmallTmpfs ? 12 : 3;
  ASSERT_TRUE(MakeSource(Source(c.a), longSeconds));
  ASSERT_TRUE(MakeSource(Source(c.b), longSeconds));
  ASSERT_TRUE(MakeSource(Source(c.c), 0.1));
  const FileTree sources = Sources();
  // A tone costs Ogg Vorbis few bytes at the automatic bit rate.
  const std::vector<std::string> oggRate = {"--set", "AutoDestOGGEncodingParam=0", "--set",
                                            "OGGSampleRate=44100", "--set", "OGGChannels=2",
                                            "--set", "OGGBitRate=480000"};
  const auto args =
      Args(c.to, c.full == Full::kSmallTmpfs ? oggRate : std::vector<std::string>{});
  std::vector<std::string> withSources = args;
  withSources.insert(withSources.end(), {c.a, c.b, c.c});

  // The sizes of the finished files, from a run without limits.
  ASSERT_EQ(Start(withSources).Result().exitCode, 0);
  const std::uint64_t longSize = std::min(fs::file_size(out + "/" + stem(c.a) + te),
                                          fs::file_size(out + "/" + stem(c.b) + te));
  const std::uint64_t shortSize = fs::file_size(out + "/" + stem(c.c) + te);
  fs::remove_all(out);
  fs::create_directory(out);
  const std::string old = PatternBytes(4096, 'a');
  const std::uint64_t limit = c.full == Full::kSmallTmpfs ? kTmpfsBytes : longSize / 2;
  ASSERT_LT(shortSize + (c.full == Full::kSmallTmpfs ? old.size() + 8192 : 0), limit);
  ASSERT_GT(longSize, limit);

  ProgramResult r;
  std::string seen = out;
  if (c.full == Full::kSizeLimit) {
    ASSERT_TRUE(WriteFileBytes(out + "/" + stem(c.a) + te, old));
    Limits limits;
    limits.maxFileBytes = limit;
    r = Start(withSources, limits).Result();
  } else {
    // The tmpfs lives in the child's own mount namespace: the child runs the
    // program there and keeps a copy of what the tmpfs held.
    seen = dir.File("seen");
    const int code = RunInOwnMountNamespace([&] {
      if (!MountTmpfs(out, kTmpfsBytes)) return kChildNotSetUp;
      if (!WriteFileBytes(out + "/" + stem(c.a) + te, old)) return 3;
      const ProgramResult inner = Start(withSources).Result();
      std::error_code ec;
      fs::copy(out, seen, ec);
      if (ec) return 4;
      WriteFileBytes(dir.File("result.txt"), std::to_string(inner.exitCode) + "\n" + inner.out);
      return 0;
    });
    if (code == kChildNotSetUp) {
      GTEST_SKIP() << "a private mount namespace with a tmpfs is not permitted here";
    }
    ASSERT_EQ(code, 0);
    const std::string result = ReadFileBytes(dir.File("result.txt"));
    r.exitCode = std::stoi(result);
    r.out = result.substr(result.find('\n') + 1);
  }

  EXPECT_EQ(r.exitCode, 1) << "-1: the program was killed";
  EXPECT_EQ(r.out, std::string(c.a) + "\t" + kConversionFailureText + "\n" + c.b + "\t" +
                       kConversionFailureText + "\n" + c.c + "\t" + stem(c.c) + te + "\n");
  const FileTree after = ReadFileTree(seen);
  EXPECT_EQ(PathsBesides(after, {stem(c.a) + te, stem(c.c) + te}), std::vector<std::string>())
      << "a partial target or a temporary file was left";
  EXPECT_TRUE(after.count(stem(c.a) + te) && after.at(stem(c.a) + te) == old)
      << "the old target was changed";
  EXPECT_NEAR(CompleteFileSeconds(seen + "/" + stem(c.c) + te, target), 0.1, 0.08);
  EXPECT_EQ(Sources(), sources);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CliFullTarget,
    ::testing::Values(FullCase{"SizeLimitToWav", Full::kSizeLimit, "wav", "a.ogg", "b.ogg", "c.ogg"},
                      FullCase{"SizeLimitToMp3", Full::kSizeLimit, "mp3", "a.ogg", "b.ogg", "c.ogg"},
                      FullCase{"SizeLimitToOgg", Full::kSizeLimit, "ogg", "a.mp3", "b.wav", "c.ogg"},
                      FullCase{"TmpfsToWav", Full::kSmallTmpfs, "wav", "a.ogg", "b.ogg", "c.ogg"},
                      FullCase{"TmpfsToMp3", Full::kSmallTmpfs, "mp3", "a.ogg", "b.ogg", "c.ogg"},
                      FullCase{"TmpfsToOgg", Full::kSmallTmpfs, "ogg", "a.mp3", "b.wav", "c.ogg"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The target folder loses its write bits while row a converts, the program
// running as an unprivileged user (root ignores the bits). Row a's file is
// finished but cannot take its name; row b cannot even be created there.

TEST_F(CliFaultTest, FolderTurnsReadOnlyMidRow) {
  ASSERT_TRUE(MakeSource(Source("a.ogg"), 240, true));
  ASSERT_TRUE(MakeSource(Source("b.ogg"), 0.1));
  const std::string oldA = PatternBytes(4096, 'a'), oldB = PatternBytes(4096, 'b');
  ASSERT_TRUE(WriteFileBytes(out + "/a.mp3", oldA));
  ASSERT_TRUE(WriteFileBytes(out + "/b.mp3", oldB));
  const FileTree sources = Sources();
  ASSERT_TRUE(HandToUnprivileged(dir.path()));
  ASSERT_TRUE(HandToUnprivileged(store.path()));

  Limits limits;
  limits.unprivileged = true;
  CliProcess cli = Start(Args("mp3", {"a.ogg", "b.ogg"}), limits);
  ASSERT_TRUE(cli.Started());
  ASSERT_TRUE(WaitUntil([&] { return PartSize(out, "a.mp3") > 0 || !cli.Running(); }));
  ASSERT_EQ(::chmod(out.c_str(), 0555), 0);
  const bool midRow = cli.Running() && PartSize(out, "a.mp3") > 0;
  const ProgramResult r = cli.Result();
  if (r.exitCode == kChildNotSetUp) {
    GTEST_SKIP() << "the program cannot run unprivileged here";
  }
  ASSERT_TRUE(midRow) << "row a ended before the folder turned read-only";

  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, std::string("a.ogg\t") + kConversionFailureText + "\nb.ogg\t" +
                       FailedToCreateFileText(out + "/b.mp3") + "\n");
  const FileTree after = ReadFileTree(out);
  EXPECT_TRUE(after.at("a.mp3") == oldA) << "the old target was changed";
  EXPECT_TRUE(after.at("b.mp3") == oldB) << "the old target was changed";
  // Row a's finished file stays under its hidden name: a read-only folder
  // lets nothing be removed.
  const auto others = PathsBesides(after, {"a.mp3", "b.mp3"});
  ASSERT_EQ(others.size(), 1u);
  EXPECT_TRUE(IsTemporaryNameOf(others[0], "a.mp3")) << others[0];
  EXPECT_EQ(Sources(), sources);
}

// ---------------------------------------------------------------------------
// Sources change after the program listed them, while it converts the first
// row: each format vanishes, is cut to half its length, or to 10 bytes. What
// is left of a half file is converted; the others fail their rows.

TEST_F(CliFaultTest, SourcesChangedAfterListing) {
  ASSERT_TRUE(MakeSource(Source("first.ogg"), 240, true));
  std::vector<std::string> names = {"first.ogg"};
  for (const char* format : {"ogg", "mp3", "wav"}) {
    for (const char* change : {"vanished", "half", "ten"}) {
      names.push_back(std::string(format) + "_" + change + "." + format);
      ASSERT_TRUE(MakeSource(Source(names.back()), 4));
    }
  }
  const auto changeOf = [](const std::string& name) {
    return name.substr(4, name.size() - 8);  // "ogg_half.ogg" -> "half"
  };
  CliProcess cli = Start(Args("ogg", names));
  ASSERT_TRUE(cli.Started());
  // The first row's file shows that every file was listed.
  ASSERT_TRUE(WaitUntil([&] { return !fs::is_empty(out) || !cli.Running(); }));
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string path = Source(names[i]);
    const std::string change = changeOf(names[i]);
    if (change == "vanished") fs::remove(path);
    if (change == "half") fs::resize_file(path, fs::file_size(path) / 2);
    if (change == "ten") fs::resize_file(path, 10);
  }
  const bool midRow = cli.Running();
  const FileTree sources = Sources();
  const ProgramResult r = cli.Result();
  ASSERT_TRUE(midRow) << "the first row ended before the sources changed";

  EXPECT_EQ(r.exitCode, 1);
  std::string expected = "first.ogg\tfirst.ogg\n";
  std::vector<std::string> written = {"first.ogg"};
  for (std::size_t i = 1; i < names.size(); ++i) {
    const std::string target = fs::path(names[i]).stem().string() + ".ogg";
    const bool half = changeOf(names[i]) == "half";
    expected += names[i] + "\t" + (half ? target : std::string(kConversionFailureText)) + "\n";
    if (half) written.push_back(target);
  }
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(PathsBesides(ReadFileTree(out), written), std::vector<std::string>());
  // Each half source came out as long as what its codec still decodes of it.
  for (const char* format : {"ogg", "mp3", "wav"}) {
    SCOPED_TRACE(format);
    const std::string name = std::string(format) + "_half." + format;
    const double left = DecodableSeconds(Source(name), FormatOf(name));
    EXPECT_GT(left, 0.5);
    EXPECT_NEAR(CompleteFileSeconds(out + "/" + std::string(format) + "_half.ogg", FMT_OGG), left,
                0.06);
  }
  EXPECT_EQ(Sources(), sources);
}

// ---------------------------------------------------------------------------
// The program is killed in the middle of a row that overwrites an old
// target. The old target stays byte for byte; the hidden temporary file is
// the only trace. A later run converts the file and removes that trace, which
// no live process holds any more.

class CliKilledMidRow : public CliFaultTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CliKilledMidRow, OldTargetStaysAndALaterRunReplacesItAndClearsUp) {
  const std::string to = GetParam();
  const AudioFormat target = to == "ogg" ? FMT_OGG : to == "mp3" ? FMT_MP3 : FMT_WAV;
  const std::string name = std::string("long") + TargetExtension(target);
  ASSERT_TRUE(MakeSource(Source("long.ogg"), 120, true));
  const std::string old = PatternBytes(4096, 'k');
  ASSERT_TRUE(WriteFileBytes(out + "/" + name, old));
  const FileTree sources = Sources();

  // Resampling keeps a WAV row busy as long as an encoding one.
  std::vector<std::string> more = {"long.ogg"};
  if (target == FMT_WAV) {
    more.insert(more.begin(), {"--set", "AutoDestWAVEncodingParam=0", "--set", "WAVSampleRate=48000",
                               "--set", "WAVChannelNum=1", "--set", "WAVBitsPerSample=16"});
  }
  CliProcess cli = Start(Args(to, more));
  ASSERT_TRUE(cli.Started());
  ASSERT_TRUE(WaitUntil([&] { return PartSize(out, name) >= 8192 || !cli.Running(); }));
  cli.Kill(SIGKILL);
  const int status = cli.Wait();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the row ended before the kill";

  FileTree after = ReadFileTree(out);
  EXPECT_TRUE(after.at(name) == old) << "the old target was changed";
  const auto traces = PathsBesides(after, {name});
  ASSERT_EQ(traces.size(), 1u);
  ASSERT_TRUE(IsTemporaryNameOf(traces[0], name)) << traces[0];
  EXPECT_GE(after.at(traces[0]).size(), 8192u);
  EXPECT_EQ(Sources(), sources);

  const ProgramResult r = Start(Args(to, more)).Result();
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "long.ogg\t" + name + "\n");
  EXPECT_NEAR(CompleteFileSeconds(out + "/" + name, target), 120.0, 0.1);
  // The killed run's temporary file is gone with it.
  after = ReadFileTree(out);
  EXPECT_EQ(PathsBesides(after, {name}), std::vector<std::string>());
  EXPECT_EQ(Sources(), sources);
}

INSTANTIATE_TEST_SUITE_P(Targets, CliKilledMidRow, ::testing::Values("wav", "mp3", "ogg"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarnwick
