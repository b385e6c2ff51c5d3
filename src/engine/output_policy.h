// Where a converted file goes: the target name from the output options, the
// output folders it needs, and the rule for a name that is already taken.
#pragma once

#include <string>

#include "engine/audio_format.h"
#include "engine/source_entry.h"
#include "engine/status_texts.h"
#include "options/conv_options.h"

namespace tarnwick {

// ".ogg", ".mp3", or ".wav" for any other target code.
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

}  // namespace tarnwick
