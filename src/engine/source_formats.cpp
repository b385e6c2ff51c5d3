/*
 * Holds the constant table of Ogg, MP3 and WAV rows and answers lookups in it by path extension or
 * by format code. The lookups scan the rows from the top and return pointers into static storage,
 * so callers may keep them and never free them. A row names its probe and pipelines by pointer;
 * nothing here calls them.
 */
#include "engine/source_formats.h"

#include "engine/file_list.h"
#include "engine/probe_mp3.h"
#include "engine/probe_wav.h"
#include "platform/files.h"
#include "platform/text.h"

namespace tarnwick {
namespace {

constexpr const char* kOggExtensions[] = {".ogg", nullptr};
constexpr const char* kMp3Extensions[] = {".mp3", nullptr};
constexpr const char* kWavExtensions[] = {".wav", nullptr};

// WAV and MP3 between themselves are offered by the ConvertAllPairs option.
const SourceFormat kFormats[] = {
    {FMT_OGG, "OGG", ".ogg", kOggExtensions, ProbeOggFile, &PipelineTable::oggToOgg,
     &PipelineTable::oggToMp3, &PipelineTable::oggToWav, false},
    {FMT_MP3, "MP3", ".mp3", kMp3Extensions, ProbeMp3File, &PipelineTable::mp3ToOgg,
     &PipelineTable::mp3ToMp3, &PipelineTable::mp3ToWav, true},
    {FMT_WAV, "WAV", ".wav", kWavExtensions, ProbeWavFile, &PipelineTable::wavToOgg,
     &PipelineTable::wavToMp3, &PipelineTable::wavToWav, true},
};

}  // namespace

const SourceFormat* SourceFormatsBegin() { return std::begin(kFormats); }
const SourceFormat* SourceFormatsEnd() { return std::end(kFormats); }

const SourceFormat* FormatOfPath(std::string_view path) {
  const std::string_view extension = FileExtension(path);
  for (const SourceFormat& f : kFormats) {
    // The closing null ends this loop, so an extension array without one would be read past its
    // end.
    for (const char* const* e = f.extensions; *e; ++e) {
      if (EqualsIgnoreAsciiCase(extension, *e)) return &f;
    }
  }
  return nullptr;
}

const SourceFormat* FormatOf(AudioFormat format) {
  for (const SourceFormat& f : kFormats) {
    if (f.format == format) return &f;
  }
  return nullptr;
}

const SourceFormat& TargetFormat(AudioFormat target) {
  // FormatOf cannot give null here: the code is narrowed to one of three that each have a row, and
  // removing a row would break the dereference.
  return *FormatOf(target == FMT_OGG || target == FMT_MP3 ? target : FMT_WAV);
}

}  // namespace tarnwick
