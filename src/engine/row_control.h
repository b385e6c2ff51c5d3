// What a pipeline shares with the driver while it converts one row on a
// worker thread: a cancel flag it polls between blocks, counters of samples
// done and expected that it updates, and the reason of a failure. A pipeline
// never touches a window; the driver turns these into progress texts and
// bars on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tags/replay_gain.h"

namespace tarnwick {

class LoudnessMeter;

// What a target of one or two channels takes, as a loudness pass over its
// source measures it: `channels` 0 for the source's own mix, `rate` 0 for
// the source's own rate.
struct MeasuredShape {
  int channels = 0;
  int rate = 0;
};

// Told of a row's progress on the pipeline's thread as it happens, block by
// block: for a caller that runs a pipeline itself and follows every block
// (tests, benchmarks). The batch driver leaves it unset and reads the
// counters instead.
class IRowObserver {
 public:
  virtual ~IRowObserver() = default;
  // The block loop starts; `total` is the expected samples per channel (0:
  // unknown).
  virtual void OnStart(std::uint64_t total) = 0;
  // `done` samples per channel have been read so far. True asks the row to
  // stop (Cancel was pressed).
  virtual bool OnBlock(std::uint64_t done) = 0;
  // The source was read to its end and every block written.
  virtual void OnFinish() = 0;
};

class RowControl {
 public:
  explicit RowControl(IRowObserver* observer = nullptr) : m_observer(observer) {}
  RowControl(const RowControl&) = delete;
  RowControl& operator=(const RowControl&) = delete;

  // Pipeline side.
  void Start(std::uint64_t total) {
    m_total.store(total, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
    m_starts.fetch_add(1, std::memory_order_release);
    if (m_observer) m_observer->OnStart(total);
  }
  void Advance(std::uint32_t n) {
    const std::uint64_t done = m_done.load(std::memory_order_relaxed) + n;
    m_done.store(done, std::memory_order_relaxed);
    if (m_observer && m_observer->OnBlock(done)) RequestCancel();
  }
  void Finish() {
    m_finished.store(true, std::memory_order_relaxed);
    if (m_observer) m_observer->OnFinish();
  }
  bool CancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }
  // Records why the row failed; the first reason given is kept, since it is
  // the one closest to the cause.
  void Fail(std::string reason) {
    if (m_reason.empty()) m_reason = std::move(reason);
  }
  // Something the row's status says beside a written target (what was
  // done to the source's samples on the way).
  void SetNote(std::string note) { m_note = std::move(note); }

  // Driver side (any thread).
  void RequestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
  std::uint64_t Done() const { return m_done.load(std::memory_order_relaxed); }
  std::uint64_t Total() const { return m_total.load(std::memory_order_relaxed); }
  // How often the block loop started; a new start counts from 0 again.
  // Total() and Done() read after it belong to that start or a later one.
  std::uint32_t Starts() const { return m_starts.load(std::memory_order_acquire); }
  bool Finished() const { return m_finished.load(std::memory_order_relaxed); }
  // Read once the pipeline has returned.
  const std::string& Reason() const { return m_reason; }
  const std::string& Note() const { return m_note; }

  // Loudness. The pipeline keeps here what it measured of the audio the
  // target received (Loudness=1), for the album's values; the driver reads
  // it once the pipeline has returned.
  void KeepLoudness(std::shared_ptr<const LoudnessMeter> meter) { m_loudness = std::move(meter); }
  const std::shared_ptr<const LoudnessMeter>& Loudness() const { return m_loudness; }
  // Set by the driver before the row starts when its album is normalised
  // as one (Loudness=2, LoudnessAlbum=1): measures the album's sources (once
  // for all its rows, each in the shape passed) and gives their figures,
  // null when there is nothing to measure; false when measuring failed (the
  // reason is recorded in the control passed). Unset: the pipeline measures
  // the row's own source.
  using AlbumMeasure =
      std::function<bool(RowControl&, const MeasuredShape&, std::optional<LoudnessFigures>&)>;
  void SetAlbumMeasure(AlbumMeasure measure) { m_albumMeasure = std::move(measure); }
  const AlbumMeasure& AlbumMeasureOf() const { return m_albumMeasure; }

 private:
  IRowObserver* m_observer;
  std::atomic<bool> m_cancel{false};
  std::atomic<bool> m_finished{false};
  std::atomic<std::uint64_t> m_done{0};
  std::atomic<std::uint64_t> m_total{0};
  std::atomic<std::uint32_t> m_starts{0};
  std::string m_reason;
  std::string m_note;
  std::shared_ptr<const LoudnessMeter> m_loudness;
  AlbumMeasure m_albumMeasure;
};

}  // namespace tarnwick
