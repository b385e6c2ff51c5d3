#include "cli/update_rows.h"

#include <filesystem>

#include "cli/row_outcome.h"
#include "engine/batch_converter.h"
#include "engine/output_policy.h"

namespace tarnwick {
namespace {

// True when `targetPath` is there and was written no earlier than the
// source was last changed.
bool UpToDate(const std::string& sourcePath, const std::string& targetPath) {
  std::error_code sourceError, targetError;
  const auto source = std::filesystem::last_write_time(sourcePath, sourceError);
  const auto target = std::filesystem::last_write_time(targetPath, targetError);
  return !sourceError && !targetError && target >= source;
}

}  // namespace

void ConvertRows(const std::vector<SourceEntry*>& entries, const std::vector<int>& rows,
                 AudioFormat target, const ConvOptions& options, IWindowHost& host, bool update) {
  if (!update) {
    ConvertBatch(entries, rows, target, options, host);
    return;
  }
  // In overwrite mode the output policy names the target a row would
  // replace: the one to compare with the source.
  ConvOptions replacing = options;
  replacing.TargetExistsOpt = TARGET_OVERWRITE;
  std::vector<SourceEntry*> outdatedEntries;
  std::vector<int> outdatedRows;
  for (std::size_t i = 0; i < entries.size() && i < rows.size(); ++i) {
    SourceEntry probe = *entries[i];
    std::string status;
    if (MakeTargetPath(probe, target, replacing, status) &&
        UpToDate(probe.m_path, probe.m_targetPath)) {
      entries[i]->m_targetPath = probe.m_targetPath;
      host.SetStatusText(rows[i], kUpToDateText, {});
      continue;
    }
    outdatedEntries.push_back(entries[i]);
    outdatedRows.push_back(rows[i]);
  }
  if (!outdatedRows.empty()) ConvertBatch(outdatedEntries, outdatedRows, target, replacing, host);
}

}  // namespace tarnwick
