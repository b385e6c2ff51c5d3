// Runs a piece of a test in a forked child process, so that limits set there
// (such as a file-size limit) never touch the test process itself.
#pragma once

#include <cstdint>
#include <functional>

namespace tarnwick::test {

// Forks; the child ignores SIGXFSZ, limits the size of every file it writes to
// `maxFileBytes` (RLIMIT_FSIZE), runs `body` and exits with its result.
// Returns the child's exit code, or -1 when it did not exit normally.
int RunWithFileSizeLimit(std::uint64_t maxFileBytes, const std::function<int()>& body);

}  // namespace tarnwick::test
