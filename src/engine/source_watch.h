// Notices a source file that shrinks while it is converted: a reader that
// meets the end of a file cut short under it would take the end of what is
// left for the end of the audio. The watch keeps the file open from before
// the reader opens it, so it measures the file being read, not whatever is
// put under its name later.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

class SourceWatch {
 public:
  // Opens `path` (without waiting on a pipe) and takes the size of a regular
  // file; anything else is never reported as shrunk.
  explicit SourceWatch(const std::string& path);
  ~SourceWatch();
  SourceWatch(const SourceWatch&) = delete;
  SourceWatch& operator=(const SourceWatch&) = delete;

  // The file is now shorter than when the watch began.
  bool Shrank() const;

 private:
  int m_fd = -1;
  std::int64_t m_size = -1;
};

}  // namespace tarnwick
