#include "engine/batch_converter.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "engine/album_loudness.h"
#include "engine/batch_progress.h"
#include "engine/output_policy.h"
#include "engine/product_addresses.h"
#include "engine/row_pool.h"
#include "engine/format_registry.h"
#include "engine/target_tagger.h"
#include "options/allowed_values.h"
#include "platform/files.h"
#include "platform/temp_target.h"

namespace tarnwick {
namespace {

constexpr const char kNoConverter[] = "no converter for this pair";

// A written row's notes, the pipeline's then the name's, in one text.
std::string JoinNotes(const std::string& first, const std::string& second) {
  if (first.empty() || second.empty()) return first + second;
  return first + "; " + second;
}

// How long the driver waits for a row to end before it draws the running
// rows' progress, pumps the window and looks at Cancel again.
constexpr std::chrono::milliseconds kPollInterval{30};

// Runs one row's pipeline into the temporary file of `target` and gives the
// result its name when the pipeline succeeded and wrote a non-empty file.
// On false `status` may hold a more precise message than the caller's
// default; the temporary file is gone either way.
bool RunRow(const SourceEntry& entry, RowTarget& target, const Pipeline& pipeline,
            const ConvOptions& options, const HeldTargetNames& held, RowControl& control,
            std::string& status) {
  if (!pipeline) {
    control.Fail(kNoConverter);
    return false;
  }
  if (!pipeline(entry.m_path, target.TempPath(), options, control)) return false;
  const auto size = GetFileSize(target.TempPath());
  if (!size || *size == 0) {
    control.Fail("the conversion produced an empty file");
    return false;
  }
  std::string reason;
  if (target.Commit(options.TargetExistsOpt, held, status, reason)) return true;
  if (!reason.empty()) control.Fail(reason);
  return false;
}

// The rows that run at once, each on a worker thread while the driver's
// thread shows their progress from the counters: one when
// SimultaneousConversions is 1, never more than the batch has rows.
unsigned JobsFor(const ConvOptions& options, std::size_t count) {
  unsigned jobs = static_cast<unsigned>(NormaliseSimultaneousConversions(options.SimultaneousConversions));
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<std::size_t>(jobs, count));
}

// A row handed to a worker: what the worker writes is read by the driver
// only after the pool reported the row finished.
struct RowJob {
  RowTarget target;
  Pipeline pipeline;
  RowControl control;
  std::string status;
  bool ok = false;
};

// The opening steps of every batch: wait cursor, main window off, progress
// window shown with its lower bar at 0 of `count`.
IProgressWindow& OpenProgress(IWindowHost& host, std::size_t count) {
  host.BeginWaitCursor();
  host.EnableMainWindow(false);
  IProgressWindow& progress = *host.CreateProgressWindow();
  progress.SetLowerRange(static_cast<std::uint32_t>(count));
  progress.SetLowerPos(0);
  progress.Show();
  host.PumpMessages();
  return progress;
}

// The closing steps: window closed, main window on, file manager on the
// first written target in row order, wait cursor off.
void CloseProgress(IWindowHost& host, IProgressWindow& progress,
                   const std::vector<SourceEntry*>& entries, std::size_t count,
                   const ConvOptions& options) {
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

// Each entry's album (AlbumKey), read from the sources' tags only when the
// options need albums.
std::vector<std::string> AlbumKeysOf(const std::vector<SourceEntry*>& entries, std::size_t count,
                                     bool needed) {
  std::vector<std::string> keys(count);
  if (!needed) return keys;
  for (std::size_t i = 0; i < count; ++i) {
    const auto tag = ReadSourceTagSet(entries[i]->m_path, entries[i]->m_format);
    keys[i] = AlbumKey(entries[i]->m_path, tag ? tag->First("ALBUM") : std::string());
  }
  return keys;
}

}  // namespace

Pipeline ChoosePipeline(const Converter& convert, AudioFormat target, AudioFormat source,
                        bool& skipped, bool allPairs) {
  skipped = false;
  const FormatRow* from = FormatOf(source);
  const FormatRow* to = FormatOf(target);
  if (!from || !to || !to->makeWriter) return {};
  if (!PairOffered(*from, *to, allPairs)) {
    skipped = true;  // without ConvertAllPairs the option does not offer the pair
    return {};
  }
  return [convert, source, target](const std::string& from, const std::string& to,
                                   const ConvOptions& options, RowControl& control) {
    return convert(source, target, from, to, options, control);
  };
}

void ConvertBatch(const std::vector<SourceEntry*>& entries, const std::vector<int>& rows,
                  AudioFormat target, const ConvOptions& options, IWindowHost& host,
                  const Converter& convert) {
  const std::size_t count = std::min(entries.size(), rows.size());
  // A target code no format writes is refused before anything is touched.
  if (const FormatRow* to = FormatOf(target); !to || !to->makeWriter) {
    for (std::size_t i = 0; i < count; ++i) {
      entries[i]->m_targetPath.clear();
      host.SetStatusText(rows[i], kConversionFailureText,
                         "no format writes the target code " + std::to_string(target));
    }
    return;
  }
  IProgressWindow& progress = OpenProgress(host, count);

  // Albums: tagged once their last row ended, or measured as one before
  // their rows are normalised.
  const LoudnessTagStyle style = FormatOf(target)->loudnessTags;
  const bool tagAlbums = options.Loudness == kLoudnessTags && style != LoudnessTagStyle::kNone;
  const bool measureAlbums = options.Loudness == kLoudnessNormalise && options.LoudnessAlbum != 0;
  const std::vector<std::string> albumKeys =
      AlbumKeysOf(entries, count, tagAlbums || measureAlbums);
  std::optional<AlbumTagger> albumTagger;
  if (tagAlbums) albumTagger.emplace(albumKeys, style);
  std::optional<AlbumMeasure> albumMeasure;
  if (measureAlbums) {
    albumMeasure.emplace(albumKeys, [&](std::size_t i, RowControl& control,
                                        const MeasuredShape& shape, LoudnessMeter& meter) {
      const FormatRow* from = FormatOf(entries[i]->m_format);
      return from && MeasureSource(*from, entries[i]->m_path, options, control, meter,
                                   FormatOf(target), shape);
    });
  }

  // Every row converts on a worker; this thread decides each row's target
  // name before it starts and holds it until the row ended, so names come
  // out as in a one-at-a-time run, and makes every call into the window.
  // The jobs outlive the pool, whose end waits for every task.
  std::map<std::size_t, std::unique_ptr<RowJob>> running;  // by index, oldest first
  RowPool pool(JobsFor(options, count));
  const std::size_t slots = std::max(1u, pool.Workers());
  BatchProgress view(progress, target, count, slots == 1);
  HeldTargetNames held;
  std::size_t next = 0, announced = 0;
  bool cancelled = false;

  // Once Cancel was pressed no further row starts and the running ones stop.
  const auto lookAtCancel = [&] {
    if (cancelled || !progress.Cancelled()) return;
    cancelled = true;
    for (auto& [i, job] : running) job->control.RequestCancel();
  };
  const auto rowEnded = [&](std::size_t i, const std::string& text, const std::string& reason,
                            const RowControl* control) {
    view.RowEnded(control);
    host.SetStatusText(rows[i], text, reason);
    if (!albumTagger) return;
    // The album's values reach its files once its last row ended. A file
    // that could not take them did not get what it was promised: its row
    // failed, though the file stays with its track values.
    for (const auto& [r, why] : albumTagger->RowEnded(
             i, control ? control->Loudness() : nullptr, entries[i]->m_targetPath)) {
      entries[r]->m_targetPath.clear();
      host.SetStatusText(rows[r], kConversionFailureText, why);
    }
  };
  // A row without a written file; "Cancelled" once Cancel was pressed.
  const auto rowFailed = [&](std::size_t i, const std::string& status, const std::string& reason,
                             const RowControl* control) {
    entries[i]->m_targetPath.clear();
    if (progress.Cancelled()) {
      rowEnded(i, kCancelledText, {}, control);
      lookAtCancel();
    } else {
      rowEnded(i, status, reason, control);
    }
  };

  TempFolderSweep sweep;  // what killed conversions left in the target folders
  for (;;) {
    // Start rows in list order while workers are free.
    bool busy = false;
    while (!cancelled && !busy && next < count && running.size() < slots) {
      SourceEntry& entry = *entries[next];
      if (announced <= next) {
        host.EnsureRowVisible(rows[next]);
        host.SetStatusText(rows[next], kConvertingText, {});
        view.RowStarting(next, FileNamePart(entry.m_path));
        announced = next + 1;
      }
      auto job = std::make_unique<RowJob>();
      std::string status;
      switch (DecideTargetPath(entry, target, options, held, job->target, status)) {
        case TargetDecision::Busy:
          busy = true;  // its name is replaced once the row holding it ended
          continue;
        case TargetDecision::Refused:
          rowFailed(next++, status, {}, nullptr);
          continue;
        case TargetDecision::Decided:
          break;
      }
      sweep.SweepFolderOf(entry.m_targetPath);
      bool skipped = false;
      job->pipeline = ChoosePipeline(convert, target, entry.m_format, skipped,
                                     options.ConvertAllPairs != 0);
      if (!job->pipeline) {
        job->target.Abandon();
        rowFailed(next++, skipped ? SkippedPairText() : kConversionFailureText,
                  skipped ? std::string() : kNoConverter, nullptr);
        continue;
      }
      held.Hold(entry.m_targetPath);
      if (albumMeasure) job->control.SetAlbumMeasure(albumMeasure->For(next));
      RowJob& j = *job;
      pool.Run(next, [&entry, &j, &options, &held] {
        j.ok = RunRow(entry, j.target, j.pipeline, options, held, j.control, j.status);
      });
      running.emplace(next++, std::move(job));
    }
    if (running.empty() && (cancelled || next >= count)) break;

    std::vector<std::size_t> ended;
    pool.TakeFinished(kPollInterval, ended);
    for (const std::size_t i : ended) {
      const auto it = running.find(i);
      RowJob& job = *it->second;
      SourceEntry& entry = *entries[i];
      held.Release(entry.m_targetPath);
      if (job.ok) {
        entry.m_targetPath = job.target.Path();  // another number when the name was taken
        held.Wrote(entry.m_targetPath);
        rowEnded(i, std::string(FileNamePart(entry.m_targetPath)),
                 JoinNotes(job.control.Note(), job.target.Note()),
                 &job.control);
      } else {
        job.target.Abandon();
        rowFailed(i, job.status.empty() ? kConversionFailureText : job.status,
                  job.control.Reason(), &job.control);
      }
      running.erase(it);
    }

    std::vector<BatchProgress::Running> shown;
    for (const auto& [i, job] : running) {
      shown.push_back({FileNamePart(entries[i]->m_path), &job->control});
    }
    view.Show(shown);
    host.PumpMessages();
    lookAtCancel();
  }

  CloseProgress(host, progress, entries, count, options);
}

}  // namespace tarnwick
