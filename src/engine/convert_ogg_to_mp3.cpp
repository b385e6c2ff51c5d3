// Ogg Vorbis to MP3: the encoder itself changes rate and channel layout, so
// no conversion stage is used.
#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/pipeline_common.h"
#include "engine/pipelines.h"
#include "formats/mp3_writer.h"
#include "formats/ogg_reader.h"
#include "tags/tag_rules.h"

namespace tarnwick {

// Nothing is written to the target unless the source opens. After that, the early failure paths
// close the writer before DiscardTarget, so the target is not dealt with while the writer still
// holds it.
bool ConvertOggToMp3(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  COggReader reader;
  if (!reader.Open(source)) return false;
  CMp3Writer writer;
  if (!writer.Open(target)) {
    writer.Close();
    DiscardTarget(source, target);
    return false;
  }

  TagTexts sourceTags;
  reader.GetTags(sourceTags);
  // The tag is handed over before Start, although Close is what appends it after the last encoded
  // audio.
  if (const auto tag = Mp3TargetTag(options, source, sourceTags)) writer.SetId3v1Tag(*tag);

  const int c = BlockChannels(reader.m_channels);
  writer.SetInSampleRate(reader.m_sampleRate);
  writer.SetChannels(c);
  if (options.AutoDestMP3EncodingParam != 0) {
    writer.SetOutSampleRate(reader.m_sampleRate);
    // The bit rate grows with the channel count: two block channels get twice the per-channel
    // figure that AutoKbpsPerChannel gives for this rate.
    writer.SetBitRate(c * AutoKbpsPerChannel(reader.m_sampleRate));
  } else {
    writer.SetBitRate(options.MP3BitRate);
    writer.SetOutSampleRate(options.MP3SampleRate);
    writer.SetChannelMode(options.MP3ChannelMode);
  }
  if (!writer.Start()) {
    writer.Close();
    reader.Close();
    DiscardTarget(source, target);
    return false;
  }

  const Amplification amp = AmplificationFor(options.AmplifyMP3, options.AmplifyMP3Coeff);
  std::int16_t left[kPipelineBlock], right[kPipelineBlock];
  // Amplification changes the two block buffers in place, so it has to come before EncodeBlock
  // reads them. The last callable has nothing to drain because no conversion stage holds samples
  // back.
  const bool completed = RunBlockLoop(
      control, reader.m_totalSamples,
      [&](std::uint32_t& n, std::uint32_t& atEnd) {
        return reader.ReadBlock(left, right, n, atEnd);
      },
      [&](std::uint32_t n) {
        if (amp.on) Amplify16(left, right, n, c, amp.factor);
        return writer.EncodeBlock(left, right, n);
      },
      [] { return true; });

  // Close flushes the encoder and appends the tag: its failure fails the run.
  const bool closed = writer.Close();
  reader.Close();
  return FinishRun(completed, closed, source, target);
}

}  // namespace tarnwick
