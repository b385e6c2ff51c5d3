// The one result type of operations that can fail for a reason a user
// should read: a code for the program and a sentence for the row's status,
// the error line or the store's report. Readers, writers, targets and the
// options store answer with it.
#pragma once

#include <string>
#include <utility>

namespace tarnwick {

struct Status {
  enum class Code {
    Ok,
    Missing,         // no such file (a store not written yet)
    CannotOpen,      // the file could not be opened or created
    Unreadable,      // the file exists but cannot be read; it is never replaced
    Unsupported,     // a format, rate or setting nothing here takes
    Damaged,         // the file's own structure is broken
    WriteFailed,     // a write, flush or close failed
    Refused,         // an encoder refused the settings
    NothingToWrite,  // nothing was asked for, so nothing was done
  };

  Code code = Code::Ok;
  std::string reason;  // empty for success

  static Status Ok() { return {}; }
  static Status Fail(Code code, std::string reason) { return {code, std::move(reason)}; }

  bool ok() const { return code == Code::Ok; }
  explicit operator bool() const { return ok(); }
  const std::string& Reason() const { return reason; }
};

}  // namespace tarnwick
