// The pipelines that write WAV, one for each source format, with a
// conversion stage when the target's format differs from the source's
// (always for an 8-bit source in automatic mode, which writes 16 bits).
#include <cstdint>
#include <optional>
#include <string>

#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/pipeline_common.h"
#include "engine/pipeline_source.h"
#include "engine/pipelines.h"
#include "engine/target_tagger.h"
#include "formats/tag_writer.h"
#include "formats/wav_writer.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// Writes a block of `bits`-bit samples (16, or 8 unsigned).
bool WriteSamples(CWavWriter& writer, int bits, const void* first, const void* second,
                  std::uint32_t m) {
  if (m == 0) return true;
  if (bits == 16) {
    return writer.WriteBlock16(static_cast<const std::int16_t*>(first),
                               static_cast<const std::int16_t*>(second), m);
  }
  return writer.WriteBlock8(static_cast<const std::uint8_t*>(first),
                            static_cast<const std::uint8_t*>(second), m);
}

// Writes what `read` delivers into `target`.
template <typename Read>
bool WriteToWav(const std::string& source, const std::string& target, const ConvOptions& options,
                RowControl& control, const SourceFacts& facts, Read&& read) {
  const int c = facts.channels;
  int outChannels = c, outBits = 16, outRate = facts.rate;
  if (options.AutoDestWAVEncodingParam == 0) {
    outChannels = options.WAVChannelNum;
    outBits = options.WAVBitsPerSample;
    outRate = options.WAVSampleRate;
  }
  if (outRate < 1) {
    control.Fail("the WAV writer refuses " + std::to_string(outRate) + " Hz");
    DiscardTarget(source, target);
    return false;
  }
  CWavWriter writer;
  // With the source's length known, a limit the target would hit (the file
  // system's largest file, the process's file-size limit, the free space)
  // fails the row now rather than after the work.
  std::uint64_t expected = 0;
  if (facts.duration > 0 && facts.rate > 0) {
    const std::uint64_t frames = facts.duration * static_cast<std::uint64_t>(outRate) /
                                 static_cast<std::uint64_t>(facts.rate);
    expected = frames * static_cast<std::uint64_t>(outChannels) *
               static_cast<std::uint64_t>(outBits / 8);
    std::string limit;
    if (!CanHold(target, writer.FileBytesFor(expected), limit)) {
      control.Fail(limit);
      DiscardTarget(source, target);
      return false;
    }
  }
  if (!writer.Open(target, outChannels == 2, outBits, outRate, expected)) {
    control.Fail(kTargetNotCreated);
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }

  const Amplification amp = AmplificationFor(options.AmplifyWAV, options.AmplifyWAVCoeff);
  // The stage stands aside while the source's format is the target's.
  ConversionStage stage;
  if (!stage.Prepare(c, facts.rate, facts.bits, outChannels, outRate, outBits)) {
    control.Fail(kStageRefused);
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }

  ChannelLayoutStep step(facts.layout, kPipelineBlock, facts.bits, SurroundRuleOf(options),
                         facts.readChannels);
  std::int16_t* const left = step.First();
  std::int16_t* const right = step.Second();
  const auto writeStage = [&](std::uint32_t m) {
    return WriteSamples(writer, stage.OutBits(), stage.First(), stage.Second(), m);
  };
  int rate = facts.rate;
  const bool completed = RunBlockLoop(
      control, facts.total,
      [&](std::uint32_t& n) { return read(step, n, rate); },
      [&](std::uint32_t n) {
        if (!stage.FollowRate(rate, writeStage)) return false;
        AmplifyBlock(amp, facts.bits, left, right, n, c);
        if (!stage.Active()) return WriteSamples(writer, facts.bits, left, right, n);
        return writeStage(stage.Process(left, right, n));
      },
      [&] { return stage.Drain(writeStage); });

  // Close patches the header sizes; the LIST/INFO chunk then follows the
  // data. A failure of either fails the run.
  const std::optional<TagSet> info =
      WavTargetInfo(options, source, facts.format, facts.oggComments, facts.mp3Record);
  bool closed = writer.Close();
  if (closed && completed && info) closed = AppendWavInfoChunk(target, *info);
  if (!closed) control.Fail(kTargetNotWritten);
  return FinishRun(completed, closed, source, target);
}

bool ConvertToWav(AudioFormat format, const std::string& source, const std::string& target,
                  const ConvOptions& options, RowControl& control) {
  return ReadSource(format, source, control, [&](const SourceFacts& facts, auto&& read) {
    return WriteToWav(source, target, options, control, facts, read);
  });
}

}  // namespace

bool ConvertOggToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToWav(FMT_OGG, source, target, options, control);
}

bool ConvertWavToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToWav(FMT_WAV, source, target, options, control);
}

bool ConvertMp3ToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToWav(FMT_MP3, source, target, options, control);
}

}  // namespace tarnwick
