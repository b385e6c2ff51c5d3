// Forked children for fault-injection tests: one with a mount namespace of
// its own, where a small tmpfs or a read-only bind mount never reaches the
// test process or the machine, and one that runs as an unprivileged user, for
// whom permission bits apply even when the tests run as root.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick::test {

// The exit code of a child that could not be set up as asked (the machine
// does not permit it); the caller skips its case.
inline constexpr int kChildNotSetUp = 124;

// Forks; the child moves into a mount namespace of its own from which no
// mount propagates back, runs `body` and exits with its result. Returns the
// child's exit code, -1 when it did not exit normally.
int RunInOwnMountNamespace(const std::function<int()>& body);

// The user and group an unprivileged child runs as when the test runs as root.
inline constexpr unsigned kUnprivilegedId = 65534;

// When the process is root, drops it for good to kUnprivilegedId (user and
// group, no supplementary groups). True when it now runs unprivileged.
bool BecomeUnprivileged();

// Forks; the child calls BecomeUnprivileged, runs `body` and exits with its
// result. Returns the child's exit code, -1 when it did not exit normally.
int RunUnprivileged(const std::function<int()>& body);

// Gives `path` and everything below it to kUnprivilegedId when running as
// root, so that an unprivileged child may work there; true when not root.
bool HandToUnprivileged(const std::string& path);

// Mount helpers for a child in its own mount namespace.
// A tmpfs of `bytes` bytes on the folder `path`.
bool MountTmpfs(const std::string& path, std::uint64_t bytes);
// Binds the folder `path` onto itself, so it can later be remounted alone.
bool BindOnItself(const std::string& path);
// Makes the bind mount at `path` read-only. Fails (EBUSY) while a file
// below it is open for writing.
bool RemountReadOnly(const std::string& path);

}  // namespace tarnwick::test
