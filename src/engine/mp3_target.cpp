#include "engine/mp3_target.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/pipeline_common.h"
#include "engine/target_tagger.h"
#include "formats/mp3_writer.h"
#include "formats/tag_writer.h"
#include "options/allowed_values.h"

namespace tarnwick {
namespace {

// The least bit rate of a stream of no samples: a frame of it holds the
// Info frame's fields at every MPEG rate.
constexpr int kEmptyStreamKbps = 128;

// MPEG audio goes no higher than 48 kHz: the encoder resamples a faster
// source itself.
constexpr int kMaxMpegRate = 48000;

// The rate the encoder is fed in automatic mode: the MPEG rate at or above
// the source's (8000 for a slower one), reached through the conversion
// stage, since the encoder writes only MPEG rates and refuses to keep any
// other (11000 Hz, 22100 Hz); a source above 48 kHz stays as it is.
int AutoInputRate(int sourceRate) {
  if (sourceRate > kMaxMpegRate) return sourceRate;
  for (const int rate : kMp3SampleRates)
    if (rate >= sourceRate) return rate;
  return kMaxMpegRate;
}

class Mp3Target : public TargetWriter {
 public:
  Status Start(const std::string& path, const ConvOptions& options, SourceView& source) override {
    if (!m_writer.Open(path)) {
      m_writer.Close();
      return Status::Fail(Status::Code::CannotOpen, kTargetNotCreated);
    }
    if (const auto tag = Mp3TargetId3v1(options, source)) m_writer.SetId3v1Tag(*tag);
    if (const std::optional<TagSet> id3v2 = Mp3TargetId3v2(options, source))
      m_writer.SetLeadingTag(RenderMp3Id3v2Tag(*id3v2));

    const int c = source.BlockChannels();
    const bool automatic = options.AutoDestMP3EncodingParam != 0;
    // The encoder takes nothing slower than its lowest output rate: a slower
    // source reaches it through the conversion stage.
    const int inRate = automatic ? AutoInputRate(source.Facts().rate)
                                 : std::max(source.Facts().rate, CMp3Writer::kMinRate);
    m_input = {inRate, c, 16};
    // Only the Info frame tells decoders that a stream holds no samples: a
    // source without audio gets one whatever the option says, at a bit
    // rate whose frames have room for it.
    const bool noAudio = source.Facts().holdsNoAudio;
    m_writer.SetWriteInfoFrame(noAudio || options.WriteMp3InfoFrame != 0);
    m_writer.SetInSampleRate(inRate);
    m_writer.SetChannels(c);
    int outRate = std::min(inRate, kMaxMpegRate);
    int kbps = c * AutoKbpsPerChannel(outRate);
    if (automatic) {
      if (noAudio) kbps = std::max(kbps, kEmptyStreamKbps);
      m_writer.SetOutSampleRate(outRate);
      m_writer.SetBitRate(kbps);
    } else {
      outRate = options.MP3SampleRate;
      kbps = options.MP3BitRate;
      if (noAudio) kbps = std::max(kbps, kEmptyStreamKbps);
      m_writer.SetBitRate(kbps);
      m_writer.SetOutSampleRate(outRate);
      m_writer.SetChannelMode(options.MP3ChannelMode);
      m_mono = options.MP3ChannelMode == 3;
    }
    if (!m_writer.Start()) {
      if (m_writer.WriteFailed()) return Status::Fail(Status::Code::WriteFailed, kTargetNotWritten);
      return Status::Fail(Status::Code::Refused, EncoderRefusal("MP3", outRate, kbps));
    }
    return Status::Ok();
  }

  BlockFormat Input() const override { return m_input; }
  // The encoder mixes two channels to the mono it was asked for.
  int StoredChannels() const override { return m_mono ? 1 : m_input.channels; }

  Amplification Amp(const ConvOptions& options) const override {
    return AmplificationFor(options.AmplifyMP3, options.AmplifyMP3Coeff);
  }

  bool Write(const void* first, const void* second, std::uint32_t n) override {
    return n == 0 || m_writer.EncodeBlock(static_cast<const std::int16_t*>(first),
                                          static_cast<const std::int16_t*>(second), n);
  }

  // Flushes the encoder, fills in the Info frame and appends the ID3v1
  // record; a failure of any write fails the run.
  bool Finish(bool completed) override {
    if (!completed) m_writer.Abandon();
    return completed && m_writer.Close();
  }

 private:
  CMp3Writer m_writer;
  BlockFormat m_input;
  bool m_mono = false;
};

}  // namespace

std::unique_ptr<TargetWriter> MakeMp3Target() { return std::make_unique<Mp3Target>(); }

}  // namespace tarnwick
