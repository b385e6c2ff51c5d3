#include "engine/ogg_target.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/pipeline_common.h"
#include "engine/target_tagger.h"
#include "formats/ogg_writer.h"

namespace tarnwick {
namespace {

// The automatic encoder settings for a source's rate and block channels:
// a nominal bit rate, or a quality where the encoder takes no bit rate.
struct AutoOggSettings {
  int rate;
  long bitRate;
  std::optional<float> quality;
};

// The source's rate (brought into the encoder's range by the conversion
// stage) at the automatic bit rate; where the encoder refuses that, the
// nearest bit rate it takes at that rate (searched upward, then downward, a
// kbps at a time); where it takes none (it has no bit-rate settings above
// 50 kHz), the quality that bit rate stands for at 48 kHz, at the source's
// rate still.
AutoOggSettings AutomaticOggSettings(int sourceRate, int channels) {
  const int rate = static_cast<int>(
      std::clamp<long>(sourceRate, COggWriter::kMinRate, COggWriter::kMaxRate));
  constexpr long kMinKbps = 8, kMaxKbpsPerChannel = 256;
  const long wanted = channels * AutoKbpsPerChannel(rate);
  const auto accepts = [&](long kbps) { return COggWriter::Accepts(rate, channels, 1000 * kbps); };
  if (accepts(wanted)) return {rate, 1000 * wanted, std::nullopt};
  for (long kbps = wanted + 1; kbps <= kMaxKbpsPerChannel * channels; ++kbps)
    if (accepts(kbps)) return {rate, 1000 * kbps, std::nullopt};
  for (long kbps = wanted - 1; kbps >= kMinKbps; --kbps)
    if (accepts(kbps)) return {rate, 1000 * kbps, std::nullopt};
  return {rate, 1000 * wanted, COggWriter::QualityOfBitRate(channels, 1000 * wanted)};
}

class OggTarget : public TargetWriter {
 public:
  Status Start(const std::string& path, const ConvOptions& options, SourceView& source) override {
    if (!m_writer.Open(path)) return Status::Fail(Status::Code::CannotOpen, kTargetNotCreated);
    m_opened = true;
    const int channels = source.BlockChannels();
    m_input = {source.Facts().rate, channels, 16};
    long bitRate;
    std::optional<float> quality;
    if (options.AutoDestOGGEncodingParam != 0) {
      const AutoOggSettings automatic = AutomaticOggSettings(source.Facts().rate, channels);
      m_input.rate = automatic.rate;
      bitRate = automatic.bitRate;
      quality = automatic.quality;
    } else {
      m_input.rate = options.OGGSampleRate;
      m_input.channels = options.OGGChannels;
      bitRate = options.OGGBitRate;
    }
    const bool configured =
        quality ? m_writer.ConfigureQuality(m_input.rate, m_input.channels, *quality)
                : m_writer.Configure(m_input.rate, m_input.channels, bitRate);
    if (!configured) {
      m_opened = false;  // the writer removed its file
      m_writer.Close();
      return Status::Fail(Status::Code::Refused,
                          EncoderRefusal("Vorbis", m_input.rate, bitRate / 1000) + " (" +
                              std::to_string(m_input.channels) +
                              (m_input.channels == 1 ? " channel)" : " channels)"));
    }
    if (const auto tag = OggTargetTagOf(options, source)) GiveOggTargetTag(m_writer, *tag);
    m_started = m_writer.Start();
    if (!m_started) return Status::Fail(Status::Code::WriteFailed, kTargetNotWritten);
    return Status::Ok();
  }

  BlockFormat Input() const override { return m_input; }

  Amplification Amp(const ConvOptions& options) const override {
    return AmplificationFor(options.AmplifyOGG, options.AmplifyOGGCoeff);
  }

  bool Write(const void* first, const void* second, std::uint32_t n) override {
    // A count of 0 would end the stream: nothing to write here.
    return n == 0 || m_writer.EncodeBlock(static_cast<const std::int16_t*>(first),
                                          static_cast<const std::int16_t*>(second), n);
  }

  // End of stream on every path after the file was configured; a failed
  // write of the last pages, like a failed close, fails the run.
  bool Finish(bool completed) override {
    if (!m_opened) return false;
    m_opened = false;
    if (!completed) {
      m_writer.Abandon();
      return false;
    }
    const bool ended = m_writer.EncodeBlock(nullptr, nullptr, 0);
    const bool closed = m_writer.Close();
    return ended && closed;
  }

 private:
  COggWriter m_writer;
  BlockFormat m_input;
  bool m_opened = false, m_started = false;
};

}  // namespace

std::unique_ptr<TargetWriter> MakeOggTarget() { return std::make_unique<OggTarget>(); }

}  // namespace tarnwick
