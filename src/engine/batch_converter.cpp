#include "engine/batch_converter.h"

#include <algorithm>
#include <cstring>

#include "engine/file_progress.h"
#include "engine/output_policy.h"
#include "engine/source_formats.h"
#include "engine/product_addresses.h"
#include "platform/files.h"
#include "platform/files.h"
#include "platform/temp_target.h"

namespace tarnwick {
namespace {

// Runs one row's pipeline into a temporary file and moves the result to
// `entry.m_targetPath` when the pipeline succeeded and wrote a non-empty
// file. On false `status` may hold a more precise message than the caller's
// default; the temporary file is gone either way.
bool ConvertRow(const SourceEntry& entry, const Pipeline& pipeline, const ConvOptions& options,
                RowControl& control, std::string& status) {
  TempTarget temp;
  if (!temp.Create(entry.m_targetPath)) {
    status = FailedToCreateFileText(entry.m_targetPath);
    return false;
  }
  if (!pipeline) {
    control.Fail("no converter for this pair");
    return false;
  }
  if (!pipeline(entry.m_path, temp.Path(), options, control)) return false;
  const auto size = GetFileSize(temp.Path());
  if (!size || *size == 0) {
    control.Fail("the conversion produced an empty file");
    return false;
  }
  const bool overwrite = options.TargetExistsOpt == TARGET_OVERWRITE;
  switch (temp.Commit(overwrite ? CommitMode::Replace : CommitMode::NoReplace)) {
    case CommitResult::Done:
      return true;
    case CommitResult::TargetTaken:
      // Another program took the name meanwhile; its file is kept.
      if (options.TargetExistsOpt == TARGET_SKIP) status = kTargetExistsSkippedText;
      return false;
    case CommitResult::Failed: {
      // A folder that turned read-only may not let the file go either.
      std::string reason = "the finished file could not take the target's name";
      if (temp.LastError() != 0)
        reason += std::string(" (") + std::strerror(temp.LastError()) + ")";
      const std::string left(FileNamePart(temp.Path()));
      if (!temp.Discard())
        reason += "; its temporary file " + left + " is left in the folder until the next "
                  "conversion there";
      control.Fail(reason);
      return false;
    }
  }
  return false;
}

}  // namespace

std::string BatchProgressText(AudioFormat target, std::size_t position, std::size_t count) {
  const char* kind = TargetFormat(target).name;
  return "Converting " + std::to_string(position) + " of " + std::to_string(count) +
         " file(s) to " + kind + "...";
}

const Pipeline* ChoosePipeline(const PipelineTable& pipelines, AudioFormat target,
                               AudioFormat source, bool& skipped) {
  skipped = false;
  const SourceFormat* from = FormatOf(source);
  if (!from) return nullptr;
  const SourceFormat& to = TargetFormat(target);
  Pipeline PipelineTable::*member = to.format == FMT_OGG   ? from->toOgg
                                    : to.format == FMT_MP3 ? from->toMp3
                                                           : from->toWav;
  if (!member) {
    skipped = true;  // a pair the table does not offer
    return nullptr;
  }
  return &(pipelines.*member);
}

void ConvertBatch(const std::vector<SourceEntry*>& entries, const std::vector<int>& rows,
                  AudioFormat target, const ConvOptions& options, IWindowHost& host,
                  const PipelineTable& pipelines) {
  const std::size_t count = std::min(entries.size(), rows.size());

  host.BeginWaitCursor();
  host.EnableMainWindow(false);

  IProgressWindow& progress = *host.CreateProgressWindow();
  progress.SetLowerRange(static_cast<std::uint32_t>(count));
  progress.SetLowerPos(0);
  progress.Show();
  host.PumpMessages();

  TempFolderSweep sweep;  // what killed conversions left in the target folders
  for (std::size_t i = 0; i < count; ++i) {
    SourceEntry& entry = *entries[i];
    const int row = rows[i];

    host.EnsureRowVisible(row);
    host.SetStatusText(row, kConvertingText, {});
    progress.SetLowerText(BatchProgressText(target, i + 1, count));
    progress.StepLower();
    progress.SetUpperText(FileProgress::Text(FileNamePart(entry.m_path), 0));
    progress.SetUpperPos(0);

    std::string status, reason;
    if (MakeTargetPath(entry, target, options, status)) {
      sweep.SweepFolderOf(entry.m_targetPath);
      bool skipped = false;
      const Pipeline* pipeline = ChoosePipeline(pipelines, target, entry.m_format, skipped);
      WindowRowObserver observer(progress, FileNamePart(entry.m_path),
                                 [&host] { host.PumpMessages(); });
      RowControl control(&observer);
      if (pipeline && ConvertRow(entry, *pipeline, options, control, status)) {
        host.SetStatusText(row, std::string(FileNamePart(entry.m_targetPath)), {});
        host.PumpMessages();
        if (progress.Cancelled()) break;
        continue;
      }
      if (status.empty()) status = skipped ? SkippedPairText() : kConversionFailureText;
      reason = control.Reason();
    }

    entry.m_targetPath.clear();
    if (progress.Cancelled()) {
      host.SetStatusText(row, kCancelledText, {});
      break;
    }
    host.SetStatusText(row, status, reason);
  }

  progress.Close();  // the window is not touched after this
  host.EnableMainWindow(true);

  if (options.BrowseOutputFolder != 0) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& path = entries[i]->m_targetPath;
      if (!path.empty() && FileExists(path)) {
        host.ShowInFileManager(path);
        break;
      }
    }
  }
  host.EndWaitCursor();
}

}  // namespace tarnwick
