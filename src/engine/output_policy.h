// Where a converted file goes: the target name from the output options, the
// output folders it needs, and the rule for a name that is already taken.
#pragma once

#include <set>
#include <string>

#include "engine/audio_format.h"
#include "engine/source_entry.h"
#include "engine/status_texts.h"
#include "options/conv_options.h"
#include "platform/temp_target.h"

namespace tarnwick {

// The extension targets of the format are named with (".ogg"); "" for a
// code no format has.
const char* TargetExtension(AudioFormat target);

// True when `path` names an existing folder; otherwise, when `create` is
// set, the result of CreateFolderChain(path), else false.
bool EnsureFolder(const std::string& path, bool create);

// Creates every missing folder along `path` ('/'-separated). Fails when a
// part exists but is not a folder, or cannot be created. Folders created
// before a failure stay.
bool CreateFolderChain(const std::string& path);

// Settles the target of one row. On success `entry.m_targetPath` holds a
// path whose folder exists and accepts new files, and true is returned; no
// file is created or changed there (in overwrite mode the existing target is
// only proven writable). On refusal `status` holds the row's message and
// `entry.m_targetPath` is unchanged.
bool MakeTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                    std::string& status);

// The target names decided for rows of a batch that are still converting.
// To the policy they count as existing files, so no second row takes one of
// them before its file is there. Used on the driver's thread only.
class HeldTargetNames {
 public:
  bool Held(const std::string& path) const { return m_names.count(path) != 0; }
  void Hold(const std::string& path) { m_names.insert(path); }
  void Release(const std::string& path) { m_names.erase(path); }

 private:
  std::set<std::string> m_names;
};

enum class TargetDecision {
  Decided,  // entry.m_targetPath set, `temp` created beside it
  Refused,  // `status` holds the row's message
  Busy,     // overwrite mode and a running row holds the name: ask again once it ended
};

// MakeTargetPath for a row that starts while others run: names in `held`
// count as taken, and the temporary file that proved the folder writable is
// kept in `temp` for the row to write. Auto-rename numbers and refusals are
// those of a one-at-a-time run whose earlier rows all produced their files.
TargetDecision DecideTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                                const HeldTargetNames& held, TempTarget& temp,
                                std::string& status);

}  // namespace tarnwick
