// Results of reading and writing the per-user options file.
#pragma once

#include <cstddef>
#include <string>

namespace tarnwick {

enum class StoreResult {
  Ok,
  Missing,         // no such file
  Damaged,         // too large to be an options file; a write keeps it aside
  Unreadable,      // the file exists but cannot be read; it is never replaced
  WriteFailed,     // the folder or the new file could not be written
  NothingToWrite,  // nothing was asked for, so nothing was done
};

// A result and, unless it is Ok, why, in words that name the file.
struct StoreStatus {
  StoreResult code = StoreResult::Ok;
  std::string reason;

  bool ok() const { return code == StoreResult::Ok; }
  explicit operator bool() const { return ok(); }
};

// A line of a file that could not be used; reading goes on after it.
struct StoreProblem {
  std::size_t line = 0;  // from 1
  std::string reason;
};

}  // namespace tarnwick
