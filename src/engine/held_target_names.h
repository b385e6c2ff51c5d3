// The target names decided for rows of a batch that are still converting.
// To the output policy they count as existing files, so no second row takes
// one of them before its file is there. The driver holds and releases them;
// a row that must find another name as it finishes asks from its worker
// thread, so every call is guarded.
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

 private:
  mutable std::mutex m_mutex;
  std::set<std::string> m_names;
};

}  // namespace tarnwick
