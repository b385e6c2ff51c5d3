// Where a converted file goes: the target name from the output options, the
// output folders it needs, and the rule for a name that is already taken.
#pragma once

#include <string>
#include <vector>

#include "engine/audio_format.h"
#include "engine/held_target_names.h"
#include "engine/row_target.h"
#include "engine/source_entry.h"
#include "engine/status_texts.h"
#include "options/conv_options.h"

namespace tarnwick {

// The extension targets of the format are named with (".ogg"); "" for a
// code no format has.
const char* TargetExtension(AudioFormat target);

// True when `path` names an existing folder; otherwise, when `create` is
// set, the result of CreateFolderChain(path), else false.
bool EnsureFolder(const std::string& path, bool create);

// Creates every missing folder along `path` ('/'-separated). Fails when a
// part exists but is not a folder, or cannot be created. Folders created
// before a failure stay; each folder created is added to `made` when given,
// outermost first.
bool CreateFolderChain(const std::string& path, std::vector<std::string>* made = nullptr);

// Settles the target of one row. On success `entry.m_targetPath` holds a
// path whose folder exists and accepts new files, and true is returned; no
// file is created or changed there (in overwrite mode the existing target is
// only proven writable). On refusal `status` holds the row's message,
// `entry.m_targetPath` is unchanged and the folders made for the row are
// removed again when empty.
bool MakeTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                    std::string& status);

enum class TargetDecision {
  Decided,  // entry.m_targetPath and `row` set, the temporary file created beside it
  Refused,  // `status` holds the row's message
  Busy,     // overwrite mode and a running row holds the name: ask again once it ended
};

// MakeTargetPath for a row that starts while others run: names in `held`
// count as taken, and the temporary file that proved the folder writable is
// kept in `row` for the row to write, with the folders made for it. Auto-
// rename numbers and refusals are those of a one-at-a-time run whose
// earlier rows all produced their files. Overwrite mode replaces only files
// that were there before the batch: a name in `held` as written by an
// earlier row is numbered as auto-rename numbers, and `row` notes why. A
// file name too long for a number is shortened between two characters.
TargetDecision DecideTargetPath(SourceEntry& entry, AudioFormat target, const ConvOptions& options,
                                const HeldTargetNames& held, RowTarget& row, std::string& status);

}  // namespace tarnwick
