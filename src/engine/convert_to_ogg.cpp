// The three pipelines that encode Ogg Vorbis, with one shared preparation:
// encoder settings, stage decision, comments, and the end of stream on every
// path after Start.
#include <algorithm>

#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/pipeline_common.h"
#include "engine/pipeline_source.h"
#include "engine/pipelines.h"
#include "engine/target_tagger.h"
#include "formats/ogg_writer.h"

namespace tarnwick {
namespace {

// The automatic encoder settings for a source's rate and block channels.
struct AutoOggSettings {
  int rate;
  long bitRate;
};

// The source's rate (brought into the encoder's range by the conversion
// stage) at the automatic bit rate; where the encoder refuses
// that, the nearest bit rate it takes at that rate (searched upward, then
// downward, a kbps at a time); where it takes none (it has no bit-rate
// settings above 50 kHz), 48 kHz at the automatic bit rate, reached through
// the conversion stage.
AutoOggSettings AutomaticOggSettings(int sourceRate, int channels) {
  const int rate = static_cast<int>(
      std::clamp<long>(sourceRate, COggWriter::kMinRate, COggWriter::kMaxRate));
  constexpr long kMinKbps = 8, kMaxKbpsPerChannel = 256;
  const long wanted = channels * AutoKbpsPerChannel(rate);
  const auto accepts = [&](long kbps) { return COggWriter::Accepts(rate, channels, 1000 * kbps); };
  if (accepts(wanted)) return {rate, 1000 * wanted};
  for (long kbps = wanted + 1; kbps <= kMaxKbpsPerChannel * channels; ++kbps)
    if (accepts(kbps)) return {rate, 1000 * kbps};
  for (long kbps = wanted - 1; kbps >= kMinKbps; --kbps)
    if (accepts(kbps)) return {rate, 1000 * kbps};
  constexpr int kFallbackRate = 48000;
  return {kFallbackRate, 1000L * channels * AutoKbpsPerChannel(kFallbackRate)};
}

// Encodes what `read` delivers into `target`. `read(step, n, rate)` fills the
// step's source channel buffers, tells the block's rate and answers the
// reader's status.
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
  if (options.AutoDestOGGEncodingParam != 0) {
    const AutoOggSettings automatic = AutomaticOggSettings(facts.rate, facts.channels);
    outRate = automatic.rate;
    bitRate = automatic.bitRate;
  } else {
    outRate = options.OGGSampleRate;
    outChannels = options.OGGChannels;
    bitRate = options.OGGBitRate;
  }
  if (!writer.Configure(outRate, outChannels, bitRate)) {
    control.Fail(EncoderRefusal("Vorbis", outRate, bitRate / 1000) + " (" +
                 std::to_string(outChannels) + (outChannels == 1 ? " channel)" : " channels)"));
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }
  if (const auto tag = OggTargetTagOf(options, source, facts.format, facts.oggComments,
                                      facts.mp3Record)) {
    GiveOggTargetTag(writer, *tag);
  }

  // The stage stands aside while the source's format is the target's.
  ConversionStage stage;
  const bool ready = writer.Start() && stage.Prepare(facts.channels, facts.rate, facts.bits,
                                                     outChannels, outRate, 16);
  bool completed = false;
  if (!ready) control.Fail(kTargetNotWritten);
  if (ready) {
    const Amplification amp = AmplificationFor(options.AmplifyOGG, options.AmplifyOGGCoeff);
    ChannelLayoutStep step(facts.layout, kPipelineBlock, facts.bits, SurroundRuleOf(options),
                           facts.readChannels);
    std::int16_t* const left = step.First();
    std::int16_t* const right = step.Second();
    const auto encodeStage = [&](std::uint32_t m) {
      return m == 0 || writer.EncodeBlock(static_cast<const std::int16_t*>(stage.First()),
                                          static_cast<const std::int16_t*>(stage.Second()), m);
    };
    int rate = facts.rate;
    completed = RunBlockLoop(
        control, facts.total,
        [&](std::uint32_t& n) { return read(step, n, rate); },
        [&](std::uint32_t n) {
          if (!stage.FollowRate(rate, encodeStage)) return false;
          AmplifyBlock(amp, facts.bits, left, right, n, facts.channels);
          if (!stage.Active()) return writer.EncodeBlock(left, right, n);
          return encodeStage(stage.Process(left, right, n));
        },
        [&] { return stage.Drain(encodeStage); });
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
