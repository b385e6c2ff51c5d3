// Worker threads that run the rows of a batch side by side. The driver hands
// each row over as a task and collects the numbers of finished rows on its
// own thread; the tasks never see a window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick {

class RowPool {
 public:
  // Starts up to `workers` threads; fewer when the system refuses more
  // (Workers() says how many run). With none at all, Run runs each task
  // itself, so a batch still ends.
  explicit RowPool(unsigned workers);
  // Lets every queued and running task end, then joins the threads.
  ~RowPool();
  RowPool(const RowPool&) = delete;
  RowPool& operator=(const RowPool&) = delete;

  unsigned Workers() const { return static_cast<unsigned>(m_threads.size()); }

  // Queues `task` for the next free worker; `id` is reported when it ended.
  // Without workers the task runs here before Run returns.
  void Run(std::size_t id, std::function<void()> task);

  // Waits until a task has ended or `timeout` passed, then moves the ids of
  // every task ended since the last call to `ids`, in the order they ended.
  // Whatever a task wrote is visible to the caller once its id is.
  void TakeFinished(std::chrono::milliseconds timeout, std::vector<std::size_t>& ids);

 private:
  void Work();

  std::mutex m_mutex;
  std::condition_variable m_taskQueued, m_taskEnded;
  std::deque<std::pair<std::size_t, std::function<void()>>> m_queue;
  std::vector<std::size_t> m_finished;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace tarnwick
