#include "engine/flac_target.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/pipeline_common.h"
#include "engine/target_tagger.h"
#include "formats/channel_layout.h"
#include "formats/flac_writer.h"
#include "formats/sample_convert.h"

namespace tarnwick {
namespace {

constexpr int kMaxFlacChannels = 8;

// A 16-bit sample at `bits` (up to 16), rounded to the nearest step.
std::int32_t FromS16(std::int16_t v, int shift) {
  if (shift == 0) return v;
  const std::int32_t top = (std::int32_t{1} << (15 - shift)) - 1;
  return std::min((v + (std::int32_t{1} << (shift - 1))) >> shift, top);
}

// A float sample at `bits` (17 to 24): as a 24-bit WAV target stores it,
// then rounded to the nearest step of the depth.
std::int32_t FromF32(float v, int shift) {
  const std::int32_t s = F32ToS24(v);
  if (shift == 0) return s;
  const std::int32_t top = (std::int32_t{1} << (23 - shift)) - 1;
  return std::min((s + (std::int32_t{1} << (shift - 1))) >> shift, top);
}

class FlacTarget : public TargetWriter {
 public:
  // A surround source keeps every channel in automatic mode where FLAC holds
  // them all and no later part of the source is wider than its start.
  bool TakesEveryChannel(const ConvOptions& options, const StreamFacts& facts) const override {
    const int channels = facts.layout.Channels();
    return options.AutoDestFLACEncodingParam != 0 && channels > 2 &&
           channels <= kMaxFlacChannels && facts.bufferChannels <= channels;
  }

  Status Start(const std::string& path, const ConvOptions& options, SourceView& source) override {
    const StreamFacts& facts = source.Facts();
    FlacSettings settings;
    settings.level = options.FLACCompressionLevel;
    settings.verify = options.FLACVerify != 0;
    settings.bitsPerSample = options.FLACBitsPerSample != 0 ? options.FLACBitsPerSample
                                     : AutomaticFlacDepth(facts.sample, facts.lossy);
    if (options.AutoDestFLACEncodingParam != 0) {
      settings.rate = facts.rate;
      settings.channels = source.BlockChannels();
      if (TakesEveryChannel(options, facts)) {
        settings.channels = facts.layout.Channels();
        settings.channelMask = OrderChannels(facts.layout);
      }
    } else {
      settings.rate = options.FLACSampleRate;
      settings.channels = options.FLACChannels;
    }
    if (facts.length > 0 && facts.rate > 0) {
      settings.expectedSamples = facts.length * static_cast<std::uint64_t>(settings.rate) /
                                 static_cast<std::uint64_t>(facts.rate);
    }
    m_input = {settings.rate, settings.channels, settings.bitsPerSample > 16 ? 32 : 16};
    m_shift = (m_input.bits == 16 ? 16 : 24) - settings.bitsPerSample;
    m_integers = m_input.bits == 32 && facts.sample.validBits <= settings.bitsPerSample;
    m_samples.assign(static_cast<std::size_t>(settings.channels), {});
    m_pointers.assign(static_cast<std::size_t>(settings.channels), nullptr);

    if (!m_writer.Open(path)) return Status::Fail(Status::Code::CannotOpen, kTargetNotCreated);
    if (!m_writer.Configure(settings)) return Status::Fail(Status::Code::Refused, m_writer.Error());
    if (const auto tag = FlacTargetTagOf(options, source)) {
      m_writer.SetComments(tag->comments.seven);
      for (const VorbisComment& c : tag->comments.further) m_writer.AddComment(c.first, c.second);
      if (tag->picture) m_writer.SetPicture(*tag->picture);
    }
    if (!m_writer.Start()) return Status::Fail(Status::Code::WriteFailed, m_writer.Error());
    return Status::Ok();
  }

  BlockFormat Input() const override { return m_input; }

  Amplification Amp(const ConvOptions& options) const override {
    return AmplificationFor(options.AmplifyFLAC, options.AmplifyFLACCoeff);
  }

  bool Write(const void* first, const void* second, std::uint32_t n) override {
    const void* const channels[2] = {first, second};
    for (int k = 0; k < m_input.channels && k < 2; ++k) Convert(k, channels[k], n);
    return m_writer.WriteBlock(m_pointers.data(), n);
  }

  bool WriteChannels(const void* const* channels, std::uint32_t n) override {
    if (m_input.channels <= 2) return TargetWriter::WriteChannels(channels, n);
    for (int k = 0; k < m_input.channels; ++k)
      Convert(k, channels[m_order.empty() ? k : m_order[static_cast<std::size_t>(k)]], n);
    return m_writer.WriteBlock(m_pointers.data(), n);
  }

  // A file of 17 to 24 bits takes a source's integers of no more bits as
  // they are.
  bool TakesIntegers() const override { return m_integers; }
  bool WriteIntegers(const std::int32_t* const* channels, std::uint32_t n) override {
    const int shift = 8 + m_shift;
    for (int k = 0; k < m_input.channels; ++k) {
      const std::int32_t* in = channels[m_order.empty() ? k : m_order[static_cast<std::size_t>(k)]];
      std::vector<std::int32_t>& out = m_samples[static_cast<std::size_t>(k)];
      if (out.size() < n) out.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) out[i] = in[i] >> shift;
      m_pointers[static_cast<std::size_t>(k)] = out.data();
    }
    return m_writer.WriteBlock(m_pointers.data(), n);
  }

  bool Finish(bool completed) override {
    if (!completed) m_writer.Abandon();
    return completed && m_writer.Close();
  }

 private:
  // The order that puts a surround layout's channels in WAVE order (by
  // their mask bits), and the mask to state: 0 where that order is FLAC's
  // default for the count (which every decoder reads alike), or where a
  // position is unknown or repeated (the channels then keep the source's
  // order).
  std::uint32_t OrderChannels(const ChannelLayout& layout) {
    const std::uint32_t mask = WaveOrder(layout, m_order);
    if (mask == 0) return 0;
    // Five and six channels always state theirs: decoders before flac 1.4
    // read the default's surrounds as back ones.
    const int count = layout.Channels();
    return mask == WaveChannelMask(FlacLayout(count)) && count != 5 && count != 6 ? 0 : mask;
  }

  // Channel k of a block at the file's depth.
  void Convert(int k, const void* in, std::uint32_t n) {
    std::vector<std::int32_t>& out = m_samples[static_cast<std::size_t>(k)];
    if (out.size() < n) out.resize(n);
    if (m_input.bits == 16) {
      const auto* s = static_cast<const std::int16_t*>(in);
      for (std::uint32_t i = 0; i < n; ++i) out[i] = FromS16(s[i], m_shift);
    } else {
      const auto* f = static_cast<const float*>(in);
      for (std::uint32_t i = 0; i < n; ++i) out[i] = FromF32(f[i], m_shift);
    }
    m_pointers[static_cast<std::size_t>(k)] = out.data();
  }

  CFlacWriter m_writer;
  BlockFormat m_input;
  int m_shift = 0;                 // bits the working samples have beyond the file's
  bool m_integers = false;
  std::vector<int> m_order;        // source channel of each target channel; empty: the same
  std::vector<std::vector<std::int32_t>> m_samples;
  std::vector<const std::int32_t*> m_pointers;
};

}  // namespace

int AutomaticFlacDepth(const SampleFormat& source, bool lossy) {
  if (lossy) return 16;
  switch (source.type) {
    case SampleType::kF32:
    case SampleType::kF64: return 24;
    case SampleType::kU8: return 8;
    case SampleType::kS16:
    case SampleType::kS32: break;
  }
  const int carrier = source.type == SampleType::kS16 ? 16 : 32;
  const int bits = source.validBits >= 4 && source.validBits <= carrier ? source.validBits : carrier;
  return std::min(bits, 24);
}

std::unique_ptr<TargetWriter> MakeFlacTarget() { return std::make_unique<FlacTarget>(); }

}  // namespace tarnwick
