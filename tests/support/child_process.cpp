/*
 * Runs a callback in a forked child under a file-size limit and hands back its exit code.
 */
#include "support/child_process.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.h"

namespace tarnwick::test {

int RunWithFileSizeLimit(std::uint64_t maxFileBytes, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    IgnoreFileSizeSignal();
    struct rlimit limit {};
    limit.rlim_cur = static_cast<rlim_t>(maxFileBytes);
    limit.rlim_max = static_cast<rlim_t>(maxFileBytes);
    // Exit code 125 reports a limit that could not be set; `_exit` skips the exit handlers and
    // stdio buffers inherited from the parent.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    ::_exit(body());
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarnwick::test
