// The one interface every source format's reader implements: open a path,
// tell the stream's facts, read blocks of planar samples in the reader's own
// sample format, read the tag once. The engine knows sources only through it.
//
// Calling order: Open, Facts, optionally ReadTag, Read until kEnd or kError,
// Close (the destructor closes too).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/channel_layout.h"
#include "formats/read_status.h"
#include "formats/sample_format.h"
#include "platform/status.h"
#include "tags/tag_fields.h"
#include "tags/tag_set.h"
#include "tags/tag_texts.h"

namespace tarnwick {

// What a source says of itself, the same for every format.
struct StreamFacts {
  int rate = 0;                  // Hz of the first block (a chained file's first link)
  ChannelLayout layout;          // positions of the channels delivered
  SampleFormat sample;           // of the delivered buffers
  int bufferChannels = 0;        // buffers Read fills: the layout's, or more for a
                                 // chained file whose later links are wider
  // The source's duration in samples per channel at `rate`; 0 when unknown.
  std::uint64_t length = 0;
  // Samples per channel the blocks bring in all, each at its own block's
  // rate, for progress; 0 when unknown.
  std::uint64_t blockSamples = 0;
  std::uint32_t encoderDelay = 0, padding = 0;  // where the stream tells them
  // The source truly holds no audio: nothing past its headers but the end of
  // its stream (a WAV data chunk of 0 bytes, Ogg pages that carry no
  // samples). Only such a source converts to an empty target; one that
  // holds audio bytes of which nothing decodes fails.
  bool holdsNoAudio = false;
  // The samples come from a lossy codec: their carrier's depth (floats of an
  // Opus or AAC decoder) says nothing of the audio's precision.
  bool lossy = false;
};

// A source's tag, read once. `whole` is every field and the picture of its
// richest tag form (null when it has none); `seven` the seven texts of a
// format whose tag is a comment list, present even when empty; `id3v1` the
// record at the end of an MPEG file, carried unchanged to an MP3 target.
struct SourceTag {
  std::optional<TagSet> whole;
  std::optional<TagTexts> seven;
  std::optional<Id3v1Record> id3v1;
};

class AudioReader {
 public:
  // Most samples per channel one Read delivers; each buffer holds this many.
  static constexpr std::uint32_t kMaxBlock = 1152;

  virtual ~AudioReader() = default;

  // Closes anything open, then opens `path`. On failure the reason, and the
  // reader is closed.
  virtual Status OpenSource(const std::string& path) = 0;
  // Valid after a successful open.
  virtual const StreamFacts& Facts() const = 0;
  // The next block into Facts().bufferChannels buffers of Facts().sample,
  // each with room for kMaxBlock samples; `count` samples per channel.
  virtual ReadStatus Read(void* const* channels, std::uint32_t& count) = 0;
  // Why the last Read answered kError, where the reader can tell; empty
  // otherwise (the pipeline then gives a reason of its own).
  virtual std::string ReadError() const { return {}; }
  // The rate and layout of the last block: a chained file's links may differ
  // from the first; Facts() before the first block.
  virtual int BlockRate() const { return Facts().rate; }
  virtual const ChannelLayout& BlockLayout() const { return Facts().layout; }
  // The source's tag; read from the file at most once per open.
  virtual SourceTag ReadTag() = 0;
  virtual void Close() = 0;
};

}  // namespace tarnwick
