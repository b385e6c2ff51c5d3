// The target names decided for rows of a batch that are still converting,
// and the names of the files its rows wrote. To the output policy a held
// name counts as an existing file, so no second row takes one of them before
// its file is there; a written one is never overwritten by a later row of
// the same batch. The driver holds, releases and records them; a row that
// must find another name as it finishes asks from its worker thread, so
// every call is guarded.
#pragma once

#include <mutex>
#include <set>
#include <string>

namespace tarnwick {

class HeldTargetNames {
 public:
  bool Held(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_names.count(path) != 0;
  }
  void Hold(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names.insert(path);
  }
  void Release(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_names.erase(path);
  }
  // A row of this batch produced the file at `path`.
  void Wrote(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_written.insert(path);
  }
  bool Written(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written.count(path) != 0;
  }

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_names, m_written;
};

}  // namespace tarnwick
