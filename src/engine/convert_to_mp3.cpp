// The pipelines that encode MP3, one for each source format. The encoder
// itself changes rate and channel layout; a conversion stage is used only to
// widen an 8-bit WAV source to the 16 bits the encoder takes, to raise a
// source slower than 8 kHz to the encoder's lowest rate, and to bring a
// later link of a chained Ogg source to the rate the encoder was given.
#include <algorithm>
#include <optional>

#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/pipeline_common.h"
#include "engine/pipeline_source.h"
#include "engine/pipelines.h"
#include "engine/tag_rules.h"
#include "engine/target_tagger.h"
#include "formats/mp3_writer.h"
#include "formats/tag_writer.h"

namespace tarnwick {
namespace {

// Encodes what `read` delivers into `target`.
template <typename Read>
bool EncodeToMp3(const std::string& source, const std::string& target, const ConvOptions& options,
                 RowControl& control, const SourceFacts& facts, Read&& read) {
  CMp3Writer writer;
  if (!writer.Open(target)) {
    control.Fail(kTargetNotCreated);
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }

  if (const auto tag = Mp3TargetId3v1(options, source, facts.format, facts.oggTags,
                                      facts.oggComments, facts.mp3Record)) {
    writer.SetId3v1Tag(*tag);
  }
  if (const std::optional<TagSet> id3v2 =
          Mp3TargetId3v2(options, source, facts.format, facts.oggComments, facts.mp3Record)) {
    writer.SetLeadingTag(RenderMp3Id3v2Tag(*id3v2));
  }

  const int c = facts.channels;
  // The encoder takes nothing slower than its lowest output rate: a slower
  // source reaches it through the conversion stage.
  const int inRate = std::max(facts.rate, CMp3Writer::kMinRate);
  writer.SetWriteInfoFrame(options.WriteMp3InfoFrame != 0);
  writer.SetInSampleRate(inRate);
  writer.SetChannels(c);
  // MPEG audio goes no higher than 48 kHz: the encoder resamples a faster
  // source itself.
  constexpr int kMaxMpegRate = 48000;
  int outRate = std::min(inRate, kMaxMpegRate);
  int kbps = c * AutoKbpsPerChannel(outRate);
  if (options.AutoDestMP3EncodingParam != 0) {
    writer.SetOutSampleRate(outRate);
    writer.SetBitRate(kbps);
  } else {
    outRate = options.MP3SampleRate;
    kbps = options.MP3BitRate;
    writer.SetBitRate(kbps);
    writer.SetOutSampleRate(outRate);
    writer.SetChannelMode(options.MP3ChannelMode);
  }
  ConversionStage stage;
  const bool started = writer.Start();
  if (!started || !stage.Prepare(c, facts.rate, facts.bits, c, inRate, 16)) {
    control.Fail(started                ? std::string(kStageRefused)
                 : writer.WriteFailed() ? std::string(kTargetNotWritten)
                                        : EncoderRefusal("MP3", outRate, kbps));
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }

  const Amplification amp = AmplificationFor(options.AmplifyMP3, options.AmplifyMP3Coeff);
  ChannelLayoutStep step(facts.layout, kPipelineBlock, facts.bits, SurroundRuleOf(options),
                         facts.readChannels);
  std::int16_t* const left = step.First();
  std::int16_t* const right = step.Second();
  const auto encodeStage = [&](std::uint32_t m) {
    return m == 0 || writer.EncodeBlock(static_cast<const std::int16_t*>(stage.First()),
                                        static_cast<const std::int16_t*>(stage.Second()), m);
  };
  int rate = facts.rate;
  const bool completed = RunBlockLoop(
      control, facts.total,
      [&](std::uint32_t& n) { return read(step, n, rate); },
      [&](std::uint32_t n) {
        if (!stage.FollowRate(rate, encodeStage)) return false;
        AmplifyBlock(amp, facts.bits, left, right, n, c);
        if (!stage.Active()) return writer.EncodeBlock(left, right, n);
        return encodeStage(stage.Process(left, right, n));
      },
      [&] { return stage.Drain(encodeStage); });

  // Close flushes the encoder, fills in the Info frame and appends the
  // ID3v1 record; a failure of any write fails the run.
  const bool closed = writer.Close();
  if (!closed) control.Fail(kTargetNotWritten);
  return FinishRun(completed, closed, source, target);
}

bool ConvertToMp3(AudioFormat format, const std::string& source, const std::string& target,
                  const ConvOptions& options, RowControl& control) {
  return ReadSource(format, source, control, [&](const SourceFacts& facts, auto&& read) {
    return EncodeToMp3(source, target, options, control, facts, read);
  });
}

}  // namespace

bool ConvertOggToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToMp3(FMT_OGG, source, target, options, control);
}

bool ConvertWavToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToMp3(FMT_WAV, source, target, options, control);
}

bool ConvertMp3ToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  return ConvertToMp3(FMT_MP3, source, target, options, control);
}

}  // namespace tarnwick
