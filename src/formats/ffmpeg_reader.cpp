#include "formats/ffmpeg_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "formats/av_decoder.h"
#include "formats/av_demuxer.h"
#include "formats/av_input.h"
#include "formats/av_layout.h"
#include "formats/av_reasons.h"
#include "formats/av_samples.h"
#include "formats/av_tags.h"
#include "formats/source_rate.h"
#include "platform/files.h"

namespace tarnwick {
namespace {

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// The demuxers whose stream duration counts the samples a decoder is to
// deliver: an MP4's sample table less its edit list, an AIFF's frame count,
// a WavPack's, TTA's or APE's total, an AU's data size. Other containers
// state a rounded time (Matroska, ASF) or whole packets (CAF), or nothing.
constexpr char kExactLengthDemuxers[] = "mov,aiff,wv,tta,ape,au";
// Of those, the ones whose count is only a header field beside audio that
// delimits itself (an AIFF's sound chunk, an AU's data, WavPack's blocks):
// a header that states less than the file holds is no reason to cut, so the
// stream ends at the stated length only when no audio follows it.
constexpr char kHeaderCountDemuxers[] = "aiff,wv,au";

// The demuxers whose stated duration counts whole blocks of frames (a
// Musepack SV8 stream header's), seconds off the audio.
constexpr char kCoarseLengthDemuxers[] = "mpc8";

// The samples an iTunSMPB comment says the encoder was given (its fourth
// field); 0 when there is none or it cannot be read.
std::uint64_t SamplesOfItunSmpb(const AVDictionary* metadata) {
  const AVDictionaryEntry* e = av_dict_get(metadata, "iTunSMPB", nullptr, 0);
  unsigned priming = 0, padding = 0;
  std::uint64_t samples = 0;
  if (!e || std::sscanf(e->value, " %*x %x %x %" SCNx64, &priming, &padding, &samples) != 3)
    return 0;
  return samples;
}

}  // namespace

struct CFfmpegReader::Stream {
  AvInput input;
  AvDemuxer demuxer;
  AvDecoder decoder;
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
  int frameAt = 0, frameLeft = 0;  // samples of the current frame not yet delivered
  // The frame that reached the stated length, held while the next one is
  // decoded to see whether audio follows it; delivered before that one.
  std::unique_ptr<AVFrame, FrameFree> held{av_frame_alloc()};
  int heldAt = 0, heldLeft = 0;
  bool draining = false;           // the demuxer has ended; the decoder gives what it holds
  int channels = 0;
  int format = -1;
};

CFfmpegReader::CFfmpegReader() = default;

CFfmpegReader::~CFfmpegReader() { Close(); }

void CFfmpegReader::Close() {
  m_stream.reset();
  m_facts = StreamFacts();
  m_blockRate = 0;
  m_bitRate = 0;
  m_lengthExact = false;
  m_lookPastLength = false;
  m_lengthEstimated = false;
  m_delivered = 0;
  m_ended = false;
  m_readError.clear();
}

Status CFfmpegReader::OpenSource(const std::string& path) {
  Close();
  m_stream = std::make_unique<Stream>();
  if (const Status opened = m_stream->input.OpenFile(path); !opened) {
    Close();
    return opened;
  }
  return Open(std::string(FileNamePart(path)));
}

Status CFfmpegReader::OpenMemory(const std::uint8_t* data, std::size_t size,
                                 const std::string& name) {
  Close();
  m_stream = std::make_unique<Stream>();
  if (const Status opened = m_stream->input.OpenMemory(data, size); !opened) {
    Close();
    return opened;
  }
  return Open(name);
}

Status CFfmpegReader::Open(const std::string& name) {
  Stream& s = *m_stream;
  const auto fail = [this](const Status& status) {
    Close();
    return status;
  };
  if (!s.packet || !s.frame || !s.held) return fail(AvFailure(AvStage::kOpen, AVERROR(ENOMEM)));
  if (s.input.Size() == 0) return fail(EmptyFile());
  if (const Status opened = s.demuxer.Open(s.input, name); !opened) return fail(opened);
  const AVStream& audio = *s.demuxer.Audio();
  if (const Status opened = s.decoder.Open(audio); !opened) return fail(opened);

  // The first frame tells what every block will be: rate, channels, format.
  const ReadStatus first = NextFrame();
  if (first == ReadStatus::kError) return fail(Status::Fail(Status::Code::Damaged, m_readError));
  if (first == ReadStatus::kEnd) return fail(NoAudioDecoded());
  const AVFrame& frame = *s.frame;
  const std::optional<SampleFormat> carrier = CarrierOf(frame.format, s.decoder.RawBits());
  if (!carrier) {
    const char* form = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format));
    return fail(UnsupportedSamples(form ? form : "unknown"));
  }
  if (!IsSourceRate(static_cast<std::uint64_t>(std::max(frame.sample_rate, 0))))
    return fail(Status::Fail(
        Status::Code::Unsupported,
        UnsupportedSourceRate(static_cast<std::uint64_t>(std::max(frame.sample_rate, 0)))));
  s.channels = frame.ch_layout.nb_channels;
  s.format = frame.format;
  if (s.channels < 1) return fail(UnsupportedSamples("no channels"));

  m_facts.rate = frame.sample_rate;
  m_facts.layout = LayoutOfAv(frame.ch_layout);
  m_facts.sample = *carrier;
  m_facts.lossy = s.decoder.Lossy();
  m_facts.bufferChannels = s.channels;
  m_blockRate = frame.sample_rate;

  // The length: exact where the container counts it in samples of the
  // stream's rate (and then the stream ends there), else FFmpeg's estimate.
  const AVFormatContext& context = *s.demuxer.Context();
  const AVRational perSample{1, frame.sample_rate};
  const bool mp4 = av_match_list(context.iformat->name, "mov", ',') > 0;
  const std::uint64_t smpb = mp4 ? SamplesOfItunSmpb(context.metadata) : 0;
  if (av_match_list(context.iformat->name, kExactLengthDemuxers, ',') > 0 &&
      context.duration_estimation_method == AVFMT_DURATION_FROM_STREAM && audio.duration > 0 &&
      av_cmp_q(audio.time_base, perSample) == 0) {
    m_facts.length = static_cast<std::uint64_t>(audio.duration);
    m_lengthExact = true;
    m_lookPastLength = av_match_list(context.iformat->name, kHeaderCountDemuxers, ',') > 0;
    if (smpb > 0 && smpb < m_facts.length) m_facts.length = smpb;  // the encoder's input
  } else if (audio.duration > 0 && audio.time_base.num > 0) {
    m_facts.length =
        static_cast<std::uint64_t>(av_rescale_q(audio.duration, audio.time_base, perSample));
  } else if (context.duration > 0) {
    m_facts.length =
        static_cast<std::uint64_t>(av_rescale_q(context.duration, AV_TIME_BASE_Q, perSample));
  }
  m_facts.blockSamples = m_facts.length;
  m_lengthEstimated = !m_lengthExact &&
                      (context.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                       av_match_list(context.iformat->name, kCoarseLengthDemuxers, ',') > 0);
  m_bitRate = audio.codecpar->bit_rate > 0 ? audio.codecpar->bit_rate : context.bit_rate;
  if (m_bitRate < 0) m_bitRate = 0;
  return Status::Ok();
}

ReadStatus CFfmpegReader::Fail(const Status& status) {
  m_readError = status.Reason();
  m_ended = true;
  return ReadStatus::kError;
}

Status CFfmpegReader::ReadFailure(AvStage stage, int error) const {
  const AvInput& input = m_stream->input;
  return m_stream->demuxer.Failure(stage, error, input, input.AtEnd());
}

ReadStatus CFfmpegReader::NextFrame() {
  Stream& s = *m_stream;
  AvDecoder& decoder = s.decoder;
  AVFrame* frame = s.frame.get();
  for (;;) {
    const int received = decoder.Receive(frame);
    if (received == 0) {
      if (frame->nb_samples <= 0) continue;
      if (s.format >= 0) {  // every frame after the first is checked against it
        if (frame->ch_layout.nb_channels != s.channels) return Fail(StreamChanges("channel count"));
        if (frame->format != s.format) return Fail(StreamChanges("sample format"));
        if (!IsSourceRate(static_cast<std::uint64_t>(std::max(frame->sample_rate, 0))))
          return Fail(StreamChanges("sample rate to one out of range"));
      }
      s.frameAt = 0;
      s.frameLeft = frame->nb_samples;
      return ReadStatus::kData;
    }
    if (received == AVERROR_EOF) return ReadStatus::kEnd;
    if (received != AVERROR(EAGAIN)) return Fail(ReadFailure(AvStage::kDecode, received));
    if (s.draining) return ReadStatus::kEnd;  // nothing more will come

    const int read = s.demuxer.NextPacket(s.packet.get());
    int sent = 0;
    if (read == AVERROR_EOF) {
      s.draining = true;
      sent = decoder.Send(nullptr);
    } else if (read < 0) {
      return Fail(ReadFailure(AvStage::kRead, read));
    } else if (s.packet->flags & AV_PKT_FLAG_CORRUPT) {
      return Fail(ReadFailure(AvStage::kRead, AVERROR_INVALIDDATA));
    } else {
      sent = decoder.Send(s.packet.get());
      av_packet_unref(s.packet.get());
    }
    if (sent < 0 && sent != AVERROR_EOF) return Fail(ReadFailure(AvStage::kDecode, sent));
  }
}

ReadStatus CFfmpegReader::LookPastLength() {
  Stream& s = *m_stream;
  m_lookPastLength = false;  // asked once
  av_frame_unref(s.held.get());
  av_frame_move_ref(s.held.get(), s.frame.get());
  s.heldAt = s.frameAt;
  s.heldLeft = s.frameLeft;
  s.frameLeft = 0;
  const ReadStatus next = NextFrame();
  if (next == ReadStatus::kData) {
    m_lengthExact = false;  // the header understates: every sample goes on
    return next;
  }
  // Nothing follows: the held frame is the current one again, cut at the length.
  av_frame_move_ref(s.frame.get(), s.held.get());
  s.frameAt = s.heldAt;
  s.frameLeft = s.heldLeft;
  s.heldLeft = 0;
  return next == ReadStatus::kError ? next : ReadStatus::kData;
}

ReadStatus CFfmpegReader::Read(void* const* channels, std::uint32_t& count) {
  count = 0;
  if (!m_stream || m_ended) return m_readError.empty() ? ReadStatus::kEnd : ReadStatus::kError;
  Stream& s = *m_stream;
  if (s.heldLeft == 0) {
    while (s.frameLeft == 0) {
      const ReadStatus next = NextFrame();
      if (next == ReadStatus::kError) return next;
      if (next == ReadStatus::kEnd) {
        m_ended = true;
        if (m_lengthExact && m_delivered < m_facts.length) return Fail(EndsEarly());
        return ReadStatus::kEnd;
      }
    }
    if (m_lookPastLength && m_delivered + static_cast<std::uint64_t>(s.frameLeft) >= m_facts.length &&
        LookPastLength() == ReadStatus::kError)
      return ReadStatus::kError;
  }
  const bool fromHeld = s.heldLeft > 0;
  const AVFrame& frame = fromHeld ? *s.held : *s.frame;
  int& at = fromHeld ? s.heldAt : s.frameAt;
  int& left = fromHeld ? s.heldLeft : s.frameLeft;
  std::uint64_t n = std::min<std::uint64_t>(kMaxBlock, static_cast<std::uint64_t>(left));
  if (m_lengthExact) n = std::min(n, m_facts.length - m_delivered);
  CopyFrameSamples(frame, at, static_cast<int>(n), channels);
  at += static_cast<int>(n);
  left -= static_cast<int>(n);
  m_delivered += n;
  m_blockRate = frame.sample_rate;
  count = static_cast<std::uint32_t>(n);
  if (m_lengthExact && m_delivered == m_facts.length) {
    m_ended = true;  // the rest is the encoder's padding
    return ReadStatus::kEnd;
  }
  return ReadStatus::kData;
}

SourceTag CFfmpegReader::ReadTag() {
  SourceTag tag;
  if (!m_stream || !m_stream->demuxer.Context()) return tag;
  TagSet tags = TagSetOfAv(*m_stream->demuxer.Context(), m_stream->demuxer.AudioIndex());
  if (!tags.Empty()) tag.whole = std::move(tags);
  return tag;
}

}  // namespace tarnwick
