/*
 * Groups the rows of a batch into albums by key and gives each album one set of loudness figures.
 * AlbumTagger works after conversion: it counts an album's rows down and, at the last one,
 * combines their meters and retags the files. AlbumMeasure works on the sources: the first row to
 * ask measures the whole album under its mutex, and later rows receive the kept figures. In both,
 * a row with an empty key takes no part.
 */
#include "engine/album_loudness.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "engine/loudness_meter.h"
#include "platform/files.h"
#include "platform/temp_target.h"

namespace tarnwick {
namespace {

constexpr std::size_t kNoAlbum = SIZE_MAX;

Status AlbumNotWritten() {
  return Status::Fail(Status::Code::WriteFailed, "the album's loudness tags could not be written");
}

}  // namespace

std::string AlbumKey(const std::string& sourcePath, const std::string& albumText) {
  if (albumText.empty()) return {};
  const std::string_view name = FileNamePart(sourcePath);
  // The folder, a byte no path or tag text holds, the album.
  return sourcePath.substr(0, sourcePath.size() - name.size()) + '\0' + albumText;
}

std::vector<std::vector<std::size_t>> AlbumGroups(const std::vector<std::string>& keys) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> byKey;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i].empty()) continue;
    // A new key gets the index of the group added on the next line; a known key keeps its own.
    // Keys a, b, a and an empty one give the groups {0, 2} and {1}.
    const auto [it, added] = byKey.emplace(keys[i], groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

Status RetagThroughCopy(const std::string& path, LoudnessTagStyle style,
                        const LoudnessValues& values) {
  const auto failed = [] { return AlbumNotWritten(); };
  TempTarget copy;
  if (!copy.Create(path)) return failed();
  std::error_code error;
  std::filesystem::copy_file(path, copy.Path(), std::filesystem::copy_options::overwrite_existing,
                             error);
  if (error) return failed();
  // Passes on the writer's own status, while the other failures here share one general message.
  // The tags must be in the copy before Commit puts it in place of the file.
  if (const Status tagged = WriteLoudnessTags(copy.Path(), style, values); !tagged) return tagged;
  if (copy.Commit(CommitMode::Replace) != CommitResult::Done) return failed();
  return Status::Ok();
}

Status RetagFinishedFile(const std::string& path, LoudnessTagStyle style,
                         const LoudnessValues& values) {
  // Only a lack of room leads to the copy; a failed write in place is reported at once.
  switch (WriteLoudnessTagsInPlace(path, style, values)) {
    case InPlaceResult::kDone:
      return Status::Ok();
    case InPlaceResult::kFailed:
      return AlbumNotWritten();
    case InPlaceResult::kNoRoom:
      break;
  }
  return RetagThroughCopy(path, style, values);
}

AlbumTagger::AlbumTagger(const std::vector<std::string>& keys, LoudnessTagStyle style)
    : m_style(style), m_rows(keys.size()), m_albums(AlbumGroups(keys)) {
  for (std::size_t a = 0; a < m_albums.size(); ++a) {
    for (const std::size_t i : m_albums[a]) m_rows[i].album = a;
    m_left.push_back(m_albums[a].size());
  }
  // Row::album starts as 0, which is a real album, so rows without one have to be marked.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i].empty()) m_rows[i].album = kNoAlbum;
}

std::vector<std::pair<std::size_t, std::string>> AlbumTagger::RowEnded(
    std::size_t i, std::shared_ptr<const LoudnessMeter> meter, const std::string& target) {
  std::vector<std::pair<std::size_t, std::string>> failures;
  if (i >= m_rows.size() || m_rows[i].album == kNoAlbum) return failures;
  Row& row = m_rows[i];
  // A row that produced no file keeps a null meter. It still counts down below, or its album would
  // never complete.
  if (meter && !target.empty()) {
    row.meter = std::move(meter);
    row.target = target;
  }
  // Each row must be reported exactly once, as a second report would use up another row's place.
  // In an album of three, the first two calls return here and the third does the work.
  if (--m_left[row.album] != 0) return failures;

  std::vector<const LoudnessMeter*> meters;
  for (const std::size_t r : m_albums[row.album])
    if (m_rows[r].meter) meters.push_back(m_rows[r].meter.get());
  const std::optional<LoudnessFigures> album = LoudnessMeter::Together(meters);
  // Without album figures no file is touched, and that is not reported as a failure.
  if (!album) return failures;
  for (const std::size_t r : m_albums[row.album]) {
    const Row& member = m_rows[r];
    if (!member.meter) continue;
    const std::optional<LoudnessFigures> track = member.meter->Figures();
    if (!track) continue;  // too quiet or short to have track values: none added
    // Each file gets its own track figures beside the shared album figures. A failure is noted and
    // the loop goes on to the other files.
    if (const Status s = RetagFinishedFile(member.target, m_style, {*track, album}); !s)
      failures.emplace_back(r, s.Reason());
  }
  return failures;
}

AlbumMeasure::AlbumMeasure(const std::vector<std::string>& keys, MeasureRow measure)
    : m_measure(std::move(measure)), m_albumOfRow(keys.size(), nullptr) {
  for (std::vector<std::size_t>& rows : AlbumGroups(keys)) {
    auto album = std::make_unique<Album>();
    // The rows hold plain pointers to the album. They stay valid because m_albums owns each album
    // through a unique_ptr, so growing the vector does not move it.
    for (const std::size_t i : rows) m_albumOfRow[i] = album.get();
    album->rows = std::move(rows);
    m_albums.push_back(std::move(album));
  }
}

RowControl::AlbumMeasure AlbumMeasure::For(std::size_t i) {
  if (i >= m_albumOfRow.size() || !m_albumOfRow[i]) return {};
  Album* album = m_albumOfRow[i];
  // The callable holds `this` and the album's address, so it must not outlive this AlbumMeasure.
  return [this, album, i](RowControl& control, const MeasuredShape& shape,
                          std::optional<LoudnessFigures>& out) {
    return Figures(*album, i, control, shape, out);
  };
}

bool AlbumMeasure::Figures(Album& album, std::size_t self, RowControl& control,
                           const MeasuredShape& shape, std::optional<LoudnessFigures>& out) {
  // Held during the whole measurement, which is what makes the album's other rows wait. Different
  // albums have their own mutex and do not block each other.
  const std::lock_guard<std::mutex> lock(album.mutex);
  if (!album.done) {
    // One meter per source, taken together: the album's blocks as one
    // piece. A source of another row that cannot be read is left out (its
    // own row fails); this row's own failure fails it. Cancel leaves the
    // album unmeasured. Every source is measured in the shape of the row
    // that asked: the target's choice of channels and rate holds for all.
    std::vector<std::unique_ptr<LoudnessMeter>> meters;
    for (const std::size_t row : album.rows) {
      if (control.CancelRequested()) return false;
      auto meter = std::make_unique<LoudnessMeter>();
      if (row == self) {
        // Returning before `done` is set leaves the album open, so the next row to ask measures it
        // from the start.
        if (!m_measure(row, control, shape, *meter)) return false;
      } else {
        // A control of its own keeps another source's failure out of the control of the row that
        // asked.
        RowControl other;
        if (!m_measure(row, other, shape, *meter)) continue;
      }
      meters.push_back(std::move(meter));
    }
    std::vector<const LoudnessMeter*> all;
    for (const auto& meter : meters) all.push_back(meter.get());
    album.figures = LoudnessMeter::Together(all);
    // Set even when Together gave no figures, so the sources are not read again. Callers then get
    // true with an empty `out`.
    album.done = true;
  } else if (control.CancelRequested()) {
    // Checked once the lock is held, so a row cancelled while it waited does not go on with the
    // figures.
    return false;
  }
  out = album.figures;
  return true;
}

}  // namespace tarnwick
