// Windows shell shortcuts (.lnk files) read with liblnk.
#pragma once

#include <string>

namespace tarnwick {

// Resolves the shortcut at `path`: its relative path taken from the
// shortcut's own folder, then its local path. The result must name an
// existing file or folder. False with an empty `result` otherwise (also for a
// damaged or truncated shortcut).
bool ResolveShortcut(const std::string& path, std::string& result);

}  // namespace tarnwick
