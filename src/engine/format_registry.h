// The one registry of formats. Per format: its stored code, its name, the
// extensions and MIME types it is known by, how its files are probed for
// the list, its reader, its writer (none for a read-only format), and the
// pairs it takes part in. The collector, the file list, the batch dispatch,
// the command line and the desktop program's file filters all read it:
// adding a format is a folder of its reader (and writer) and one row here.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio_format.h"
#include "engine/source_entry.h"
#include "engine/target_writer.h"
#include "formats/audio_reader.h"
#include "formats/loudness_tag_writer.h"

namespace tarnwick {

// Extensions shown together under one name in a file dialog's filter list.
struct ExtensionFamily {
  std::string name;                     // "M4A/AAC": the filter reads "M4A/AAC Files (...)"
  std::vector<std::string> extensions;  // with the dot, lower case
};

struct FormatRow {
  AudioFormat format;             // the stored code
  const char* name;               // "OGG": the progress window's texts; lower case for --to
  const char* title;              // "Ogg Vorbis": what the format is called in help texts
  const char* extension;          // with its dot, lower case: what targets are named with
  std::vector<std::string> extensions;  // every extension admitted, with the dot, lower case
  std::vector<std::string> mimeTypes;
  // Fills `entry` with the file's facts for the list; on failure `reason`
  // says why.
  std::function<bool(const std::string& path, SourceEntry& entry, std::string& reason)> probe;
  std::function<std::unique_ptr<AudioReader>()> makeReader;
  std::function<std::unique_ptr<TargetWriter>()> makeWriter;  // empty: read-only
  // As a source, targets other than the open ones are offered only while
  // ConvertAllPairs is set; as a target, an open one is offered to every
  // source.
  bool pairsByOption = false;
  bool openTarget = false;
  // How its targets keep ReplayGain or R128 loudness tags (Loudness=1).
  LoudnessTagStyle loudnessTags = LoudnessTagStyle::kNone;
  // A format read through one library for many kinds of file names them
  // apart; empty: one family, the format's name with every extension.
  std::vector<ExtensionFamily> families = {};
};

// Every format in the order a folder's files are collected.
const std::vector<FormatRow>& Formats();

// The format a path's extension (compared ignoring ASCII case) belongs to;
// null when none does.
const FormatRow* FormatOfPath(std::string_view path);
// The length of the extension a source is known by: that of the admitted
// extension `path` ends with (compared ignoring ASCII case), else 4 (a dot
// and three characters), as source names have always been cut.
std::size_t SourceExtensionLength(std::string_view path);
// The row of a stored code; null for a code no format has.
const FormatRow* FormatOf(AudioFormat format);
// The row whose name is `name` (ignoring ASCII case); null when none is.
const FormatRow* FormatNamed(std::string_view name);
// The families of every format, in registry order: what a file dialog
// offers to filter by.
std::vector<ExtensionFamily> ExtensionFamilies();
// The formats a batch can write, in registry order.
std::vector<const FormatRow*> TargetFormats();
// The formats only read, in registry order.
std::vector<const FormatRow*> ReadOnlyFormats();
// The titles of `rows` as a sentence names them: "Ogg Vorbis, MP3, WAV, FLAC
// and Ogg Opus".
std::string TitleList(const std::vector<const FormatRow*>& rows);

// Whether converting `source` files to `target` is offered: both known, the
// target writable, and the pair open or ConvertAllPairs set.
bool PairOffered(const FormatRow& source, const FormatRow& target, bool allPairs);

// Adds a format to the registry for the life of the object (tests register
// formats the product does not have; never while work runs).
class ScopedFormat {
 public:
  explicit ScopedFormat(FormatRow row);
  ~ScopedFormat();
  ScopedFormat(const ScopedFormat&) = delete;
  ScopedFormat& operator=(const ScopedFormat&) = delete;

 private:
  AudioFormat m_format;
};

}  // namespace tarnwick
