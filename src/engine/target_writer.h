// The one interface every target format implements in the engine: it owns
// the format's writer and the rules that belong to that target (automatic
// parameters, the encoder's limits, the tag choice, amplification), so the
// pipeline that feeds it is the same for every pair.
//
// Calling order: Start; on success Write for every block, then Finish with
// whether the source was read to its end. On a failed Start, Finish is
// still called (with false) to release what was made; the pipeline then
// removes the target.
#pragma once

#include <cstdint>
#include <string>

#include "engine/amplify.h"
#include "formats/audio_reader.h"
#include "options/conv_options.h"
#include "platform/status.h"

namespace tarnwick {

// What the writer takes: the block format the pipeline's stages deliver.
// Sample widths: 8 (unsigned), 16, or 32 for floats at full scale 1.0.
struct BlockFormat {
  int rate = 0;
  int channels = 1;
  int bits = 16;
};

// The source as the target sees it: facts, path, and its tag on demand
// (read from the file the first time a rule asks for it).
class SourceView {
 public:
  SourceView(AudioReader& reader, const std::string& path) : m_reader(reader), m_path(path) {}
  const StreamFacts& Facts() const { return m_reader.Facts(); }
  const std::string& Path() const { return m_path; }
  // The block channel count the layout step gives: 1 or 2.
  int BlockChannels() const;
  const SourceTag& Tag();

 private:
  AudioReader& m_reader;
  const std::string& m_path;
  bool m_tagRead = false;
  SourceTag m_tag;
};

class TargetWriter {
 public:
  virtual ~TargetWriter() = default;

  // Creates `path`, sets the encoder up for `source` by `options`, gives it
  // the tag and writes what comes before the audio. On failure the reason.
  virtual Status Start(const std::string& path, const ConvOptions& options,
                       SourceView& source) = 0;
  // Valid after a successful Start.
  virtual BlockFormat Input() const = 0;
  virtual Amplification Amp(const ConvOptions& options) const = 0;
  // The channels the target stores: Input().channels, unless its encoder
  // mixes them down itself. Valid after a successful Start.
  virtual int StoredChannels() const { return Input().channels; }
  // n samples per channel of Input(); the second buffer only for two
  // channels. n may be 0 (nothing to do).
  virtual bool Write(const void* first, const void* second, std::uint32_t n) = 0;
  // A writer whose Input() has more than two channels takes the source's
  // channels as they are, without the layout step's mix and without the
  // conversion stage: Input().channels buffers of n samples, in the source's
  // order. Only such a writer needs to override this.
  virtual bool WriteChannels(const void* const* channels, std::uint32_t n) {
    return Write(channels[0], Input().channels > 1 ? channels[1] : nullptr, n);
  }
  // Whether a target of a source of `facts` would take every one of its
  // channels (Input() of more than two), known before Start: what a
  // loudness pass over the source measures.
  virtual bool TakesEveryChannel(const ConvOptions& options, const StreamFacts& facts) const {
    (void)options;
    (void)facts;
    return false;
  }
  // A writer of floats (Input().bits 32) that stores 32-bit full-scale
  // integers of up to 24 valid bits exactly as it stores their floats may
  // take them as they are, sparing the round trip through floats, where
  // nothing changes the samples on the way (no stage, no mix, no
  // amplification): Input().channels buffers through WriteIntegers.
  virtual bool TakesIntegers() const { return false; }
  virtual bool WriteIntegers(const std::int32_t* const* channels, std::uint32_t n) {
    (void)channels;
    (void)n;
    return false;
  }
  // Ends the stream and closes the file; false when a write failed. With
  // `completed` false (a failed, refused or cancelled row) the encoder is
  // released without ending its stream, since some encoders must not be
  // flushed after a failure, and the result is false.
  virtual bool Finish(bool completed) = 0;
};

}  // namespace tarnwick
