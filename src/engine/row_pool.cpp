/*
 * Tasks wait in a queue for worker threads, and the ids of ended ones gather in a list until the
 * caller takes them. One mutex guards the queue, that list and the stop flag, while the tasks
 * themselves run outside it. Without threads, the caller's own thread runs the task and fills the
 * same list.
 */
#include "engine/row_pool.h"

#include <system_error>

namespace tarnwick {

RowPool::RowPool(unsigned workers) {
  m_threads.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    try {
      m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: work with those there are
    }
  }
}

RowPool::~RowPool() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the mutex, so a worker between testing its condition and falling asleep cannot
    // miss the wake-up.
    m_stopping = true;
  }
  m_taskQueued.notify_all();
  for (auto& t : m_threads) t.join();
}

void RowPool::Run(std::size_t id, std::function<void()> task) {
  if (m_threads.empty()) {
    task();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_finished.push_back(id);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.emplace_back(id, std::move(task));
  }
  m_taskQueued.notify_one();
}

void RowPool::TakeFinished(std::chrono::milliseconds timeout, std::vector<std::size_t>& ids) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_taskEnded.wait_for(lock, timeout, [this] { return !m_finished.empty(); });
  // Appends, so ids already in the caller's vector stay; a timeout adds none.
  ids.insert(ids.end(), m_finished.begin(), m_finished.end());
  m_finished.clear();
}

void RowPool::Work() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    m_taskQueued.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    if (m_queue.empty()) return;  // stopping, and nothing left to do
    auto [id, task] = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    task();
    lock.lock();
    m_finished.push_back(id);
    m_taskEnded.notify_all();
  }
}

}  // namespace tarnwick
