// Ogg Vorbis to WAV, with a conversion stage when the manual format differs
// from the source.
#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/pipeline_common.h"
#include "engine/pipelines.h"
#include "formats/ogg_reader.h"
#include "formats/wav_writer.h"

namespace tarnwick {
namespace {

bool WriteStageOutput(CWavWriter& writer, const ConversionStage& stage, std::uint32_t m) {
  if (m == 0) return true;
  if (stage.OutBits() == 16) {
    return writer.WriteBlock16(static_cast<const std::int16_t*>(stage.First()),
                               static_cast<const std::int16_t*>(stage.Second()), m);
  }
  return writer.WriteBlock8(static_cast<const std::uint8_t*>(stage.First()),
                            static_cast<const std::uint8_t*>(stage.Second()), m);
}

}  // namespace

bool ConvertOggToWav(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  COggReader reader;
  if (!reader.Open(source)) {
    control.Fail(reader.m_error);
    return false;
  }
  const int c = BlockChannels(reader.m_layout);
  const int rate = reader.m_sampleRate;

  CWavWriter writer;
  bool useStage = false;
  bool opened;
  if (options.AutoDestWAVEncodingParam != 0) {
    opened = writer.Open(target, c == 2, 16, rate);
  } else {
    opened = writer.Open(target, options.WAVChannelNum == 2, options.WAVBitsPerSample,
                         options.WAVSampleRate);
    useStage = !(options.WAVSampleRate == rate && options.WAVBitsPerSample == 16 &&
                 options.WAVChannelNum == c);
  }
  if (!opened) {
    control.Fail(kTargetNotCreated);
    writer.Close();
    reader.Close();
    DiscardTarget(source, target);
    return false;
  }

  const Amplification amp = AmplificationFor(options.AmplifyWAV, options.AmplifyWAVCoeff);
  ConversionStage stage;
  if (useStage && !stage.Prepare(c, rate, 16, options.WAVChannelNum, options.WAVSampleRate,
                                 options.WAVBitsPerSample)) {
    control.Fail("the resampler refuses these rates");
    writer.Close();
    reader.Close();
    DiscardTarget(source, target);
    return false;
  }

  ChannelLayoutStep step(reader.m_layout, kPipelineBlock);
  std::int16_t* const left = step.First();
  std::int16_t* const right = step.Second();
  const bool completed = RunBlockLoop(
      control, reader.m_totalSamples,
      [&](std::uint32_t& n) { return reader.ReadBlock(step.Channels(), n); },
      [&](std::uint32_t n) {
        if (amp.on) Amplify16(left, right, n, c, amp.factor);
        if (!useStage) return writer.WriteBlock16(left, right, n);
        return WriteStageOutput(writer, stage, stage.Process(left, right, n));
      },
      [&] {
        return !useStage ||
               stage.Drain([&](std::uint32_t m) { return WriteStageOutput(writer, stage, m); });
      });

  // Close patches the header sizes: its failure fails the run.
  const bool closed = writer.Close();
  reader.Close();
  if (!closed) control.Fail(kTargetNotWritten);
  return FinishRun(completed, closed, source, target);
}

}  // namespace tarnwick
