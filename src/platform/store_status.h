// Results of reading and writing the per-user options file.
#pragma once

#include <cstddef>
#include <string>

#include "platform/status.h"

namespace tarnwick {

// The store's results are the one status type's.
using StoreResult = Status::Code;

// A result and, unless it is Ok, why, in words that name the file.
using StoreStatus = Status;

// A line of a file that could not be used; reading goes on after it.
struct StoreProblem {
  std::size_t line = 0;  // from 1
  std::string reason;
};

}  // namespace tarnwick
