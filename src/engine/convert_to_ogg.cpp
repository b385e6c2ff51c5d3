// The three pipelines that encode Ogg Vorbis, with one shared preparation:
// encoder settings, stage decision, comments, and the end of stream on every
// path after Start.
#include <optional>

#include "engine/amplify.h"
#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/pipeline_common.h"
#include "engine/pipelines.h"
#include "formats/mp3_reader.h"
#include "formats/ogg_reader.h"
#include "formats/ogg_writer.h"
#include "formats/wav_reader.h"
#include "engine/target_tagger.h"

namespace tarnwick {
namespace {

static_assert(COggReader::kMaxBlock <= kPipelineBlock && CMp3Reader::kMaxBlock <= kPipelineBlock &&
                  CWavReader::kMaxBlock <= kPipelineBlock,
              "a reader's block fits the pipeline's buffers");

// What the preparation needs to know of an open source.
struct SourceFacts {
  int rate = 0;
  ChannelLayout layout;    // of the channels the reader delivers
  int channels = 1;        // block channel count, 1 or 2
  int bits = 16;           // of the delivered samples: 16, or 8 for 8-bit WAV
  std::uint32_t total = 0; // samples per channel, for progress
  bool wideningStage = false;  // a WAV source of 8-bit samples always gets a stage
  std::optional<OggTargetTag> comments;
};

// The automatic encoder settings for a source's rate and block channels.
struct AutoOggSettings {
  int rate;
  long bitRate;
};

// The source's rate at the automatic bit rate; where the encoder refuses
// that, the nearest bit rate it takes at that rate (searched upward, then
// downward, a kbps at a time); where it takes none (it has no bit-rate
// settings above 50 kHz), 48 kHz at the automatic bit rate, reached through
// the conversion stage.
AutoOggSettings AutomaticOggSettings(int rate, int channels) {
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

// Encodes what `read` delivers into `target`. `read(step, n)` fills the
// step's source channel buffers and answers the reader's status.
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
  bool useStage = facts.wideningStage;
  if (options.AutoDestOGGEncodingParam != 0) {
    const AutoOggSettings automatic = AutomaticOggSettings(facts.rate, facts.channels);
    outRate = automatic.rate;
    bitRate = automatic.bitRate;
    useStage = useStage || outRate != facts.rate;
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
  if (facts.comments) GiveOggTargetTag(writer, *facts.comments);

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
          if (amp.on && facts.bits == 8) {
            Amplify8(reinterpret_cast<std::uint8_t*>(left), reinterpret_cast<std::uint8_t*>(right),
                     n, facts.channels, amp.factor);
          } else if (amp.on) {
            Amplify16(left, right, n, facts.channels, amp.factor);
          }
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

}  // namespace

bool ConvertOggToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  COggReader reader;
  if (!reader.Open(source)) {
    control.Fail(reader.m_error);
    return false;
  }
  SourceFacts facts;
  facts.rate = reader.m_sampleRate;
  facts.layout = reader.m_layout;
  facts.channels = BlockChannels(facts.layout);
  facts.total = reader.m_totalSamples;
  facts.comments = OggTargetTagOf(options, source, FMT_OGG, &reader.m_comments, nullptr);
  return EncodeToOgg(source, target, options, control, facts,
                     [&](ChannelLayoutStep& step, std::uint32_t& n) {
                       return reader.ReadBlock(step.Channels(), n);
                     });
}

bool ConvertMp3ToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  CMp3Reader reader;
  if (!reader.Open(source)) {
    control.Fail(reader.m_error);
    return false;
  }
  SourceFacts facts;
  facts.rate = reader.m_info.samplerate;
  facts.layout = reader.m_layout;
  facts.channels = BlockChannels(facts.layout);
  facts.total = reader.m_info.nsamp == Mp3StreamInfo::kUnknownLength
                    ? 0
                    : static_cast<std::uint32_t>(reader.m_info.nsamp);
  Id3v1Record record;
  const bool hasRecord = reader.ReadId3v1(record);
  facts.comments = OggTargetTagOf(options, source, FMT_MP3, nullptr, hasRecord ? &record : nullptr);
  return EncodeToOgg(source, target, options, control, facts,
                     [&](ChannelLayoutStep& step, std::uint32_t& n) {
                       return reader.ReadBlock(step.Channels(), n);
                     });
}

bool ConvertWavToOgg(const std::string& source, const std::string& target,
                     const ConvOptions& options, RowControl& control) {
  CWavReader reader;
  if (!reader.Open(source)) {
    control.Fail(reader.m_error);
    return false;
  }
  if (!reader.SelectDecoder()) {
    control.Fail("no decoder for this WAVE format");
    return false;
  }
  SourceFacts facts;
  facts.rate = static_cast<int>(reader.m_sampleRate);
  facts.layout = reader.m_layout;
  facts.channels = BlockChannels(facts.layout);
  facts.bits = reader.m_bitsPerSample == 8 ? 8 : 16;
  facts.wideningStage = facts.bits == 8;
  facts.total = reader.m_totalSamples;
  facts.comments = OggTargetTagOf(options, source, FMT_WAV, nullptr, nullptr);
  return EncodeToOgg(source, target, options, control, facts,
                     [&](ChannelLayoutStep& step, std::uint32_t& n) {
                       return reader.ReadBlock(step.Buffers(), n);
                     });
}

}  // namespace tarnwick
