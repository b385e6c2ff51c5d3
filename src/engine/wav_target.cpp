#include "engine/wav_target.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/pipeline_common.h"
#include "engine/target_tagger.h"
#include "formats/channel_layout.h"
#include "formats/tag_writer.h"
#include "formats/wav_writer.h"
#include "formats/wave_format.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

// The leanest bit rate audio is stored at (MPEG audio's least): a source's
// bytes hold no more than they play at it.
constexpr std::uint64_t kLeanestBitsPerSecond = 8000;

// Samples per channel, at the source's rate, that its bytes can hold: a
// header's length beyond that is a claim, not audio (a frame count of
// 2^32 - 1, a last granule far past the data). The early check counts no
// more; the writes meet any limit beyond it as the target grows, and fail
// the row the same way. No bound when the size cannot be read.
std::uint64_t MostSamplesHeld(const SourceView& source) {
  const std::optional<std::uint64_t> bytes = GetFileSize(source.Path());
  const std::uint64_t rate = static_cast<std::uint64_t>(source.Facts().rate);
  constexpr std::uint64_t kNoBound = ~std::uint64_t{0};
  if (!bytes || rate == 0 || *bytes > kNoBound / 8 / rate) return kNoBound;
  return *bytes * 8 * rate / kLeanestBitsPerSecond + 1;
}

class WavTarget : public TargetWriter {
 public:
  // A surround source keeps every channel in automatic mode where it is not
  // mixed down, no later part of it is wider than its start, and the file
  // has no more channels than the reader takes back.
  bool TakesEveryChannel(const ConvOptions& options, const StreamFacts& facts) const override {
    const int channels = facts.layout.Channels();
    return options.AutoDestWAVEncodingParam != 0 && options.MixSurroundDown == 0 &&
           channels > 2 && channels <= kMaxWaveChannels && facts.bufferChannels <= channels;
  }

  Status Start(const std::string& path, const ConvOptions& options, SourceView& source) override {
    const StreamFacts& facts = source.Facts();
    CWavWriter::Format format{source.BlockChannels(), 16, facts.rate, std::nullopt};
    if (options.AutoDestWAVEncodingParam == 0) {
      format = {options.WAVChannelNum, options.WAVBitsPerSample, options.WAVSampleRate,
                std::nullopt};
    } else if (TakesEveryChannel(options, facts)) {
      // In WAVE order, with the positions stated.
      format.channels = facts.layout.Channels();
      format.channelMask = WaveOrder(facts.layout, m_order);
    }
    const int outChannels = format.channels, outBits = format.bitsPerSample,
              outRate = format.sampleRate;
    if (outRate < 1) {
      return Status::Fail(Status::Code::Refused,
                          "the WAV writer refuses " + std::to_string(outRate) + " Hz");
    }
    // Widths above 16 bits are written from floats.
    m_input = {outRate, outChannels, outBits > 16 ? 32 : outBits};
    m_integers = outBits == 24;
    // With the source's length known, a limit the target would hit (the file
    // system's largest file, the process's file-size limit, the free space)
    // fails the row now rather than after the work.
    std::uint64_t expected = 0;
    if (facts.length > 0 && facts.rate > 0) {
      const std::uint64_t length = std::min(facts.length, MostSamplesHeld(source));
      const std::uint64_t frames = length * static_cast<std::uint64_t>(outRate) /
                                   static_cast<std::uint64_t>(facts.rate);
      expected = frames * static_cast<std::uint64_t>(outChannels) *
                 static_cast<std::uint64_t>(outBits / 8);
      std::string limit;
      if (!CanHold(path, m_writer.FileBytesFor(format, expected), limit))
        return Status::Fail(Status::Code::WriteFailed, limit);
    }
    if (!m_writer.Open(path, format, expected)) {
      m_writer.Close();
      return Status::Fail(Status::Code::CannotOpen, kTargetNotCreated);
    }
    if (const std::optional<TagSet> info = WavTargetInfo(options, source))
      m_writer.SetInfoChunk(RenderWavInfoChunk(*info));
    return Status::Ok();
  }

  BlockFormat Input() const override { return m_input; }

  Amplification Amp(const ConvOptions& options) const override {
    return AmplificationFor(options.AmplifyWAV, options.AmplifyWAVCoeff);
  }

  bool Write(const void* first, const void* second, std::uint32_t n) override {
    if (n == 0) return true;
    switch (m_input.bits) {
      case 32:
        return m_writer.WriteBlockF32(static_cast<const float*>(first),
                                      static_cast<const float*>(second), n);
      case 16:
        return m_writer.WriteBlock16(static_cast<const std::int16_t*>(first),
                                     static_cast<const std::int16_t*>(second), n);
      default:
        return m_writer.WriteBlock8(static_cast<const std::uint8_t*>(first),
                                    static_cast<const std::uint8_t*>(second), n);
    }
  }

  // Every channel of a surround source, 16-bit, put in WAVE order.
  bool WriteChannels(const void* const* channels, std::uint32_t n) override {
    if (m_input.channels <= 2) return TargetWriter::WriteChannels(channels, n);
    m_planes.resize(static_cast<std::size_t>(m_input.channels));
    for (std::size_t k = 0; k < m_planes.size(); ++k) {
      m_planes[k] = static_cast<const std::int16_t*>(
          channels[m_order.empty() ? static_cast<int>(k) : m_order[k]]);
    }
    return m_writer.WritePlanes16(m_planes.data(), n);
  }

  // A 24-bit file stores integers of up to 24 bits as they are.
  bool TakesIntegers() const override { return m_integers; }
  bool WriteIntegers(const std::int32_t* const* channels, std::uint32_t n) override {
    return m_writer.WriteBlockS32(channels[0], m_input.channels == 2 ? channels[1] : nullptr, n);
  }

  // Close patches the header sizes and appends the LIST/INFO chunk; a
  // failure of either fails the run.
  bool Finish(bool completed) override {
    if (!completed) m_writer.Abandon();
    return completed && m_writer.Close();
  }

 private:
  CWavWriter m_writer;
  BlockFormat m_input;
  bool m_integers = false;
  std::vector<int> m_order;  // source channel of each target channel; empty: the same
  std::vector<const std::int16_t*> m_planes;
};

}  // namespace

std::unique_ptr<TargetWriter> MakeWavTarget() { return std::make_unique<WavTarget>(); }

}  // namespace tarnwick
