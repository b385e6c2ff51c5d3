// Ogg Vorbis to MP3: the encoder itself changes rate and channel layout, so
// no conversion stage is used.
#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/pipeline_common.h"
#include "engine/pipelines.h"
#include "formats/mp3_writer.h"
#include "formats/ogg_reader.h"
#include "engine/tag_rules.h"

namespace tarnwick {

bool ConvertOggToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  COggReader reader;
  if (!reader.Open(source)) {
    control.Fail(reader.m_error);
    return false;
  }
  CMp3Writer writer;
  if (!writer.Open(target)) {
    control.Fail(kTargetNotCreated);
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }

  TagTexts sourceTags;
  reader.GetTags(sourceTags);
  if (const auto tag = Mp3TargetTag(options, source, sourceTags)) writer.SetId3v1Tag(*tag);

  const int c = BlockChannels(reader.m_layout);
  writer.SetWriteInfoFrame(options.WriteMp3InfoFrame != 0);
  writer.SetInSampleRate(reader.m_sampleRate);
  writer.SetChannels(c);
  int outRate = reader.m_sampleRate, kbps = c * AutoKbpsPerChannel(reader.m_sampleRate);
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
  if (!writer.Start()) {
    control.Fail(EncoderRefusal("MP3", outRate, kbps));
    writer.Close();
    reader.Close();
    DiscardTarget(source, target);
    return false;
  }

  const Amplification amp = AmplificationFor(options.AmplifyMP3, options.AmplifyMP3Coeff);
  ChannelLayoutStep step(reader.m_layout, kPipelineBlock);
  std::int16_t* const left = step.First();
  std::int16_t* const right = step.Second();
  const bool completed = RunBlockLoop(
      control, reader.m_totalSamples,
      [&](std::uint32_t& n) { return reader.ReadBlock(step.Channels(), n); },
      [&](std::uint32_t n) {
        if (amp.on) Amplify16(left, right, n, c, amp.factor);
        return writer.EncodeBlock(left, right, n);
      },
      [] { return true; });

  // Close flushes the encoder and appends the tag: its failure fails the run.
  const bool closed = writer.Close();
  reader.Close();
  if (!closed) control.Fail(kTargetNotWritten);
  return FinishRun(completed, closed, source, target);
}

}  // namespace tarnwick
