// Lets a test act at an exact block of a row that the batch driver runs on a
// worker thread: the pipeline gets a row control of its own whose every
// count, start and finish is passed on to the driver's control, and after
// each block a hook runs on the pipeline's thread. A Cancel the driver
// passes on reaches the pipeline after the block, as it would directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/row_control.h"

namespace tarnwick::test {

class BlockHook : public IRowObserver {
 public:
  // `onBlock(n)` runs after the n-th block (from 1) with the driver's
  // control; true asks the row to stop.
  using Hook = std::function<bool(std::size_t block, RowControl& driver)>;

  BlockHook(RowControl& driver, Hook onBlock) : m_driver(driver), m_onBlock(std::move(onBlock)) {}

  // The control to hand to the pipeline.
  RowControl& Control() { return m_control; }
  // Once the pipeline returned: its failure reason goes to the driver.
  void PassReason() {
    if (!m_control.Reason().empty()) m_driver.Fail(m_control.Reason());
  }

  void OnStart(std::uint64_t total) override {
    m_done = 0;
    m_driver.Start(total);
  }
  bool OnBlock(std::uint64_t done) override {
    m_driver.Advance(static_cast<std::uint32_t>(done - m_done));
    m_done = done;
    const bool stop = m_onBlock && m_onBlock(++m_blocks, m_driver);
    return stop || m_driver.CancelRequested();
  }
  void OnFinish() override { m_driver.Finish(); }

 private:
  RowControl& m_driver;
  Hook m_onBlock;
  std::uint64_t m_done = 0;
  std::size_t m_blocks = 0;
  RowControl m_control{this};
};

// `pipeline` with `onBlock` run after each of its blocks. Works for any
// callable with a pipeline's parameters.
template <typename Pipeline>
auto WithBlockHook(Pipeline pipeline, BlockHook::Hook onBlock) {
  return [pipeline, onBlock](const auto& source, const auto& target, const auto& options,
                             RowControl& driver) {
    BlockHook hook(driver, onBlock);
    const bool ok = pipeline(source, target, options, hook.Control());
    hook.PassReason();
    return static_cast<bool>(ok);
  };
}

}  // namespace tarnwick::test
