// The one pipeline, for every pair of formats.
#include <cmath>
#include <memory>
#include <vector>

#include "engine/block_loop.h"
#include "engine/channel_layout_step.h"
#include "engine/conversion_stage.h"
#include "engine/format_registry.h"
#include "engine/loudness_meter.h"
#include "engine/pipeline_common.h"
#include "engine/pipelines.h"
#include "engine/source_watch.h"
#include "formats/sample_convert.h"
#include "options/allowed_values.h"

namespace tarnwick {
namespace {

static_assert(AudioReader::kMaxBlock <= kPipelineBlock, "a reader's block fits the pipeline's buffers");

// The width the stages work in: floats for a writer that takes them (24-bit
// and float targets), else 16 bits as every classic target takes them (8 for
// an 8-bit source, widened by the stage where the target wants 16).
int WorkingBits(const BlockFormat& input, SampleType source) {
  if (input.bits == 32) return 32;
  return source == SampleType::kU8 ? 8 : 16;
}

SampleType TypeOfBits(int bits) {
  return bits == 32 ? SampleType::kF32 : bits == 8 ? SampleType::kU8 : SampleType::kS16;
}

// Reads blocks into the layout step's buffers, through buffers of the
// reader's own sample type when that is not the working one.
// Sets NaN and infinite samples of `samples` to 0; returns how many there were.
template <typename Sample>
std::uint64_t ZeroNonFinite(Sample* samples, std::uint32_t n) {
  std::uint64_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (!std::isfinite(samples[i])) {
      samples[i] = 0;
      ++count;
    }
  }
  return count;
}

// Float samples that are NaN or infinite are taken as silence and counted.
class BlockReader {
 public:
  BlockReader(AudioReader& reader, ChannelLayoutStep& step, SampleType work, int channels)
      : m_reader(reader),
        m_step(step),
        m_from(reader.Facts().sample.type),
        m_work(work),
        m_channels(channels) {
    if (m_from == m_work) return;
    const std::size_t bytes = AudioReader::kMaxBlock * BytesPerSample(m_from);
    m_storage.resize(static_cast<std::size_t>(channels) * bytes);
    for (int k = 0; k < channels; ++k) m_buffers.push_back(m_storage.data() + k * bytes);
  }

  // Samples taken as silence so far.
  std::uint64_t NonFinite() const { return m_nonFinite; }

  ReadStatus Read(std::uint32_t& n) {
    if (m_buffers.empty()) {
      const ReadStatus status = m_reader.Read(m_step.Buffers(), n);
      Sanitise(m_step.Buffers(), n);
      return status;
    }
    const ReadStatus status = m_reader.Read(m_buffers.data(), n);
    Sanitise(m_buffers.data(), n);
    for (std::size_t k = 0; k < m_buffers.size(); ++k) {
      void* const out = m_step.Buffers()[k];
      if (m_work == SampleType::kF32)
        WidenToF32(m_from, m_buffers[k], static_cast<float*>(out), n);
      else
        NarrowToS16(m_from, m_buffers[k], static_cast<std::int16_t*>(out), n);
    }
    return status;
  }

 private:
  void Sanitise(void* const* buffers, std::uint32_t n) {
    if (m_from == SampleType::kF32) {
      for (int k = 0; k < m_channels; ++k)
        m_nonFinite += ZeroNonFinite(static_cast<float*>(buffers[k]), n);
    } else if (m_from == SampleType::kF64) {
      for (int k = 0; k < m_channels; ++k)
        m_nonFinite += ZeroNonFinite(static_cast<double*>(buffers[k]), n);
    }
  }

  AudioReader& m_reader;
  ChannelLayoutStep& m_step;
  SampleType m_from, m_work;
  int m_channels;
  std::vector<std::uint8_t> m_storage;
  std::vector<void*> m_buffers;
  std::uint64_t m_nonFinite = 0;
};

// Scales one block by the target's amplification, in the working width.
void AmplifyBlock(const Amplification& amp, int bits, void* left, void* right, std::uint32_t n,
                  int channels) {
  if (!amp.on) return;
  if (bits == 8) {
    Amplify8(static_cast<std::uint8_t*>(left), static_cast<std::uint8_t*>(right), n, channels,
             amp.factor);
  } else if (bits == 32) {
    AmplifyF32(static_cast<float*>(left), static_cast<float*>(right), n, channels, amp.factor);
  } else {
    Amplify16(static_cast<std::int16_t*>(left), static_cast<std::int16_t*>(right), n, channels,
              amp.factor);
  }
}

// Hands one block to `put(first, second, m)`, through the stage while it is
// active; a change of the source's rate drains the stage and sets it up
// anew first.
template <typename Put>
bool ThroughStage(ConversionStage& stage, int rate, const void* left, const void* right,
                  std::uint32_t n, Put&& put) {
  const auto fromStage = [&](std::uint32_t m) {
    return m == 0 || put(stage.First(), stage.Second(), m);
  };
  if (!stage.FollowRate(rate, fromStage)) return false;
  if (!stage.Active()) return put(left, right, n);
  return fromStage(stage.Process(left, right, n));
}

// What the stage still holds once the source has ended, to `put`.
template <typename Put>
bool DrainStage(ConversionStage& stage, Put&& put) {
  return stage.Drain([&](std::uint32_t m) { return put(stage.First(), stage.Second(), m); });
}

// Float samples narrowed to the 16 bits a writer takes, in buffers of their
// own: the gain of a float source is applied before it is narrowed.
class Narrowing {
 public:
  explicit Narrowing(bool on) : m_on(on) {}
  bool On() const { return m_on; }
  // The block's channels as 16-bit samples (as they are when off).
  std::pair<const void*, const void*> Of(const void* first, const void* second, std::uint32_t m) {
    if (!m_on) return {first, second};
    if (m_first.size() < m) m_first.resize(m), m_second.resize(m);
    NarrowToS16(SampleType::kF32, first, m_first.data(), m);
    if (!second) return {m_first.data(), nullptr};
    NarrowToS16(SampleType::kF32, second, m_second.data(), m);
    return {m_first.data(), m_second.data()};
  }

 private:
  bool m_on;
  std::vector<std::int16_t> m_first, m_second;
};

// The row's note for a float source that held NaN or infinite samples.
std::string NonFiniteNote(std::uint64_t count) {
  return "the source held " + std::to_string(count) +
         (count == 1 ? " NaN or infinite sample" : " NaN or infinite samples") +
         ", taken as silence";
}

// The mean of two planar channels of `bits` (16 or 32 floats) as floats at
// full scale 1.0, as an encoder's mono mode stores them.
void MixToMono(const void* first, const void* second, std::uint32_t n, int bits,
               std::vector<float>& out) {
  if (out.size() < n) out.resize(n);
  if (bits == 16) {
    const auto* l = static_cast<const std::int16_t*>(first);
    const auto* r = static_cast<const std::int16_t*>(second);
    for (std::uint32_t i = 0; i < n; ++i)
      out[i] = (static_cast<float>(l[i]) + static_cast<float>(r[i])) / 65536.0f;
    return;
  }
  const auto* l = static_cast<const float*>(first);
  const auto* r = static_cast<const float*>(second);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = (l[i] + r[i]) / 2;
}

// Reads the next block; a failed read gives the row the reader's reason,
// and a source cut short under the reader fails the row: what it read is
// not the whole source.
ReadStatus ReadChecked(BlockReader& blocks, std::uint32_t& n, const AudioReader& reader,
                       const SourceWatch& watch, RowControl& control) {
  ReadStatus status = blocks.Read(n);
  if (status != ReadStatus::kData && watch.Shrank()) {
    control.Fail(kSourceChanged);
    n = 0;
    return ReadStatus::kError;
  }
  if (status == ReadStatus::kError) {
    if (const std::string why = reader.ReadError(); !why.empty()) control.Fail(why);
  }
  return status;
}

// Whether the source's samples reach `writer` as the integers they are: the
// writer takes them, the source delivers whole integers of up to 24 bits
// (exact as floats, so the float path would store the same), and nothing
// on the way changes them. (A loudness meter takes floats.)
bool PassesIntegers(const StreamFacts& facts, const BlockFormat& in, const TargetWriter& writer,
                    const Amplification& amp, bool measured) {
  return in.bits == 32 && writer.TakesIntegers() && !amp.on && !measured &&
         facts.sample.type == SampleType::kS32 && facts.sample.validBits <= 24 &&
         in.rate == facts.rate && in.channels == facts.layout.Channels() &&
         facts.bufferChannels == in.channels;
}

// A writer of more than two channels takes the source's channels as they
// are: no mix and no conversion stage, so the source must keep its rate
// and layout to the end; so does a writer that takes the source's integers.
// True when the source was read to its end.
bool CopyEveryChannel(AudioReader& reader, TargetWriter& writer, const BlockFormat& in,
                      const Amplification& amp, bool integers, LoudnessMeter* meter,
                      const SourceWatch& watch, RowControl& control) {
  const StreamFacts& facts = reader.Facts();
  ChannelLayoutStep step(facts.layout, kPipelineBlock, in.bits, SurroundRule::kFirstTwo,
                         facts.bufferChannels);
  BlockReader blocks(reader, step, integers ? SampleType::kS32 : TypeOfBits(in.bits),
                     std::max(facts.bufferChannels, facts.layout.Channels()));
  void* const* buffers = step.Buffers();
  const bool completed = RunBlockLoop(
      control, facts.blockSamples, facts.holdsNoAudio,
      [&](std::uint32_t& n) {
        const ReadStatus status = ReadChecked(blocks, n, reader, watch, control);
        if (n > 0 && (reader.BlockRate() != facts.rate ||
                      reader.BlockLayout().positions != facts.layout.positions)) {
          control.Fail(kLayoutChanged);
          n = 0;
          return ReadStatus::kError;
        }
        return status;
      },
      [&](std::uint32_t n) {
        if (integers)
          return writer.WriteIntegers(reinterpret_cast<const std::int32_t* const*>(buffers), n);
        for (int k = 0; k < in.channels; ++k) AmplifyBlock(amp, in.bits, buffers[k], nullptr, n, 1);
        if (meter) meter->AddChannels(buffers, n, facts.layout, in.bits, in.rate);
        return writer.WriteChannels(buffers, n);
      },
      [] { return true; });
  if (blocks.NonFinite() > 0) control.SetNote(NonFiniteNote(blocks.NonFinite()));
  return completed;
}

constexpr const char kNotMeasured[] = "the loudness could not be measured";

// The gain of a normalised row: from its album's figures when the driver
// measures albums, else from a first pass over its own source (every
// channel of it where the target keeps them). False when
// that pass failed (the reason is in `control`).
bool NormaliseAmplification(const FormatRow& from, const FormatRow& to, const std::string& source,
                            const ConvOptions& options, const MeasuredShape& shape,
                            RowControl& control, Amplification& amp) {
  std::optional<LoudnessFigures> figures;
  if (const auto& album = control.AlbumMeasureOf()) {
    if (!album(control, shape, figures)) return false;
  } else {
    LoudnessMeter meter;
    if (!MeasureSource(from, source, options, control, meter, &to, shape)) return false;
    figures = meter.Figures();
  }
  amp = {true, static_cast<float>(NormaliseFactor(figures, options.LoudnessTarget))};
  return true;
}

}  // namespace

bool MeasureSource(const FormatRow& from, const std::string& source, const ConvOptions& options,
                   RowControl& control, LoudnessMeter& meter, const FormatRow* to,
                   MeasuredShape shape) {
  if (!from.makeReader) {
    control.Fail("no converter for this pair");
    return false;
  }
  // Taken before the reader measures the source.
  const SourceWatch watch(source);
  const std::unique_ptr<AudioReader> reader = from.makeReader();
  if (const Status opened = reader->OpenSource(source); !opened) {
    control.Fail(opened.Reason());
    return false;
  }
  const StreamFacts& facts = reader->Facts();
  const bool everyChannel =
      to && to->makeWriter && to->makeWriter()->TakesEveryChannel(options, facts);
  constexpr int kBits = 32;  // floats: a 24-bit or float source measured whole
  ChannelLayoutStep step(facts.layout, kPipelineBlock, kBits,
                         everyChannel ? SurroundRule::kFirstTwo : SurroundRuleOf(options),
                         facts.bufferChannels);
  BlockReader blocks(*reader, step, SampleType::kF32,
                     std::max(facts.bufferChannels, facts.layout.Channels()));
  // The mix reaches the meter in the target's channels and at its rate.
  const int c = step.BlockChannels();
  const int outChannels = shape.channels > 0 ? shape.channels : c;
  const int outRate = shape.rate > 0 ? shape.rate : facts.rate;
  ConversionStage stage;
  if (!everyChannel && !stage.Prepare(c, facts.rate, kBits, outChannels, outRate, kBits)) {
    control.Fail(kStageRefused);
    return false;
  }
  const auto add = [&](const void* first, const void* second, std::uint32_t m) {
    meter.Add(first, second, m, outChannels, kBits, outRate);
    return true;
  };
  int rate = facts.rate;
  return RunBlockLoop(
      control, facts.blockSamples, facts.holdsNoAudio,
      [&](std::uint32_t& n) {
        const ReadStatus status = ReadChecked(blocks, n, *reader, watch, control);
        rate = n > 0 ? reader->BlockRate() : facts.rate;
        if (everyChannel) return status;
        step.Follow(reader->BlockLayout());
        step.Mix(n);
        return status;
      },
      [&](std::uint32_t n) {
        if (!everyChannel) return ThroughStage(stage, rate, step.First(), step.Second(), n, add);
        meter.AddChannels(step.Buffers(), n, facts.layout, kBits, rate);
        return true;
      },
      [&] { return everyChannel || DrainStage(stage, add); });
}

int SourceView::BlockChannels() const { return tarnwick::BlockChannels(Facts().layout); }

const SourceTag& SourceView::Tag() {
  if (!m_tagRead) {
    m_tag = m_reader.ReadTag();
    m_tagRead = true;
  }
  return m_tag;
}

bool ConvertFile(const FormatRow& from, const FormatRow& to, const std::string& source,
                 const std::string& target, const ConvOptions& options, RowControl& control) {
  if (!from.makeReader || !to.makeWriter) {
    control.Fail("no converter for this pair");
    return false;
  }
  // Taken before the reader measures the source.
  const SourceWatch watch(source);
  const std::unique_ptr<AudioReader> reader = from.makeReader();
  if (const Status opened = reader->OpenSource(source); !opened) {
    control.Fail(opened.Reason());
    return false;
  }
  const StreamFacts& facts = reader->Facts();
  const std::unique_ptr<TargetWriter> writer = to.makeWriter();
  SourceView view(*reader, source);
  const auto abandon = [&](const std::string& reason) {
    control.Fail(reason);
    writer->Finish(false);
    DiscardTarget(source, target);
    return false;
  };
  if (const Status started = writer->Start(target, options, view); !started)
    return abandon(started.Reason());

  const BlockFormat in = writer->Input();
  // Normalising takes the place of the format's volume setting. The first
  // pass measures what the writer receives: the target's channels and rate
  // where they differ from the source's mix (and, for the other sources of
  // an album, where this target chose them).
  Amplification amp = writer->Amp(options);
  const int stored = writer->StoredChannels();
  const MeasuredShape shape{stored != view.BlockChannels() ? stored : 0,
                            in.rate != facts.rate ? in.rate : 0};
  if (options.Loudness == kLoudnessNormalise &&
      !NormaliseAmplification(from, to, source, options, shape, control, amp))
    return abandon(control.Reason().empty() ? kNotMeasured : control.Reason());
  // What the target receives is measured for its loudness tags.
  std::shared_ptr<LoudnessMeter> meter;
  if (options.Loudness == kLoudnessTags && to.loudnessTags != LoudnessTagStyle::kNone)
    meter = std::make_shared<LoudnessMeter>();
  // The finished file takes the track's values; the album's come later.
  const auto finish = [&](bool completed) {
    bool finished = writer->Finish(completed);
    if (completed && !finished) control.Fail(kTargetNotWritten);
    if (completed && finished && meter) {
      if (const auto figures = meter->Figures()) {
        if (const Status tagged = WriteLoudnessTags(target, to.loudnessTags, {*figures, {}});
            !tagged) {
          control.Fail(tagged.Reason());
          finished = false;
        }
      }
      control.KeepLoudness(meter);
    }
    return FinishRun(completed, finished, source, target);
  };
  const bool integers = PassesIntegers(facts, in, *writer, amp, meter != nullptr);
  if (in.channels > 2 || integers) {
    if (in.channels != facts.layout.Channels() || in.rate != facts.rate ||
        facts.bufferChannels > in.channels)
      return abandon(kLayoutChanged);
    return finish(
        CopyEveryChannel(*reader, *writer, in, amp, integers, meter.get(), watch, control));
  }
  // A float source keeps its floats to a 16-bit writer while a gain is
  // applied: what lies beyond full scale is scaled, not clipped first.
  Narrowing narrowing(amp.on && in.bits == 16 &&
                      (facts.sample.type == SampleType::kF32 || facts.sample.type == SampleType::kF64));
  const int bits = narrowing.On() ? 32 : WorkingBits(in, facts.sample.type);
  const int c = view.BlockChannels();
  // The stage stands aside while the source's format is the target's.
  ConversionStage stage;
  if (!stage.Prepare(c, facts.rate, bits, in.channels, in.rate, narrowing.On() ? 32 : in.bits))
    return abandon(kStageRefused);
  // A writer that stores one channel of the two it takes (the MP3 encoder's
  // mono mode) is metered on the mix it stores.
  const bool meterMix = meter && stored == 1 && in.channels == 2;
  std::vector<float> mix(meterMix ? kPipelineBlock : 0);
  const auto put = [&](const void* wide, const void* wideSecond, std::uint32_t m) {
    const auto [first, second] = narrowing.Of(wide, wideSecond, m);
    if (meterMix) {
      MixToMono(first, second, m, in.bits, mix);
      meter->Add(mix.data(), nullptr, m, 1, 32, in.rate);
    } else if (meter) {
      meter->Add(first, second, m, in.channels, in.bits, in.rate);
    }
    return writer->Write(first, second, m);
  };
  ChannelLayoutStep step(facts.layout, kPipelineBlock, bits, SurroundRuleOf(options),
                         facts.bufferChannels);
  BlockReader blocks(*reader, step, TypeOfBits(bits),
                     std::max(facts.bufferChannels, facts.layout.Channels()));
  void* const left = step.First();
  void* const right = step.Second();
  int rate = facts.rate;
  const bool completed = RunBlockLoop(
      control, facts.blockSamples, facts.holdsNoAudio,
      [&](std::uint32_t& n) {
        const ReadStatus status = ReadChecked(blocks, n, *reader, watch, control);
        rate = n > 0 ? reader->BlockRate() : facts.rate;
        step.Follow(reader->BlockLayout());  // each link mixed by its own layout
        step.Mix(n);
        return status;
      },
      [&](std::uint32_t n) {
        AmplifyBlock(amp, bits, left, right, n, c);
        return ThroughStage(stage, rate, left, right, n, put);
      },
      [&] { return DrainStage(stage, put); });
  if (blocks.NonFinite() > 0) control.SetNote(NonFiniteNote(blocks.NonFinite()));
  return finish(completed);
}

Converter DefaultConverter() {
  return [](AudioFormat from, AudioFormat to, const std::string& source, const std::string& target,
            const ConvOptions& options, RowControl& control) {
    const FormatRow* fromRow = FormatOf(from);
    const FormatRow* toRow = FormatOf(to);
    if (!fromRow || !toRow) {
      control.Fail("no converter for this pair");
      return false;
    }
    return ConvertFile(*fromRow, *toRow, source, target, options, control);
  };
}

}  // namespace tarnwick
