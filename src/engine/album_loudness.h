// Album values of one batch. An album is the rows that share their source
// folder and ALBUM text; a row whose source has no ALBUM text belongs to
// none. Two jobs on top of that grouping: the album's ReplayGain values,
// added to its targets once its last row ended (AlbumTagger), and the
// album's first pass when albums are normalised as one (AlbumMeasure).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/row_control.h"
#include "formats/loudness_tag_writer.h"
#include "tags/replay_gain.h"

namespace tarnwick {

class LoudnessMeter;

// The album of a source: its folder and ALBUM text; empty for none.
std::string AlbumKey(const std::string& sourcePath, const std::string& albumText);

// Row indices grouped by equal non-empty keys, each group in row order.
std::vector<std::vector<std::size_t>> AlbumGroups(const std::vector<std::string>& keys);

// Rewrites the loudness tags of the finished file at `path` through a copy
// beside it that takes its name only once it is complete: a failure leaves
// the file as it was.
Status RetagThroughCopy(const std::string& path, LoudnessTagStyle style,
                        const LoudnessValues& values);

// Rewrites them where they lie when the file keeps room for them, so a
// full disk rarely matters; else through a copy as above.
Status RetagFinishedFile(const std::string& path, LoudnessTagStyle style,
                         const LoudnessValues& values);

// Collects each row's measurement as it ends (driver thread) and, when
// every row of an album has ended, writes the album's values, over the
// rows that produced a file, into those files.
class AlbumTagger {
 public:
  AlbumTagger(const std::vector<std::string>& keys, LoudnessTagStyle style);

  // Row i ended; `meter` and `target` are set when it produced a file that
  // has its track values. Returns, for each row of an album now complete
  // whose file could not be given the album's values, its index and why.
  std::vector<std::pair<std::size_t, std::string>> RowEnded(
      std::size_t i, std::shared_ptr<const LoudnessMeter> meter, const std::string& target);

 private:
  struct Row {
    std::size_t album = 0;  // index into m_left; SIZE_MAX for none
    std::shared_ptr<const LoudnessMeter> meter;
    std::string target;
  };
  LoudnessTagStyle m_style;
  std::vector<Row> m_rows;
  std::vector<std::vector<std::size_t>> m_albums;
  std::vector<std::size_t> m_left;  // rows of each album not yet ended
};

// The first pass of albums normalised as one, shared by their rows' worker
// threads: the first row of an album to ask measures every source of it,
// the others wait for its figures.
class AlbumMeasure {
 public:
  // Measures the source of row i in the shape given into the meter; false
  // with the reason in the control when it could not.
  using MeasureRow =
      std::function<bool(std::size_t, RowControl&, const MeasuredShape&, LoudnessMeter&)>;
  AlbumMeasure(const std::vector<std::string>& keys, MeasureRow measure);

  // The measure for row i's control: empty for a row of no album (it is
  // measured alone).
  RowControl::AlbumMeasure For(std::size_t i);

 private:
  struct Album {
    std::vector<std::size_t> rows;
    std::mutex mutex;
    bool done = false;
    std::optional<LoudnessFigures> figures;
  };
  bool Figures(Album& album, std::size_t self, RowControl& control, const MeasuredShape& shape,
               std::optional<LoudnessFigures>& out);

  MeasureRow m_measure;
  std::vector<std::unique_ptr<Album>> m_albums;
  std::vector<Album*> m_albumOfRow;
};

}  // namespace tarnwick
