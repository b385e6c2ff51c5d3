/*
 * Builds a table of format rows on first use and answers lookups over it: by path extension, by
 * stored code or by name, plus lists for file dialogs, targets and help texts. The lookups walk
 * the same table in order, so where two rows would match, the earlier one wins. They hand out
 * pointers into that table, while ScopedFormat adds and removes rows in it, so a pointer obtained
 * before such a change must not be used after it. Whether a row can be written is decided by its
 * writer factory being set, and the pair rules build on that.
 */
#include "engine/format_registry.h"

#include <algorithm>

#include "engine/file_list.h"
#include "engine/flac_target.h"
#include "engine/mp3_target.h"
#include "engine/ogg_target.h"
#include "engine/probe_flac.h"
#include "engine/opus_target.h"
#include "engine/probe_ffmpeg.h"
#include "engine/probe_mp3.h"
#include "engine/probe_opus.h"
#include "engine/probe_wav.h"
#include "engine/wav_target.h"
#include "formats/flac_reader.h"
#include "formats/ffmpeg_reader.h"
#include "formats/mp3_reader.h"
#include "formats/ogg_reader.h"
#include "formats/opus_reader.h"
#include "formats/wav_reader.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

template <typename Reader>
std::unique_ptr<AudioReader> Make() {
  return std::make_unique<Reader>();
}

// The product's formats. WAV and MP3 between themselves are offered by the
// ConvertAllPairs option; Ogg Vorbis is every source's target.
std::vector<FormatRow> ProductFormats() {
  // The rows are filled by position, so their values must follow the field order of FormatRow. The
  // two booleans after the writer are pairsByOption and openTarget, and trailing fields left out
  // keep their defaults.
  std::vector<FormatRow> rows;
  rows.push_back({FMT_OGG, "OGG", "Ogg Vorbis", ".ogg", {".ogg"}, {"audio/ogg", "audio/x-vorbis+ogg"},
                  ProbeOggFile, Make<COggReader>, MakeOggTarget, false, true,
                  LoudnessTagStyle::kVorbisComment});
  rows.push_back({FMT_MP3, "MP3", "MP3", ".mp3", {".mp3"}, {"audio/mpeg"}, ProbeMp3File,
                  Make<CMp3Reader>, MakeMp3Target, true, false, LoudnessTagStyle::kId3v2Txxx});
  rows.push_back({FMT_WAV, "WAV", "WAV", ".wav", {".wav"}, {"audio/x-wav", "audio/wav"}, ProbeWavFile,
                  Make<CWavReader>, MakeWavTarget, true, false});
  // FLAC converts to and from every format.
  rows.push_back({FMT_FLAC, "FLAC", "FLAC", ".flac", {".flac"}, {"audio/flac", "audio/x-flac"},
                  ProbeFlacFile, Make<CFlacReader>, MakeFlacTarget, false, true,
                  LoudnessTagStyle::kVorbisComment});
  // Opus takes part in every pair, as a source and as a target.
  rows.push_back({FMT_OPUS, "OPUS", "Ogg Opus", ".opus", {".opus"}, {"audio/x-opus+ogg"},
                  ProbeOpusFile, Make<COpusReader>, MakeOpusTarget, false, true,
                  LoudnessTagStyle::kOpusR128});
  // Read only, through FFmpeg; after the native formats, so a folder's
  // files of those come first.
  rows.push_back({FMT_OTHER_AUDIO, "OTHER",
                  "M4A/AAC/ALAC, AIFF, CAF, WMA, APE, WavPack, Matroska/WebM, AC-3, Musepack, "
                  "TTA, W64, AU, AMR",
                  "",
                  {".m4a", ".m4b", ".mp4", ".aac", ".aif", ".aiff", ".aifc", ".caf", ".wma", ".asf",
                   ".ape", ".wv", ".mka", ".webm", ".ac3", ".mpc", ".tta", ".w64", ".au", ".amr"},
                  {"audio/mp4", "audio/x-m4a", "audio/x-m4b", "audio/aac", "audio/x-aac",
                   "audio/x-aiff", "audio/x-caf", "audio/x-ms-wma", "video/x-ms-asf", "audio/x-ape",
                   "audio/x-wavpack", "audio/x-matroska", "audio/webm", "audio/ac3",
                   "audio/x-musepack", "audio/x-tta", "audio/x-w64", "audio/basic", "audio/amr"},
                  ProbeFfmpegFile, Make<CFfmpegReader>, nullptr, false, false,
                  LoudnessTagStyle::kNone,
                  {{"M4A/AAC", {".m4a", ".m4b", ".mp4", ".aac"}},
                   {"AIFF", {".aif", ".aiff", ".aifc"}},
                   {"CAF", {".caf"}},
                   {"WMA", {".wma", ".asf"}},
                   {"APE", {".ape"}},
                   {"WavPack", {".wv"}},
                   {"Matroska/WebM", {".mka", ".webm"}},
                   {"AC-3", {".ac3"}},
                   {"Musepack", {".mpc"}},
                   {"TTA", {".tta"}},
                   {"W64", {".w64"}},
                   {"AU", {".au"}},
                   {"AMR", {".amr"}}}});
  return rows;
}

// Built on the first call, so the rows exist however early another file's static initialiser asks
// for them. The reference is mutable for ScopedFormat's sake; other callers get the const view
// from Formats().
std::vector<FormatRow>& Registry() {
  static std::vector<FormatRow> rows = ProductFormats();
  return rows;
}

}  // namespace

const std::vector<FormatRow>& Formats() { return Registry(); }

const FormatRow* FormatOfPath(std::string_view path) {
  const std::string_view extension = FileExtension(path);
  for (const FormatRow& f : Formats()) {
    for (const std::string& e : f.extensions) {
      if (EqualsIgnoreAsciiCase(extension, e)) return &f;
    }
  }
  return nullptr;
}

// "a.flac" gives 5, "a.au" gives 3 and an unknown "a.xyz" gives 4. The fallback is returned
// whatever the path's length, so it can exceed that of a very short path.
std::size_t SourceExtensionLength(std::string_view path) {
  if (const FormatRow* row = FormatOfPath(path)) {
    for (const std::string& e : row->extensions) {
      if (EqualsIgnoreAsciiCase(FileExtension(path), e)) return e.size();
    }
  }
  return 4;
}

const FormatRow* FormatOf(AudioFormat format) {
  for (const FormatRow& f : Formats()) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

const FormatRow* FormatNamed(std::string_view name) {
  for (const FormatRow& f : Formats()) {
    if (EqualsIgnoreAsciiCase(name, f.name)) return &f;
  }
  return nullptr;
}

// A row without families yields one entry under its name, such as "FLAC" with ".flac"; the FFmpeg
// row yields its 13 families instead. Those repeat the row's extensions by hand, so a new
// extension has to go into both lists to be recognised and also offered in the filter.
std::vector<ExtensionFamily> ExtensionFamilies() {
  std::vector<ExtensionFamily> families;
  for (const FormatRow& f : Formats()) {
    if (f.families.empty()) {
      families.push_back({f.name, f.extensions});
    } else {
      families.insert(families.end(), f.families.begin(), f.families.end());
    }
  }
  return families;
}

std::vector<const FormatRow*> TargetFormats() {
  std::vector<const FormatRow*> targets;
  for (const FormatRow& f : Formats()) {
    if (f.makeWriter) targets.push_back(&f);
  }
  return targets;
}

std::vector<const FormatRow*> ReadOnlyFormats() {
  std::vector<const FormatRow*> readOnly;
  for (const FormatRow& f : Formats()) {
    if (!f.makeWriter) readOnly.push_back(&f);
  }
  return readOnly;
}

std::string TitleList(const std::vector<const FormatRow*>& rows) {
  std::string list;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With three titles, i = 1 adds ", " and i = 2 adds " and ", giving "A, B and C". Two titles
    // get only " and "; one stands alone, and no rows give an empty string.
    if (i > 0) list += i + 1 == rows.size() ? " and " : ", ";
    list += rows[i]->title;
  }
  return list;
}

bool PairOffered(const FormatRow& source, const FormatRow& target, bool allPairs) {
  // A read-only target is refused first, so even allPairs cannot offer it.
  if (!target.makeWriter) return false;
  // MP3 to WAV needs allPairs, since WAV is not open and MP3 is a by-option source. MP3 to FLAC
  // passes on the open target, and FLAC to MP3 because FLAC is not by option.
  return target.openTarget || !source.pairsByOption || allPairs;
}

// The code is copied in the initialiser list, before the body moves the row away.
ScopedFormat::ScopedFormat(FormatRow row) : m_format(row.format) {
  Registry().push_back(std::move(row));
}

ScopedFormat::~ScopedFormat() {
  std::vector<FormatRow>& rows = Registry();
  // Rows are matched by code alone, so the added format needs a code no other row has; otherwise
  // that row would be erased along with it.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [this](const FormatRow& f) { return f.format == m_format; }),
             rows.end());
}

}  // namespace tarnwick
