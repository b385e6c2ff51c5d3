/*
 * Exercises COggWriter by encoding generated tones into files in a temporary directory and reading
 * them back through two independent paths. Decode uses libvorbisfile for the format, length,
 * samples and comments, while ReadPages uses libogg for the page layout that decoding hides. The
 * writer expects Open, Configure, Start, then EncodeBlock calls and Close, with SetComments before
 * Start; an EncodeBlock of count 0 ends the stream. The write-failure test runs the writer in a
 * child process under a file size limit and gets the outcome from its exit status.
 */
#include "formats/ogg_writer.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

using test::TempDir;

constexpr double kPi = 3.14159265358979323846;

// What libvorbisfile reads back from a written file.
struct Decoded {
  bool opened = false;
  long rate = 0;
  int channels = 0;
  // Starts at -1 so that a file that failed to open is not mistaken for a valid stream of length
  // 0.
  ogg_int64_t pcmTotal = -1;
  std::vector<std::int16_t> samples;  // interleaved
  std::vector<std::string> comments;

  // A file that failed to open has 0 channels, so the check avoids dividing by zero. Eight
  // interleaved stereo samples make 4 frames.
  std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
  // Root mean square of one channel, skipping the first `skip` frames.
  double Rms(int channel, std::size_t skip = 0) const {
    double sum = 0;
    std::size_t n = 0;
    // Only frames from `skip` on are counted in n, so the skipped start does not dilute the mean.
    for (std::size_t f = skip; f < Frames(); ++f, ++n) {
      const double s = samples[f * channels + channel];
      sum += s * s;
    }
    // With `skip` at or past the end, the result is 0.0. A check for a level near 7071 then fails,
    // but an upper bound alone would pass, so pair such a bound with a check that audio was
    // decoded.
    return n ? std::sqrt(sum / n) : 0.0;
  }
};

Decoded Decode(const std::string& path) {
  Decoded d;
  OggVorbis_File vf;
  // A failed ov_fopen leaves nothing open, so returning without ov_clear is correct.
  if (ov_fopen(path.c_str(), &vf) != 0) return d;
  d.opened = true;
  // The info and comment structures belong to vf, so everything needed from them is copied before
  // ov_clear.
  const vorbis_info* vi = ov_info(&vf, -1);
  d.rate = vi->rate;
  d.channels = vi->channels;
  // This total comes from the granule positions in the pages, not from decoding. Tests compare it
  // with Frames() to check the declared length against the samples that really come out.
  d.pcmTotal = ov_pcm_total(&vf, -1);
  const vorbis_comment* vc = ov_comment(&vf, -1);
  for (int i = 0; i < vc->comments; ++i)
    d.comments.emplace_back(vc->user_comments[i], static_cast<std::size_t>(vc->comment_lengths[i]));
  char buffer[8192];
  int section = 0;
  long got = 0;
  // The arguments ask for little-endian, 2-byte, signed samples, which the memcpy below takes as
  // int16_t on a little-endian host. ov_read returns a byte count, 0 at the end and a negative
  // value on an error or a gap in the data.
  while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
    const std::size_t old = d.samples.size();
    // `got` counts bytes over all channels: 4096 bytes add 2048 samples, or 1024 stereo frames.
    d.samples.resize(old + static_cast<std::size_t>(got) / 2);
    std::memcpy(d.samples.data() + old, buffer, static_cast<std::size_t>(got));
  }
  if (got < 0) d.opened = false;  // a decoding error counts as an unreadable file
  ov_clear(&vf);
  return d;
}

// The pages of a file as libogg's parser sees them.
struct PageFacts {
  int serial;
  bool bos, eos, continued;
  // Counts packets that finish on the page; one that spans pages counts only where it ends.
  int packetsEnded;
  // For Vorbis audio, the number of frames complete by the end of the page, so the last page gives
  // the stream's length.
  ogg_int64_t granule;
};

std::vector<PageFacts> ReadPages(const std::string& path) {
  const std::string bytes = test::ReadFileBytes(path);
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // The whole file goes into the parser in one piece; ogg_sync_wrote must then tell it how many
  // bytes are valid before any page comes out.
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(bytes.size()));
  std::memcpy(buffer, bytes.data(), bytes.size());
  ogg_sync_wrote(&sync, static_cast<long>(bytes.size()));
  std::vector<PageFacts> pages;
  ogg_page page;
  // Anything but 1 means no further page or bytes that are not in sync, so a damaged file yields
  // only the pages before the damage. The page points into the parser's memory, which is why plain
  // values are copied out.
  while (ogg_sync_pageout(&sync, &page) == 1) {
    pages.push_back({ogg_page_serialno(&page), ogg_page_bos(&page) != 0, ogg_page_eos(&page) != 0,
                     ogg_page_continued(&page) != 0, ogg_page_packets(&page),
                     ogg_page_granulepos(&page)});
  }
  ogg_sync_clear(&sync);
  return pages;
}

// A 440 Hz tone of amplitude 10000 on the left, a 660 Hz one of 5000 on the
// right, for frames starting at `first`.
void Tone(long rate, std::size_t first, std::size_t count, std::vector<std::int16_t>& left,
          std::vector<std::int16_t>& right) {
  left.resize(count);
  right.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Time is counted from the start of the stream, not of the block, so the tone runs on without
    // a jump between blocks. At 44100 Hz the second block of 1152 starts at about 0.026 s.
    const double t = static_cast<double>(first + i) / rate;
    left[i] = static_cast<std::int16_t>(10000 * std::sin(2 * kPi * 440 * t));
    right[i] = static_cast<std::int16_t>(5000 * std::sin(2 * kPi * 660 * t));
  }
}

// Feeds `frames` frames of Tone in blocks of `block`; false on any failure.
bool EncodeTone(COggWriter& writer, long rate, std::size_t frames, std::size_t block) {
  std::vector<std::int16_t> left, right;
  for (std::size_t done = 0; done < frames;) {
    // The last block takes what is left: 100000 frames in blocks of 1152 give 86 full blocks and
    // one of 928. The stream is not ended here; that is left to the caller.
    const std::size_t n = std::min(block, frames - done);
    Tone(rate, done, n, left, right);
    if (!writer.EncodeBlock(left.data(), right.data(), static_cast<std::uint32_t>(n))) return false;
    done += n;
  }
  return true;
}

class OggWriterTest : public ::testing::Test {
 protected:
  TempDir m_dir;
};

struct FormatCase {
  long rate;
  int channels;
  long bitRate;
  std::size_t frames;
  // Frames passed per EncodeBlock call. Lengths that are no multiple of it test a short last
  // block: 8001 frames in blocks of 333 end with one of 9.
  std::size_t block;
};

class OggWriterFormatTest : public OggWriterTest,
                            public ::testing::WithParamInterface<FormatCase> {};

TEST_P(OggWriterFormatTest, DecodesWithRateChannelsAndExactLength) {
  const FormatCase& c = GetParam();
  const std::string path = m_dir.File("out.ogg");
  COggWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Configure(c.rate, c.channels, c.bitRate));
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(EncodeTone(writer, c.rate, c.frames, c.block));
  ASSERT_TRUE(writer.EncodeBlock(nullptr, nullptr, 0));
  ASSERT_TRUE(writer.Close());

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(d.rate, c.rate);
  EXPECT_EQ(d.channels, c.channels);
  // Vorbis codes audio in blocks, so an exact length depends on the final granule position telling
  // the decoder where to trim.
  EXPECT_EQ(d.pcmTotal, static_cast<ogg_int64_t>(c.frames));
  EXPECT_EQ(d.Frames(), c.frames);
  // Very short streams are left out: the one-frame case has nothing after the 2048 skipped frames
  // and would measure 0.
  if (c.frames >= static_cast<std::size_t>(c.rate) / 4) {
    // The tone survives at about its level (RMS of amplitude 10000 is 7071).
    EXPECT_NEAR(d.Rms(0, 2048), 7071, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, OggWriterFormatTest,
    ::testing::Values(FormatCase{44100, 2, 128000, 100000, 1152},
                      FormatCase{44100, 1, 64000, 44100, 1152},
                      FormatCase{48000, 2, 128000, 48000, 4096},
                      FormatCase{32000, 2, 64000, 20000, 1000},
                      FormatCase{22050, 1, 32000, 30000, 1152},
                      FormatCase{22050, 2, 64000, 22050, 777},
                      FormatCase{11025, 1, 16000, 11025, 1152},
                      FormatCase{11025, 2, 32000, 12000, 1152},
                      FormatCase{8000, 1, 16000, 8001, 333},
                      FormatCase{44100, 2, 128000, 1, 1}));

TEST_F(OggWriterTest, ChannelsCarryTheirOwnBuffers) {
  const long rate = 44100;
  const std::size_t frames = rate;
  std::vector<std::int16_t> left, right, silence(frames, 0), noise(frames);
  Tone(rate, 0, frames, left, right);
  // Values run from -30000 to 29999 and so fit int16_t; the cast to int comes before the
  // subtraction because unsigned arithmetic would wrap. The noise is far louder than the tone, so
  // mixing it into mono would push the level out of the accepted range.
  for (std::size_t i = 0; i < frames; ++i) noise[i] = static_cast<std::int16_t>(static_cast<int>(i * 7919 % 60000) - 30000);

  // Stereo: a silent right buffer stays silent, the left tone keeps its level.
  const std::string stereo = m_dir.File("stereo.ogg");
  {
    COggWriter writer;
    ASSERT_TRUE(writer.Open(stereo));
    ASSERT_TRUE(writer.Configure(rate, 2, 128000));
    ASSERT_TRUE(writer.Start());
    // A whole second goes in as a single block, so this also covers a block far larger than those
    // EncodeTone is given.
    ASSERT_TRUE(writer.EncodeBlock(left.data(), silence.data(), frames));
    ASSERT_TRUE(writer.Close());
  }
  const Decoded s = Decode(stereo);
  ASSERT_EQ(s.channels, 2);
  EXPECT_NEAR(s.Rms(0, 2048), 7071, 1000);
  // Lossy coding need not give back exact zeros, hence a low ceiling instead of 0.
  EXPECT_LT(s.Rms(1, 2048), 300);

  // Mono reads only the left buffer: loud noise on the right never reaches it,
  // and a missing right buffer is fine.
  for (const std::int16_t* rightBuffer : {static_cast<const std::int16_t*>(noise.data()),
                                          static_cast<const std::int16_t*>(nullptr)}) {
    const std::string mono = m_dir.File("mono.ogg");
    COggWriter writer;
    ASSERT_TRUE(writer.Open(mono));
    ASSERT_TRUE(writer.Configure(rate, 1, 64000));
    ASSERT_TRUE(writer.Start());
    ASSERT_TRUE(writer.EncodeBlock(left.data(), rightBuffer, frames));
    ASSERT_TRUE(writer.Close());
    const Decoded m = Decode(mono);
    ASSERT_EQ(m.channels, 1);
    EXPECT_NEAR(m.Rms(0, 2048), 7071, 1000);
  }
}

TEST_F(OggWriterTest, HeadersOnOwnPagesAndEndOfStreamOnLastPage) {
  const std::string path = m_dir.File("out.ogg");
  COggWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Configure(44100, 2, 128000));
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(EncodeTone(writer, 44100, 200000, 1152));
  ASSERT_TRUE(writer.EncodeBlock(nullptr, nullptr, 0));
  ASSERT_TRUE(writer.Close());

  const std::vector<PageFacts> pages = ReadPages(path);
  ASSERT_GE(pages.size(), 4u);
  // The identification header alone on the first page.
  EXPECT_TRUE(pages[0].bos);
  EXPECT_EQ(pages[0].packetsEnded, 1);
  // The comment and codebook headers end a page; audio starts on a fresh one.
  int ended = 0;
  // Declared outside the loop because it must end on the first page after the headers. If page 0
  // ends one packet and page 1 the other two, i stops at 2.
  std::size_t i = 0;
  for (; i < pages.size() && ended < 3; ++i) {
    ended += pages[i].packetsEnded;
    EXPECT_EQ(pages[i].granule, 0) << "header page " << i;
  }
  // An audio packet ending on the same page as the codebook header would push the count above 3.
  EXPECT_EQ(ended, 3);
  ASSERT_LT(i, pages.size());
  EXPECT_FALSE(pages[i].continued);
  // One stream, one start, one end: on the last page.
  for (std::size_t p = 0; p < pages.size(); ++p) {
    EXPECT_EQ(pages[p].serial, pages[0].serial);
    EXPECT_EQ(pages[p].bos, p == 0) << p;
    EXPECT_EQ(pages[p].eos, p + 1 == pages.size()) << p;
  }
  // The final position must be the number of frames fed in, not a length rounded up to a whole
  // encoder block.
  EXPECT_EQ(pages.back().granule, 200000);
}

TEST_F(OggWriterTest, EndOfStreamRightAfterStartGivesAValidEmptyStream) {
  const std::string path = m_dir.File("empty.ogg");
  COggWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Configure(44100, 2, 128000));
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(writer.EncodeBlock(nullptr, nullptr, 0));
  ASSERT_TRUE(writer.Close());

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(d.rate, 44100);
  EXPECT_EQ(d.pcmTotal, 0);
  EXPECT_TRUE(d.samples.empty());
  const std::vector<PageFacts> pages = ReadPages(path);
  ASSERT_FALSE(pages.empty());
  // Even without audio, some page has to carry the end-of-stream flag.
  EXPECT_TRUE(pages.back().eos);
}

TEST_F(OggWriterTest, CloseEndsAStreamThatWasNotEnded) {
  const std::string path = m_dir.File("out.ogg");
  COggWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Configure(22050, 1, 32000));
  ASSERT_TRUE(writer.Start());
  ASSERT_TRUE(EncodeTone(writer, 22050, 30000, 1152));
  ASSERT_TRUE(writer.Close());  // no count-0 call
  EXPECT_FALSE(writer.IsOpen());

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.opened);
  EXPECT_EQ(d.pcmTotal, 30000);
  EXPECT_EQ(d.Frames(), 30000u);
  EXPECT_TRUE(ReadPages(path).back().eos);
}

TEST_F(OggWriterTest, CallsOutOfOrderAreRefused) {
  const std::string path = m_dir.File("out.ogg");
  const std::int16_t samples[4] = {1, 2, 3, 4};
  COggWriter writer;
  EXPECT_FALSE(writer.Configure(44100, 2, 128000));
  ASSERT_TRUE(writer.Open(path));
  EXPECT_FALSE(writer.Start());
  // A refused call must not spoil the writer: the Configure that follows still succeeds.
  EXPECT_FALSE(writer.EncodeBlock(samples, samples, 4));
  EXPECT_EQ(writer.LastError(), OggWriterError::WrongState);
  ASSERT_TRUE(writer.Configure(44100, 2, 128000));
  // Settings can be given only once per file, and the refusal leaves the first ones in force, as
  // the Start below shows.
  EXPECT_FALSE(writer.Configure(44100, 2, 128000));
  ASSERT_TRUE(writer.Start());
  EXPECT_FALSE(writer.EncodeBlock(samples, nullptr, 4));  // stereo needs both buffers
  ASSERT_TRUE(writer.EncodeBlock(samples, samples, 4));
  ASSERT_TRUE(writer.EncodeBlock(nullptr, nullptr, 0));
  EXPECT_TRUE(writer.EncodeBlock(nullptr, nullptr, 0));    // a second end changes nothing
  EXPECT_FALSE(writer.EncodeBlock(samples, samples, 4));   // nothing after the end
  ASSERT_TRUE(writer.Close());
  EXPECT_TRUE(writer.Close());

  const Decoded d = Decode(path);
  ASSERT_TRUE(d.opened);
  // Only the one accepted block of 4 frames counts; samples leaking in from a refused call would
  // make the total larger.
  EXPECT_EQ(d.pcmTotal, 4);
  const std::vector<PageFacts> pages = ReadPages(path);
  EXPECT_TRUE(pages.back().eos);
  // Shows that the repeated end call did not add a second end-of-stream page.
  for (std::size_t p = 0; p + 1 < pages.size(); ++p) EXPECT_FALSE(pages[p].eos) << p;
}

struct CommentCase {
  const char* name;
  // The texts stand in the order title, artist, album, date, genre, comment, track, as the first
  // case shows.
  TagTexts texts;
  std::vector<std::string> expected;
};

TEST_F(OggWriterTest, CommentsFollowTheTagRules) {
  // A rejected text drops only its own comment, so the invalid UTF-8 case keeps its artist. Tracks
  // are written as the given text: "3/12" stays whole, and the 20-digit number survives although
  // it exceeds 64 bits. The expected lists also fix the order.
  const CommentCase cases[] = {
      {"all seven in key order",
       {"Title", "Artist", "Album", "1999", "Rock", "Note", "3"},
       {"TITLE=Title", "ARTIST=Artist", "ALBUM=Album", "DATE=1999", "GENRE=Rock", "COMMENT=Note",
        "TRACKNUMBER=3"}},
      {"empty texts left out", {"", "Artist", "", "2001", "", "", ""}, {"ARTIST=Artist", "DATE=2001"}},
      {"track 0 left out", {"T", "", "", "", "", "", "0"}, {"TITLE=T"}},
      {"track without a number left out", {"T", "", "", "", "", "", "abc"}, {"TITLE=T"}},
      {"negative track left out", {"T", "", "", "", "", "", "-2"}, {"TITLE=T"}},
      {"track with a total kept whole", {"", "", "", "", "", "", "3/12"}, {"TRACKNUMBER=3/12"}},
      {"huge track kept", {"", "", "", "", "", "", "99999999999999999999"},
       {"TRACKNUMBER=99999999999999999999"}},
      {"invalid UTF-8 left out",
       {"Bad \xC3", "Caf\xC3\xA9", "\xFF", "", "", "cut \xE2\x82", ""},
       {"ARTIST=Caf\xC3\xA9"}},
      {"four-byte UTF-8 kept",
       {"\xF0\x9F\x8E\xB5 Song", "", "", "", "", "\xE2\x82\xAC 5", ""},
       {"TITLE=\xF0\x9F\x8E\xB5 Song", "COMMENT=\xE2\x82\xAC 5"}},
      {"no texts, no comments", {}, {}},
  };
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.File("tags.ogg");
    COggWriter writer;
    ASSERT_TRUE(writer.Open(path));
    ASSERT_TRUE(writer.Configure(44100, 1, 64000));
    // Has to come before Start, since comments set later do not reach the file.
    writer.SetComments(c.texts);
    ASSERT_TRUE(writer.Start());
    ASSERT_TRUE(EncodeTone(writer, 44100, 4410, 1152));
    ASSERT_TRUE(writer.Close());
    const Decoded d = Decode(path);
    ASSERT_TRUE(d.opened);
    EXPECT_EQ(d.comments, c.expected);
  }
}

TEST_F(OggWriterTest, CommentsAfterStartDoNotReachTheFile) {
  const std::string path = m_dir.File("late.ogg");
  COggWriter writer;
  ASSERT_TRUE(writer.Open(path));
  ASSERT_TRUE(writer.Configure(44100, 1, 64000));
  ASSERT_TRUE(writer.Start());
  writer.SetComments({"Title", "Artist", "", "", "", "", "1"});
  ASSERT_TRUE(writer.Close());
  const Decoded d = Decode(path);
  ASSERT_TRUE(d.opened);
  EXPECT_TRUE(d.comments.empty());
}

struct RefusedCase {
  const char* name;
  long rate;
  int channels;
  long bitRate;
};

TEST_F(OggWriterTest, RefusedSettingsLeaveNoFile) {
  const RefusedCase cases[] = {
      {"bit rate far above the range", 44100, 2, 2000000},
      {"bit rate far below the range", 44100, 2, 1000},
      {"bit rate too high for 8 kHz", 8000, 1, 500000},
      {"zero bit rate", 44100, 2, 0},
      {"rate no mode covers", 1000000, 2, 128000},
      {"zero rate", 0, 1, 64000},
      {"three channels", 44100, 3, 128000},
      {"no channels", 44100, 0, 128000},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = m_dir.File("refused.ogg");
    COggWriter writer;
    ASSERT_TRUE(writer.Open(path));
    // Proves that Open created the file, so its absence below is due to Configure removing it.
    ASSERT_TRUE(FileExists(path));
    EXPECT_FALSE(writer.Configure(c.rate, c.channels, c.bitRate));
    EXPECT_EQ(writer.LastError(), OggWriterError::SettingsRefused);
    EXPECT_FALSE(FileExists(path));
    EXPECT_FALSE(writer.Start());
    // Closing after a refusal counts as success and must not bring the file back.
    EXPECT_TRUE(writer.Close());
    EXPECT_FALSE(FileExists(path));
  }
}

TEST_F(OggWriterTest, OpenFailsWhereNoFileCanBeCreated) {
  COggWriter writer;
  // The directory "missing" does not exist, so the file cannot be created in it.
  EXPECT_FALSE(writer.Open(m_dir.File("missing/out.ogg")));
  EXPECT_EQ(writer.LastError(), OggWriterError::CannotOpen);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.Configure(44100, 2, 128000));
}

TEST_F(OggWriterTest, FilesWrittenTogetherHaveDifferentSerialNumbers) {
  const std::string a = m_dir.File("a.ogg"), b = m_dir.File("b.ogg");
  // Both writers are open at once and start moments apart, so a serial number taken from the clock
  // in seconds could be the same for both.
  COggWriter first, second;
  ASSERT_TRUE(first.Open(a));
  ASSERT_TRUE(second.Open(b));
  for (COggWriter* w : {&first, &second}) {
    ASSERT_TRUE(w->Configure(44100, 2, 128000));
    ASSERT_TRUE(w->Start());
    ASSERT_TRUE(EncodeTone(*w, 44100, 10000, 1152));
  }
  ASSERT_TRUE(first.Close());
  ASSERT_TRUE(second.Close());
  const std::vector<PageFacts> pa = ReadPages(a), pb = ReadPages(b);
  ASSERT_FALSE(pa.empty());
  ASSERT_FALSE(pb.empty());
  EXPECT_NE(pa[0].serial, pb[0].serial);
}

// Runs a writer in a child process whose files may not grow beyond `limit`
// bytes; the exit status says what the writer reported.
enum ChildResult { kAsExpected = 0, kSetupFailed = 10, kEncodeNeverFailed, kCloseSucceeded, kWrongError };

int WriteUnderSizeLimit(const std::string& path, rlim_t limit, std::size_t frames,
                        bool expectEncodeFailure) {
  // The size limit applies to a whole process, so it is set in a child and the test program keeps
  // its own limits.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // By default a write beyond the limit raises SIGXFSZ, which kills the process. The child has
    // to outlive that write to report what the writer returned.
    IgnoreFileSizeSignal();
    const rlimit lim{limit, limit};
    // _exit skips the exit handlers and stdio buffers inherited from the test program, which would
    // otherwise run or be flushed a second time.
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(kSetupFailed);
    COggWriter writer;
    if (!writer.Open(path) || !writer.Configure(44100, 2, 128000) || !writer.Start())
      ::_exit(kSetupFailed);
    bool encodeFailed = false;
    std::vector<std::int16_t> left, right;
    // Steps in whole blocks, so up to 383 blocks cover 441000 frames; the loop stops at the first
    // failure.
    for (std::size_t done = 0; done < frames && !encodeFailed; done += 1152) {
      Tone(44100, done, 1152, left, right);
      encodeFailed = !writer.EncodeBlock(left.data(), right.data(), 1152);
    }
    if (expectEncodeFailure && !encodeFailed) ::_exit(kEncodeNeverFailed);
    // Close must report the failure even when an EncodeBlock call already did; success here would
    // pass a truncated file off as complete.
    if (writer.Close()) ::_exit(kCloseSucceeded);
    ::_exit(writer.LastError() == OggWriterError::WriteFailed ? kAsExpected : kWrongError);
  }
  int status = 0;
  // A failed fork or a child killed by a signal gives -1, which matches no ChildResult.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(OggWriterTest, WriteFailureIsReported) {
  // The size of the header pages alone.
  const std::string headers = m_dir.File("headers.ogg");
  {
    COggWriter writer;
    ASSERT_TRUE(writer.Open(headers));
    ASSERT_TRUE(writer.Configure(44100, 2, 128000));
    ASSERT_TRUE(writer.Start());
  }
  const auto size = GetFileSize(headers);
  ASSERT_TRUE(size.has_value());
  // The limits build on the measured header size, so Start still succeeds in the child and only
  // audio pages hit them. Ten seconds at a nominal 128 kbit/s come to about 160000 bytes, far
  // beyond the 20000 allowed.
  const rlim_t headerSize = static_cast<rlim_t>(*size);
  ASSERT_GT(headerSize, 0u);

  // A long run hits the limit while encoding; a short one only when its last
  // pages are written at Close.
  EXPECT_EQ(WriteUnderSizeLimit(m_dir.File("long.ogg"), headerSize + 20000, 441000, true),
            kAsExpected);
  // An Ogg page header alone takes at least 27 bytes, so no audio page fits into the 10 left. The
  // child does not require EncodeBlock to fail here, only Close.
  EXPECT_EQ(WriteUnderSizeLimit(m_dir.File("short.ogg"), headerSize + 10, 1152, false),
            kAsExpected);
}

}  // namespace
}  // namespace tarnwick
