// A source that fails part-way, converted into every target: the row fails
// with the reader's reason, no target is left, and the writer is released
// without finishing its stream (an encoder drained after a failure may
// abort the process).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/format_registry.h"
#include "engine/pipelines.h"
#include "formats/wav_reader.h"
#include "platform/files.h"
#include "support/audio_maker.h"
#include "support/temp_dir.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

using namespace test;

constexpr std::size_t kFrames = 5000;  // five blocks: four of 1152, one of 392
constexpr std::size_t kBlocks = 5;

// A WAV reader whose `failAt`-th Read (from 1) fails with a reason.
class FailingReader : public AudioReader {
 public:
  explicit FailingReader(std::size_t failAt) : m_failAt(failAt) {}
  Status OpenSource(const std::string& path) override { return m_wav.OpenSource(path); }
  const StreamFacts& Facts() const override { return m_wav.Facts(); }
  ReadStatus Read(void* const* channels, std::uint32_t& count) override {
    if (++m_reads == m_failAt) {
      count = 0;
      return ReadStatus::kError;
    }
    return m_wav.Read(channels, count);
  }
  std::string ReadError() const override {
    return m_reads == m_failAt ? "the test source fails here" : std::string();
  }
  SourceTag ReadTag() override { return m_wav.ReadTag(); }
  void Close() override { m_wav.Close(); }

 private:
  CWavReader m_wav;
  std::size_t m_failAt, m_reads = 0;
};

struct Case {
  int channels;
  long rate;
  std::int32_t mixSurroundDown;
};

class FailingSource : public ::testing::TestWithParam<Case> {};

TEST_P(FailingSource, FailsEveryTargetAtItsFirstSecondAndLastBlock) {
  const Case c = GetParam();
  TempDir dir;
  const std::string source = dir.File("source.wav");
  ASSERT_TRUE(WriteTestWav16(source, c.channels, c.rate,
                             MakePcm(c.channels, c.rate, kFrames, Signal::kTone)));
  ConvOptions options;
  options.ConvertAllPairs = 1;
  options.MixSurroundDown = c.mixSurroundDown;
  for (const std::size_t failAt : {std::size_t{1}, std::size_t{2}, kBlocks}) {
    FormatRow from = *FormatOf(FMT_WAV);
    from.makeReader = [failAt] { return std::make_unique<FailingReader>(failAt); };
    for (const FormatRow* to : TargetFormats()) {
      SCOPED_TRACE(std::string(to->name) + " failing at block " + std::to_string(failAt));
      const std::string target = dir.File(std::string("target") + to->extension);
      TestRow row;
      EXPECT_FALSE(ConvertFile(from, *to, source, target, options, row.control));
      EXPECT_EQ(row.control.Reason(), "the test source fails here");
      EXPECT_FALSE(FileExists(target));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, FailingSource,
                         ::testing::Values(Case{2, 44100, 1}, Case{1, 8, 1}, Case{6, 48000, 0}));

}  // namespace
}  // namespace tarnwick
