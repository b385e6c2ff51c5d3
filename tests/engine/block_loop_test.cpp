/*
 * Drives RunBlockLoop with scripted read, write and flush callbacks, then compares its result with
 * what the callbacks counted and what the row's window and control recorded. FakeRun carries both
 * the script and the counters: a test sets the script first, calls Run, and reads the counters
 * afterwards. Two tests pass their own lambdas instead, for sources that fail early or deliver no
 * sample. The last test checks AmplificationFor alone, without a loop.
 */
#include "engine/block_loop.h"
#include "engine/amplify.h"

#include <gtest/gtest.h>

#include "engine/plain_window.h"
#include "support/test_row.h"

namespace tarnwick {
namespace {

// A source of `blocks` blocks of `n` samples; at-end is raised with the last
// block when `endWithLast`, else by a following empty read.
struct FakeRun {
  std::uint32_t blocks = 10, n = 1000;
  bool endWithLast = false;
  std::uint32_t cancelAfterBlock = 0;  // 0: never
  std::uint32_t failWriteAt = 0;       // 0: never
  bool readErrorAtEnd = false;
  bool flushOk = true;

  // Run does not reset these, so an instance serves one run: a second would start with `read`
  // equal to `blocks` and end at once.
  std::uint32_t read = 0, written = 0, flushed = 0;

  bool Run(TestRow& row, std::uint32_t total) {
    PlainProgressWindow& w = row.window;
    // The false states that the source does not declare itself free of audio.
    return RunBlockLoop(
        row.control, total, false,
        [&](std::uint32_t& count) {
          if (read == blocks) {
            count = 0;
            return readErrorAtEnd ? ReadStatus::kError : ReadStatus::kEnd;
          }
          ++read;
          count = n;
          // Cancelling happens inside the read, before this block can be written, so a cancel at
          // block 3 leaves 2 written. Zero never matches because `read` is at least 1 here.
          if (read == cancelAfterBlock) w.Cancel();
          return endWithLast && read == blocks ? ReadStatus::kEnd : ReadStatus::kData;
        },
        [&](std::uint32_t) {
          // Compared with blocks read, and the refused block is not counted: failing at 4 leaves
          // `written` at 3.
          if (failWriteAt != 0 && read == failWriteAt) return false;
          ++written;
          return true;
        },
        [&] {
          ++flushed;
          return flushOk;
        });
  }
};

TEST(BlockLoopTest, ReadsToTheEndWithForwardOnlyProgress) {
  TestRow row("a.ogg", 200);
  const PlainProgressWindow& w = row.window;
  FakeRun run;
  run.blocks = 1000;
  run.n = 1152;
  // The total matches 1000 blocks of 1152 samples exactly, so ten blocks make one percent and five
  // make one step of the 200-step bar.
  EXPECT_TRUE(run.Run(row, 1000 * 1152));
  EXPECT_EQ(run.written, 1000u);
  EXPECT_EQ(run.flushed, 1u);
  EXPECT_EQ(w.m_upperMax, 200u);
  EXPECT_EQ(w.m_upperPos, 200u);
  // Asserted, because front() and back() below need a non-empty list.
  ASSERT_EQ(w.m_upperTexts.size(), 100u);  // 1 % .. 100 %, each once
  EXPECT_EQ(w.m_upperTexts.front(), "Converting a.ogg...1%");
  EXPECT_EQ(w.m_upperTexts.back(), "Converting a.ogg...100%");
  // The bar is set once at set-up and then only when it grows.
  EXPECT_LE(w.m_upperPosSets, 201u);
}

TEST(BlockLoopTest, UnknownOrShortLengthStillConvertsToTheEnd) {
  struct Case { std::uint32_t total; };
  // 0 stands for an unknown length; 500 is passed by the first block of 1000. Both runs deliver
  // all 10 blocks, and the only text is 100%.
  for (const Case c : {Case{0}, Case{500}}) {
    TestRow row("a.ogg");
    const PlainProgressWindow& w = row.window;
    FakeRun run;
    EXPECT_TRUE(run.Run(row, c.total));
    EXPECT_EQ(run.written, run.blocks) << c.total;
    EXPECT_EQ(w.m_upperTexts.front(), "Converting a.ogg...100%") << c.total;
    EXPECT_EQ(w.m_upperTexts.size(), 1u) << c.total;
  }
}

TEST(BlockLoopTest, CancelWriteErrorAndReadErrorOutcomes) {
  struct Case {
    const char* name;
    std::uint32_t cancelAfter, failWriteAt;
    bool endWithLast, readErrorAtEnd, flushOk;
    bool result;
    std::uint32_t written;
  };
  // What decides is whether at-end came with the block: a cancel or write error at block 10 still
  // gives success if that read returned kEnd, while a read error or failed flush gives failure
  // even with all 10 blocks written.
  const Case cases[] = {
      {"cancel mid-file fails, block dropped", 3, 0, false, false, true, false, 2},
      {"cancel on the last block after at-end succeeds, block kept", 10, 0, true, false, true, true, 10},
      {"write error mid-file fails", 0, 4, false, false, true, false, 3},
      {"write error after at-end succeeds", 0, 10, true, false, true, true, 9},
      {"read error after the last block still fails", 0, 0, false, true, true, false, 10},
      {"failed flush fails the run", 0, 0, false, false, false, false, 10},
  };
  for (const auto& c : cases) {
    TestRow w("a.ogg");
    FakeRun run;
    run.cancelAfterBlock = c.cancelAfter;
    run.failWriteAt = c.failWriteAt;
    run.endWithLast = c.endWithLast;
    run.readErrorAtEnd = c.readErrorAtEnd;
    run.flushOk = c.flushOk;
    EXPECT_EQ(run.Run(w, 10000), c.result) << c.name;
    EXPECT_EQ(run.written, c.written) << c.name;
  }
}

TEST(BlockLoopTest, ReadErrorBeforeTheEndFails) {
  TestRow row("x.mp3");
  std::uint32_t calls = 0;
  const bool ok = RunBlockLoop(
      row.control, 100, false,
      [&](std::uint32_t& n) {
        n = 0;
        // Two blocks of 10 samples, 20 of the promised 100, go through before the third call
        // fails.
        if (++calls == 3) return ReadStatus::kError;
        n = 10;
        return ReadStatus::kData;
      },
      [](std::uint32_t) { return true; }, [] { return true; });
  EXPECT_FALSE(ok);
  EXPECT_EQ(calls, 3u);
  EXPECT_EQ(row.control.Reason(), "the source could not be decoded");
}

// A source that ends before its first sample fails, whether or not its
// header promised samples, unless it truly holds no audio: then it converts
// to an empty stream.
TEST(BlockLoopTest, NoSampleAtAllFailsUnlessTheSourceHoldsNoAudio) {
  struct Case { std::uint32_t total; bool holdsNoAudio; bool endWithLast; bool result; };
  for (const Case c : {Case{44100, false, false, false}, Case{44100, false, true, false},
                       Case{0, false, false, false}, Case{0, false, true, false},
                       Case{0, true, false, true}, Case{0, true, true, true}}) {
    SCOPED_TRACE(testing::Message() << c.total << " " << c.holdsNoAudio << " " << c.endWithLast);
    TestRow row("x.ogg");
    std::uint32_t writes = 0, flushes = 0;
    const bool ok = RunBlockLoop(
        row.control, c.total, c.holdsNoAudio,
        [&](std::uint32_t& n) {
          n = 0;
          // With kData the source reports an empty block on each call and never an end, so the
          // loop itself must stop on a count of zero or this test would hang.
          return c.endWithLast ? ReadStatus::kEnd : ReadStatus::kData;
        },
        [&](std::uint32_t) { return ++writes > 0; }, [&] { return ++flushes > 0; });
    EXPECT_EQ(ok, c.result);
    // Holds for the successful cases too: an empty stream comes about without a write call.
    EXPECT_EQ(writes, 0u);
    EXPECT_EQ(row.control.Reason(), c.result ? "" : kNoAudioDecoded);
    EXPECT_EQ(row.control.Finished(), c.result);
  }
}

TEST(BlockLoopTest, AmplificationSetUp) {
  // `coeff` is a percentage: 150 gives 1.5. A flag of 0 or a coefficient of 100 leaves
  // amplification off with factor 1, and a non-zero flag such as 5 counts as on.
  struct Case { std::int32_t flag, coeff; bool on; float factor; };
  const Case cases[] = {{0, 150, false, 1.0f}, {1, 100, false, 1.0f},
                        {1, 150, true, 1.5f},  {1, 10, true, 0.1f}, {5, 3000, true, 30.0f}};
  for (const auto& c : cases) {
    const Amplification a = AmplificationFor(c.flag, c.coeff);
    EXPECT_EQ(a.on, c.on) << c.coeff;
    EXPECT_FLOAT_EQ(a.factor, c.factor) << c.coeff;
  }
}

}  // namespace
}  // namespace tarnwick
