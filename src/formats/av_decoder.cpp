#include "formats/av_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <cerrno>

#include "formats/av_demuxer.h"
#include "formats/av_reasons.h"

namespace tarnwick {
namespace {

// FFmpeg's own decoder for `id`: the first that wraps no outside library
// and uses no hardware.
const AVCodec* NativeDecoder(AVCodecID id) {
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at)) {
    if (codec->id != id || !av_codec_is_decoder(codec) || codec->type != AVMEDIA_TYPE_AUDIO)
      continue;
    if (codec->wrapper_name ||
        (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)))
      continue;
    return codec;
  }
  return nullptr;
}

bool Lossless(const AVCodec& codec) {
  const AVCodecDescriptor* d = avcodec_descriptor_get(codec.id);
  return d && (d->props & AV_CODEC_PROP_LOSSLESS);
}

}  // namespace

AvDecoder::~AvDecoder() { Close(); }

void AvDecoder::Close() { avcodec_free_context(&m_context); }

Status AvDecoder::Open(const AVStream& stream) {
  Close();
  const AVCodecParameters& parameters = *stream.codecpar;
  const AVCodec* codec = NativeDecoder(parameters.codec_id);
  if (!codec) return NoDecoder(avcodec_get_name(parameters.codec_id));
  m_context = avcodec_alloc_context3(codec);
  if (!m_context) return AvFailure(AvStage::kOpen, AVERROR(ENOMEM));
  int result = avcodec_parameters_to_context(m_context, &parameters);
  if (result < 0) {
    Close();
    return AvFailure(AvStage::kOpen, result);
  }
  // The packets' times in the stream's units, so the decoder can honour the
  // samples the container says to skip.
  m_context->pkt_timebase = stream.time_base;
  // One thread: a row's decoder runs beside the other rows' decoders.
  m_context->thread_count = 1;
  m_context->thread_type = 0;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "codec_whitelist", AvDemuxer::AdmittedDecoders().c_str(), 0);
  // Checksums the codec carries are checked (TTA, APE, WavPack and FLAC
  // frames); a lossless decoder stops at the first error it meets, where it
  // would go on with noise.
  av_dict_set(&options, "err_detect", Lossless(*codec) ? "crccheck+explode" : "crccheck", 0);
  result = avcodec_open2(m_context, codec, &options);
  av_dict_free(&options);
  if (result < 0) {
    Close();
    return AvFailure(AvStage::kOpen, result);
  }
  return Status::Ok();
}

int AvDecoder::Send(const AVPacket* packet) { return avcodec_send_packet(m_context, packet); }

int AvDecoder::Receive(AVFrame* frame) { return avcodec_receive_frame(m_context, frame); }

int AvDecoder::RawBits() const { return m_context ? m_context->bits_per_raw_sample : 0; }

bool AvDecoder::Lossy() const {
  const AVCodecDescriptor* codec = m_context ? avcodec_descriptor_get(m_context->codec_id) : nullptr;
  return codec && (codec->props & AV_CODEC_PROP_LOSSY) && !(codec->props & AV_CODEC_PROP_LOSSLESS);
}

}  // namespace tarnwick
