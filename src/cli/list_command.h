// The listing command of the command-line front end: one line of row texts
// per admitted file, the failure summary for the rest.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarnwick {

// Probes every path in order. Writes the row texts of each admitted file as
// one tab-separated line (name, length, bit rate, frequency, channels) to
// `out`; a path naming a file already listed is skipped without a word. When
// any path failed, writes the failure summary to `err`. Returns the exit
// status: 0 when every path was admitted, 1 otherwise.
int ListFiles(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
