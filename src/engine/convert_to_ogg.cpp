// The three pipelines that encode Ogg Vorbis, with one shared preparation:
// encoder settings, stage decision, comments, and the end of stream on every
// path after Start.
#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/pipeline_common.h"
#include "engine/pipeline_source.h"
#include "engine/pipelines.h"
#include "engine/tag_rules.h"
#include "formats/ogg_writer.h"

namespace tarnwick {
namespace {

// Encodes what `read` delivers into `target`. `read(step, n)` fills the
// step's source channel buffers and answers the reader's status.
// A WAV source of 8-bit samples always gets a stage, which widens them.
template <typename Read>
bool EncodeToOgg(const std::string& source, const std::string& target, const ConvOptions& options,
                 RowControl& control, const SourceFacts& facts, Read&& read) {
  COggWriter writer;
  if (!writer.Open(target)) {
    control.Fail(kTargetNotCreated);
    DiscardTarget(source, target);
    return false;
  }

  int outRate = facts.rate, outChannels = facts.channels;
  long bitRate;
  bool useStage = facts.bits == 8;
  if (options.AutoDestOGGEncodingParam != 0) {
    bitRate = 1000L * facts.channels * AutoKbpsPerChannel(facts.rate);
  } else {
    outRate = options.OGGSampleRate;
    outChannels = options.OGGChannels;
    bitRate = options.OGGBitRate;
    useStage = useStage || outRate != facts.rate || outChannels != facts.channels;
  }
  if (!writer.Configure(outRate, outChannels, bitRate)) {
    control.Fail(EncoderRefusal("Vorbis", outRate, bitRate / 1000) + " (" +
                 std::to_string(outChannels) + (outChannels == 1 ? " channel)" : " channels)"));
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }
  if (const auto comments = OggTargetComments(options, source, facts.format, facts.oggTags,
                                              facts.mp3Record)) {
    writer.SetComments(*comments);
  }

  ConversionStage stage;
  const bool ready = writer.Start() &&
                     (!useStage || stage.Prepare(facts.channels, facts.rate, facts.bits,
                                                 outChannels, outRate, 16));
  bool completed = false;
  if (!ready) control.Fail(kTargetNotWritten);
  if (ready) {
    const Amplification amp = AmplificationFor(options.AmplifyOGG, options.AmplifyOGGCoeff);
    ChannelLayoutStep step(facts.layout, kPipelineBlock);
    std::int16_t* const left = step.First();
    std::int16_t* const right = step.Second();
    const auto encodeStage = [&](std::uint32_t m) {
      return m == 0 || writer.EncodeBlock(static_cast<const std::int16_t*>(stage.First()),
                                          static_cast<const std::int16_t*>(stage.Second()), m);
    };
    completed = RunBlockLoop(
        control, facts.total,
        [&](std::uint32_t& n) { return read(step, n); },
        [&](std::uint32_t n) {
          AmplifyBlock(amp, facts.bits, left, right, n, facts.channels);
          if (!useStage) return writer.EncodeBlock(left, right, n);
          return encodeStage(stage.Process(left, right, n));
        },
        [&] { return !useStage || stage.Drain(encodeStage); });
  }

  // End of stream on every path after Start; a failed write of the last
  // pages, like a failed close, fails the run.
  const bool ended = writer.EncodeBlock(nullptr, nullptr, 0);
  const bool closed = writer.Close();
  if (!(ended && closed)) control.Fail(kTargetNotWritten);
  return FinishRun(completed, ended && closed, source, target);
}

// The pipeline encoding a source of `format`.
bool ConvertToOgg(AudioFormat format, const std::string& source, const std::string& target,
                  const ConvOptions& options, RowControl& control) {
  return ReadSource(format, source, control, [&](const SourceFacts& facts, auto&& read) {
    return EncodeToOgg(source, target, options, control, facts, read);
  });
}

}  // namespace

bool ConvertOggToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToOgg(FMT_OGG, source, target, options, control);
}

bool ConvertMp3ToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToOgg(FMT_MP3, source, target, options, control);
}

bool ConvertWavToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToOgg(FMT_WAV, source, target, options, control);
}

}  // namespace tarnwick
