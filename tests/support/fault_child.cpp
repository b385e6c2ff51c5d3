/*
 * Runs callbacks in forked children whose surroundings were changed first, and offers the mount
 * and ownership helpers such tests need. RunForked does the set-up in the child, so the parent
 * keeps its own mounts and user; the parent just waits for the exit code.
 */
#include "support/fault_child.h"

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tarnwick::test {
namespace {

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunForked(const std::function<bool()>& setUp, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // A failed set-up ends the child before `body` runs, with a code that callers can tell from
    // -1.
    if (!setUp()) ::_exit(kChildNotSetUp);
    ::_exit(body());
  }
  return WaitFor(pid);
}

}  // namespace

int RunInOwnMountNamespace(const std::function<int()>& body) {
  return RunForked(
      [] {
        // Private from the root down: nothing mounted here shows outside.
        return ::unshare(CLONE_NEWNS) == 0 &&
               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
      },
      body);
}

bool BecomeUnprivileged() {
  if (::geteuid() != 0) return true;
  const gid_t gid = kUnprivilegedId;
  const uid_t uid = kUnprivilegedId;
  // The order matters: once the user id is dropped, the process may no longer change its groups.
  // Setting the real, effective and saved ids together leaves no way back to root.
  return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
         ::setresuid(uid, uid, uid) == 0 && ::geteuid() == uid;
}

int RunUnprivileged(const std::function<int()>& body) { return RunForked(BecomeUnprivileged, body); }

bool HandToUnprivileged(const std::string& path) {
  if (::geteuid() != 0) return true;
  namespace fs = std::filesystem;
  const auto give = [](const fs::path& p) {
    // lchown changes a symbolic link itself, not the file it points to.
    return ::lchown(p.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
  };
  if (!give(path)) return false;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!give(it->path())) return false;
  }
  return !ec;
}

bool MountTmpfs(const std::string& path, std::uint64_t bytes) {
  const std::string data = "size=" + std::to_string(bytes) + ",mode=0777";
  return ::mount("tmpfs", path.c_str(), "tmpfs", 0, data.c_str()) == 0;
}

bool BindOnItself(const std::string& path) {
  return ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

bool RemountReadOnly(const std::string& path) {
  // With MS_BIND the remount changes this mount alone, not the file system beneath it, so `path`
  // must already be a mount point, as BindOnItself makes it.
  return ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

}  // namespace tarnwick::test
