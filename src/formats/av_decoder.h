// One decoder for one audio stream: FFmpeg's own decoder of the stream's
// codec (never a wrapped library or a hardware one), on one thread, its
// samples in the decoder's own format.
#pragma once

#include "platform/status.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace tarnwick {

class AvDecoder {
 public:
  AvDecoder() = default;
  ~AvDecoder();
  AvDecoder(const AvDecoder&) = delete;
  AvDecoder& operator=(const AvDecoder&) = delete;

  // Opens the decoder of `stream`'s codec with its parameters. Fails with
  // the reason when FFmpeg has no decoder of its own for it.
  Status Open(const AVStream& stream);
  void Close();

  // FFmpeg's send and receive: `packet` null drains the decoder.
  int Send(const AVPacket* packet);
  int Receive(AVFrame* frame);

  // The decoder's bits per raw sample (0 when it does not say).
  int RawBits() const;
  // Whether the codec loses information (AAC, WMA, AC-3), as FFmpeg's codec
  // table marks it; false for lossless codecs and PCM.
  bool Lossy() const;

 private:
  AVCodecContext* m_context = nullptr;
};

}  // namespace tarnwick
