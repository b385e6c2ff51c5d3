#include "engine/opus_target.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pipeline_common.h"
#include "engine/target_tagger.h"
#include "formats/channel_layout.h"
#include "formats/opus_writer.h"

namespace tarnwick {
namespace {

constexpr int kAutoKbpsPerChannel = 64;

// The comments of `tag` as an Ogg Vorbis target writes them: the seven
// texts in key order (empty ones and a track not above 0 left out), then
// every further field and the picture.
void GiveTag(COpusWriter& writer, const OggTargetTag& tag) {
  const std::string* const seven[7] = {&tag.seven.title, &tag.seven.artist, &tag.seven.album,
                                       &tag.seven.date,  &tag.seven.genre,  &tag.seven.comment,
                                       &tag.seven.track};
  for (int i = 0; i < 7; ++i) {
    if (i == 6 && !TrackCommentWanted(*seven[i])) continue;
    writer.AddComment(kCommentKeys[i], *seven[i]);
  }
  for (const VorbisComment& c : tag.further) writer.AddComment(c.first, c.second);
}

class OpusTarget : public TargetWriter {
 public:
  // With surround sources not mixed down, automatic mode keeps every channel
  // of up to eight whose positions Opus's Vorbis order names; the source
  // must keep its layout, and a rate the encoder takes, to the end.
  bool TakesEveryChannel(const ConvOptions& options, const StreamFacts& facts) const override {
    const int channels = facts.layout.Channels();
    return options.AutoDestOpusEncodingParam != 0 && options.MixSurroundDown == 0 &&
           channels > 2 && channels <= COpusWriter::kMaxChannels &&
           facts.bufferChannels <= channels && facts.rate >= COpusWriter::kMinRate &&
           !ChannelOrder(facts.layout, VorbisLayout(channels)).empty();
  }

  Status Start(const std::string& path, const ConvOptions& options, SourceView& source) override {
    if (!m_writer.Open(path)) return Status::Fail(Status::Code::CannotOpen, kTargetNotCreated);
    const StreamFacts& facts = source.Facts();
    // libopusenc's own resampler serves as well as the conversion stage
    // (bench/opus_resampling_bench.cpp), so the source's rate goes in whole;
    // a rate below what the encoder takes reaches it through the stage.
    m_input = {std::max(facts.rate, COpusWriter::kMinRate), source.BlockChannels(), 32};
    if (TakesEveryChannel(options, facts)) {
      m_input.channels = facts.layout.Channels();
      m_order = ChannelOrder(facts.layout, VorbisLayout(m_input.channels));
    }
    int kbps = kAutoKbpsPerChannel * m_input.channels;
    if (options.AutoDestOpusEncodingParam == 0) {
      m_input.channels = options.OpusChannels;
      kbps = options.OpusBitRate;
    }
    if (const auto tag = OpusTargetTagOf(options, source)) GiveTag(m_writer, *tag);
    const auto mode = static_cast<COpusWriter::RateMode>(options.OpusBitRateMode);
    if (Status started = m_writer.Start(m_input.rate, m_input.channels, kbps, mode); !started) {
      return Status::Fail(started.code, started.Reason() + " (" + std::to_string(m_input.rate) +
                                              " Hz, " + std::to_string(kbps) + " kbps, " +
                                              std::to_string(m_input.channels) +
                                              (m_input.channels == 1 ? " channel)" : " channels)"));
    }
    return Status::Ok();
  }

  BlockFormat Input() const override { return m_input; }

  Amplification Amp(const ConvOptions& options) const override {
    return AmplificationFor(options.AmplifyOpus, options.AmplifyOpusCoeff);
  }

  bool Write(const void* first, const void* second, std::uint32_t n) override {
    return m_writer.Write(static_cast<const float*>(first), static_cast<const float*>(second), n);
  }

  bool WriteChannels(const void* const* channels, std::uint32_t n) override {
    if (m_input.channels <= 2) return TargetWriter::WriteChannels(channels, n);
    m_ordered.resize(m_order.size());
    for (std::size_t k = 0; k < m_order.size(); ++k)
      m_ordered[k] = static_cast<const float*>(channels[m_order[k]]);
    return m_writer.WritePlanar(m_ordered.data(), n);
  }

  // Drains the encoder (the last pages carry the end's granule position)
  // and closes the file; a failure of either fails the run.
  bool Finish(bool completed) override {
    if (!completed) m_writer.Abandon();
    return completed && m_writer.Close();
  }

 private:
  COpusWriter m_writer;
  BlockFormat m_input;
  std::vector<int> m_order;  // the source channel of each Vorbis position
  std::vector<const float*> m_ordered;
};

}  // namespace

std::unique_ptr<TargetWriter> MakeOpusTarget() { return std::make_unique<OpusTarget>(); }

}  // namespace tarnwick
