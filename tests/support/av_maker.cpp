/*
 * Builds media files through FFmpeg for tests, from generated or given PCM. WriteAvTestFile opens
 * a muxer, adds the video, audio and picture streams the spec asks for, writes the header, then
 * sends packets and the trailer. Streams have to exist before the header, and packets can only
 * follow it. Samples travel as interleaved 32-bit integers and are turned into the encoder's own
 * format one at a time, just before a frame is encoded. Encoders, frames, packets and the output
 * are held by owners that release them on an early return too.
 */
#include "support/av_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <memory>

#include "formats/av_demuxer.h"
#include "support/audio_maker.h"

namespace tarnwick::test {
namespace {

// One deleter serves three FFmpeg types by overload. The free functions want the address of a
// pointer so that they can null it; here that is the by-value parameter, which is enough because
// unique_ptr drops its own copy.
struct ContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  void operator()(AVFrame* f) const { av_frame_free(&f); }
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, ContextFree>;
using FramePtr = std::unique_ptr<AVFrame, ContextFree>;
using PacketPtr = std::unique_ptr<AVPacket, ContextFree>;

// The output file and its muxer; the file is closed on every path.
struct Output {
  AVFormatContext* context = nullptr;
  bool opened = false;
  // The I/O handle hangs off the context, and avformat_free_context does not close it, so the
  // close comes first. `opened` stays false when avio_open failed or was never reached; a null
  // context is fine for the free call.
  ~Output() {
    if (context && opened) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

std::string Text(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The encoder's sample format for `bits`: its 16-bit or 32-bit integer
// format (planar or not), else its first.
AVSampleFormat PickFormat(const AVCodec& codec, int bits) {
  // With bits = 0 no entry can match, so the encoder's first format is taken. The same happens for
  // 16 or 24 when the encoder offers just floats. The returned format keeps its planar or packed
  // form, which the sample loop has to respect.
  const AVSampleFormat* formats = codec.sample_fmts;
  if (!formats) return AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(*f);
    if ((bits == 16 && packed == AV_SAMPLE_FMT_S16) || (bits == 24 && packed == AV_SAMPLE_FMT_S32))
      return *f;
  }
  return formats[0];
}

// Sample `v` (full 32-bit scale) in `format`, stored at `out`.
void PutSample(AVSampleFormat format, std::int32_t v, std::uint8_t* out) {
  // The planar variants share the cases of their packed forms, since a single sample looks the
  // same in both. Narrower integers keep the high bits: 0x12345678 becomes 0x1234 in 16 bits, and
  // 0 becomes 128 in unsigned 8 bits. Floats are divided by 2^31, so 0x40000000 gives 0.5 and the
  // lowest value gives -1.0.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      *out = static_cast<std::uint8_t>((v >> 24) + 128);
      break;
    case AV_SAMPLE_FMT_S16: {
      const auto s = static_cast<std::int16_t>(v >> 16);
      std::memcpy(out, &s, 2);
      break;
    }
    case AV_SAMPLE_FMT_S32:
      std::memcpy(out, &v, 4);
      break;
    case AV_SAMPLE_FMT_FLT: {
      const float f = static_cast<float>(v / 2147483648.0);
      std::memcpy(out, &f, 4);
      break;
    }
    case AV_SAMPLE_FMT_DBL: {
      const double d = v / 2147483648.0;
      std::memcpy(out, &d, 8);
      break;
    }
    default:
      break;
  }
}

// Returns false in every case, so a caller can report and leave in one statement. A code of 0
// means there is no library error to append.
bool Fail(std::string* error, const std::string& what, int code = 0) {
  if (error) *error = code ? what + ": " + Text(code) : what;
  return false;
}

// Sends `frame` (null to flush) and writes every packet that comes out.
int EncodeAndWrite(AVCodecContext& encoder, AVStream& stream, AVFormatContext& output,
                   const AVFrame* frame) {
  int result = avcodec_send_frame(&encoder, frame);
  if (result < 0) return result;
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    result = avcodec_receive_packet(&encoder, packet.get());
    // EAGAIN means the encoder wants another frame, and EOF that a flush has drained it; both are
    // a normal end here. An encoder may give no packet for a frame, or several at once.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
    if (result < 0) return result;
    // The muxer may replace the stream's time base when the header is written, so timestamps are
    // converted for each packet. In a 1/1000 stream, sample 1024 at 44100 Hz becomes 23.
    av_packet_rescale_ts(packet.get(), encoder.time_base, stream.time_base);
    packet->stream_index = stream.index;
    // The muxer takes over the packet's data and leaves the packet blank, which is why one packet
    // object can serve the whole loop.
    result = av_interleaved_write_frame(&output, packet.get());
    if (result < 0) return result;
  }
}

// One encoded picture of `codec` (8 x 8, a colour ramp).
bool EncodePicture(AVCodecID id, AVPixelFormat pixels, PacketPtr& packet) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) return false;
  CodecPtr encoder(avcodec_alloc_context3(codec));
  encoder->width = encoder->height = 8;
  encoder->pix_fmt = pixels;
  encoder->time_base = {1, 25};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return false;
  FramePtr frame(av_frame_alloc());
  frame->format = pixels;
  frame->width = frame->height = 8;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
  // Only plane 0 is filled, so `pixels` has to be a packed format. x counts bytes of a row,
  // padding included, not pixels: in RGB24 the second pixel of row 0 gets 60, 80, 100. Larger sums
  // wrap at 256.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < frame->linesize[0]; ++x)
      frame->data[0][y * frame->linesize[0] + x] = static_cast<std::uint8_t>(x * 20 + y * 7);
  packet.reset(av_packet_alloc());
  // One frame goes in and its packet is asked for at once, without a flush, so this suits encoders
  // that work without delay, such as PNG.
  return avcodec_send_frame(encoder.get(), frame.get()) >= 0 &&
         avcodec_receive_packet(encoder.get(), packet.get()) >= 0;
}

}  // namespace

std::string TestPng() {
  PacketPtr packet;
  if (!EncodePicture(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, packet)) return {};
  return std::string(reinterpret_cast<const char*>(packet->data),
                     static_cast<std::size_t>(packet->size));
}

std::vector<std::int32_t> Tone32(int channels, int rate, std::size_t frames) {
  const std::vector<std::int16_t> tone = MakePcm(channels, rate, frames, Signal::kTone);
  std::vector<std::int32_t> pcm(tone.size());
  // Multiplying by 65536 puts the 16-bit sample in the high half; even -32768 fits exactly, as
  // -2^31. To16 gives the original back.
  for (std::size_t i = 0; i < tone.size(); ++i) pcm[i] = static_cast<std::int32_t>(tone[i]) * 65536;
  return pcm;
}

std::vector<std::int32_t> Noise24(int channels, std::size_t frames, std::uint32_t seed) {
  std::vector<std::int32_t> pcm(frames * static_cast<std::size_t>(channels));
  // A xorshift generator stays at zero for ever once its state is zero, so seed 0 is replaced by
  // 1.
  std::uint32_t state = seed ? seed : 1;
  for (std::int32_t& v : pcm) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Clearing the low 8 bits leaves a 24-bit sample at 32-bit scale, which a lossless 24-bit
    // encoder can carry without loss.
    v = static_cast<std::int32_t>(state & 0xFFFFFF00u);
  }
  return pcm;
}

std::vector<std::int16_t> To16(const std::vector<std::int32_t>& pcm) {
  std::vector<std::int16_t> out(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) out[i] = static_cast<std::int16_t>(pcm[i] >> 16);
  return out;
}

bool WriteAvTestFile(const std::string& path, const AvTestSpec& spec, std::string* error) {
  AvDemuxer::QuietLibrary();
  // Declared before the encoders and packets, so it is destroyed after them, at whichever return
  // the function leaves.
  Output out;
  int result =
      avformat_alloc_output_context2(&out.context, nullptr, spec.muxer.c_str(), path.c_str());
  if (result < 0 || !out.context) return Fail(error, "no muxer " + spec.muxer, result);
  AVFormatContext& output = *out.context;
  for (const auto& [key, value] : spec.metadata)
    av_dict_set(&output.metadata, key.c_str(), value.c_str(), 0);

  // The video stream first, when asked for: a few frames of MPEG-4.
  CodecPtr video;
  AVStream* videoStream = nullptr;
  if (spec.video) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    video.reset(avcodec_alloc_context3(codec));
    video->width = video->height = 32;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, 10};
    // This has to be set before the encoder opens, because the codec headers are then put in its
    // extra data, which the parameter copy below hands to the stream.
    if (output.oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(video.get(), codec, nullptr)) < 0)
      return Fail(error, "video encoder", result);
    videoStream = avformat_new_stream(&output, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video.get());
    videoStream->time_base = video->time_base;
  }

  CodecPtr audio;
  AVStream* audioStream = nullptr;
  // With an empty codec name `audio` stays null, and the encoding step further down is skipped as
  // well.
  if (!spec.codec.empty()) {
    const AVCodec* codec = avcodec_find_encoder_by_name(spec.codec.c_str());
    if (!codec) return Fail(error, "no encoder " + spec.codec);
    audio.reset(avcodec_alloc_context3(codec));
    audio->sample_rate = spec.rate;
    audio->sample_fmt = PickFormat(*codec, spec.bits);
    // The samples sit in 32-bit words; this tells the encoder that just the upper 24 bits carry
    // signal.
    if (spec.bits == 24) audio->bits_per_raw_sample = 24;
    // A layout name wins over `channels`: "5.1" gives six channels even if the spec still says 2.
    // The sample loop therefore takes its count from the encoder.
    if (!spec.layout.empty()) {
      av_channel_layout_from_string(&audio->ch_layout, spec.layout.c_str());
    } else {
      av_channel_layout_default(&audio->ch_layout, spec.channels);
    }
    if (spec.bitRate > 0) audio->bit_rate = spec.bitRate;
    // One tick per sample, so a frame's timestamp is simply the index of its first sample.
    audio->time_base = {1, spec.rate};
    // Lets avcodec_open2 accept encoders that FFmpeg marks as experimental, which it otherwise
    // refuses.
    audio->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (output.oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(audio.get(), codec, nullptr)) < 0)
      return Fail(error, "audio encoder", result);
    audioStream = avformat_new_stream(&output, nullptr);
    avcodec_parameters_from_context(audioStream->codecpar, audio.get());
    audioStream->time_base = audio->time_base;
  }

  PacketPtr picture;
  AVStream* pictureStream = nullptr;
  if (spec.cover) {
    if (!EncodePicture(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, picture))
      return Fail(error, "picture encoder");
    pictureStream = avformat_new_stream(&output, nullptr);
    if (spec.muxer == "matroska") {
      // Matroska keeps pictures as attachments: the bytes are the stream's
      // extra data, its name and type are metadata.
      AVCodecParameters& p = *pictureStream->codecpar;
      p.codec_type = AVMEDIA_TYPE_ATTACHMENT;
      p.codec_id = AV_CODEC_ID_PNG;
      // The stream's parameters own this block and free it with the context, so it has to come
      // from FFmpeg's allocator. The zeroed padding is what FFmpeg requires after extra data.
      p.extradata = static_cast<std::uint8_t*>(
          av_mallocz(static_cast<std::size_t>(picture->size) + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(p.extradata, picture->data, static_cast<std::size_t>(picture->size));
      p.extradata_size = picture->size;
      av_dict_set(&pictureStream->metadata, "filename", "cover.png", 0);
      av_dict_set(&pictureStream->metadata, "mimetype", "image/png", 0);
      // An empty `picture` marks the cover as done: the attached-picture setup and the packet
      // write below both test for it.
      picture.reset();
    }
  }
  if (pictureStream && picture) {
    pictureStream->disposition = AV_DISPOSITION_ATTACHED_PIC;
    pictureStream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    pictureStream->codecpar->codec_id = AV_CODEC_ID_PNG;
    pictureStream->codecpar->width = pictureStream->codecpar->height = 8;
    pictureStream->time_base = {1, 90000};
    av_dict_set(&pictureStream->metadata, "comment", "Cover (front)", 0);
    av_dict_set(&pictureStream->metadata, "title", "front", 0);
    av_dict_set(&pictureStream->metadata, "filename", "cover.png", 0);
    av_dict_set(&pictureStream->metadata, "mimetype", "image/png", 0);
  }

  if ((result = avio_open(&output.pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return Fail(error, "create", result);
  out.opened = true;
  AVDictionary* options = nullptr;
  for (const auto& [key, value] : spec.muxerOptions)
    av_dict_set(&options, key.c_str(), value.c_str(), 0);
  // The call swaps `options` for a dictionary of the entries it did not use, so it is freed before
  // the result is checked.
  result = avformat_write_header(&output, &options);
  av_dict_free(&options);
  if (result < 0) return Fail(error, "header", result);

  if (pictureStream && picture) {
    picture->stream_index = pictureStream->index;
    picture->flags |= AV_PKT_FLAG_KEY;
    picture->pts = picture->dts = 0;
    if ((result = av_interleaved_write_frame(&output, picture.get())) < 0)
      return Fail(error, "picture", result);
  }
  if (video) {
    FramePtr frame(av_frame_alloc());
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    av_frame_get_buffer(frame.get(), 0);
    for (int i = 0; i < 10; ++i) {
      // The encoder may still hold a reference to the previous picture; this copies the buffer if
      // so, before it is overwritten.
      av_frame_make_writable(frame.get());
      // In 4:2:0 the luma plane has 32 rows and each chroma plane 16. The ten frames are flat
      // fills from 16 up to 88 and last one second.
      for (int p = 0; p < 3; ++p)
        std::memset(frame->data[p], 16 + i * 8,
                    static_cast<std::size_t>(frame->linesize[p]) * (p ? 16 : 32));
      frame->pts = i;
      if ((result = EncodeAndWrite(*video, *videoStream, output, frame.get())) < 0)
        return Fail(error, "video", result);
    }
    if ((result = EncodeAndWrite(*video, *videoStream, output, nullptr)) < 0)
      return Fail(error, "video", result);
  }
  if (audio) {
    const int channels = audio->ch_layout.nb_channels;
    const std::vector<std::int32_t> pcm =
        spec.pcm.empty() ? Tone32(channels, spec.rate, spec.frames) : spec.pcm;
    const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
    const bool variable = audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Encoders with a fixed frame size must get exactly that many samples, except in the last
    // frame. AAC takes 1024, so 44100 frames make 43 full blocks and one of 68. Others get blocks
    // of 4096.
    const int block = audio->frame_size > 0 && !variable ? audio->frame_size : 4096;
    const bool planar = av_sample_fmt_is_planar(audio->sample_fmt);
    const int bytes = av_get_bytes_per_sample(audio->sample_fmt);
    FramePtr frame(av_frame_alloc());
    for (std::size_t at = 0; at < frames; at += static_cast<std::size_t>(block)) {
      const int n =
          static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), frames - at));
      // Drops the last block's buffer, which the encoder may still reference, and resets the
      // fields, so they are set anew each time.
      av_frame_unref(frame.get());
      frame->format = audio->sample_fmt;
      av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
      frame->sample_rate = spec.rate;
      frame->nb_samples = n;
      if ((result = av_frame_get_buffer(frame.get(), 0)) < 0) return Fail(error, "frame", result);
      for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c) {
          const std::int32_t v = pcm[(at + static_cast<std::size_t>(i)) * channels + c];
          // For 16-bit stereo, sample 3 of channel 1 lies at byte 6 of plane 1 when planar, and at
          // byte 14 of the single plane when interleaved.
          std::uint8_t* to = planar ? frame->extended_data[c] + i * bytes
                                    : frame->extended_data[0] + (i * channels + c) * bytes;
          PutSample(audio->sample_fmt, v, to);
        }
      }
      frame->pts = static_cast<std::int64_t>(at);
      if ((result = EncodeAndWrite(*audio, *audioStream, output, frame.get())) < 0)
        return Fail(error, "audio", result);
    }
    // Without this flush, packets an encoder still holds back would be missing from the end of the
    // file.
    if ((result = EncodeAndWrite(*audio, *audioStream, output, nullptr)) < 0)
      return Fail(error, "audio", result);
  }
  if ((result = av_write_trailer(&output)) < 0) return Fail(error, "trailer", result);
  return true;
}

}  // namespace tarnwick::test
