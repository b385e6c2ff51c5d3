/*
 * Probes paths one after another, printing each admitted file at once and saving the failures for
 * a single summary at the end.
 */
#include "cli/list_command.h"

#include "engine/file_list.h"
#include "engine/settings.h"
#include "platform/files.h"

namespace tarnwick {

int ListFiles(const std::vector<std::string>& paths, std::ostream& out, std::ostream& err) {
  std::vector<std::string> listed, failed;
  for (const std::string& path : paths) {
    bool known = false;
    for (const std::string& other : listed) {
      // Compared only with admitted files, so a failing path given twice is probed and reported
      // twice.
      if (SameFile(path, other)) {
        known = true;
        break;
      }
    }
    if (known) continue;
    SourceEntry entry;
    if (!ProbeFile(path, entry)) {
      failed.push_back(path);
      continue;
    }
    listed.push_back(path);
    const RowTexts row = MakeRowTexts(entry);
    out << row.name << '\t' << row.length << '\t' << row.bitRate << '\t' << row.frequency << '\t'
        << row.channels << '\n';
  }
  // Flushed before the summary, so the rows come first when both streams share a terminal.
  out.flush();
  if (failed.empty()) return 0;
  err << FailureSummary(failed, kSupportAddress) << '\n';
  err.flush();
  return 1;
}

}  // namespace tarnwick
