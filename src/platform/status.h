// The result of an operation that can fail for a reason a user should read:
// a code for the program and a sentence for the row's status or the error
// line. Every reader, writer and store answers with it.
#pragma once

#include <string>
#include <utility>

namespace tarnwick {

class Status {
 public:
  enum class Code {
    kOk,
    kCannotOpen,    // the file could not be opened or created
    kUnsupported,   // a format, rate or setting nothing here takes
    kDamaged,       // the file's own structure is broken
    kWriteFailed,   // a write, flush or close failed
    kRefused,       // an encoder or a store refused the settings
  };

  Status() = default;
  static Status Ok() { return Status(); }
  static Status Fail(Code code, std::string reason) { return Status(code, std::move(reason)); }

  explicit operator bool() const { return m_code == Code::kOk; }
  Code code() const { return m_code; }
  // Empty for success.
  const std::string& Reason() const { return m_reason; }

 private:
  Status(Code code, std::string reason) : m_code(code), m_reason(std::move(reason)) {}

  Code m_code = Code::kOk;
  std::string m_reason;
};

}  // namespace tarnwick
