// Opens a container with FFmpeg's demuxers, safely: the file's bytes come
// only through an AvInput, only the demuxers of the admitted audio
// containers may read them (never a playlist, concat, image or network
// one), any file or address named inside is refused, only FFmpeg's own
// audio decoders may be opened while the streams are probed, and FFmpeg
// writes no log. The first audio stream is the one read.
#pragma once

#include <string>

#include "formats/av_reasons.h"
#include "platform/status.h"

struct AVFormatContext;
struct AVPacket;
struct AVStream;

namespace tarnwick {

class AvInput;

class AvDemuxer {
 public:
  AvDemuxer() = default;
  ~AvDemuxer();
  AvDemuxer(const AvDemuxer&) = delete;
  AvDemuxer& operator=(const AvDemuxer&) = delete;

  // The demuxers admitted, as FFmpeg's whitelist: MP4/M4A, raw AAC, AIFF,
  // CAF, ASF/WMA, APE, WavPack, Matroska/WebM, AC-3, Musepack, TTA, Wave64,
  // Sun AU and AMR.
  static const char* AdmittedDemuxers();
  // FFmpeg's own audio decoders (no wrapped library, no hardware), as a
  // whitelist of names.
  static const std::string& AdmittedDecoders();
  // FFmpeg's log silenced, once per process: every reason is our own.
  static void QuietLibrary();

  // Opens the container in `input` (open, at its start), whose file is
  // called `name` (its extension helps the probe, nothing opens it).
  // Fails with the reason when the bytes are no admitted container, are
  // damaged, or hold no audio stream. Every stream but the first audio one
  // is discarded.
  Status Open(AvInput& input, const std::string& name);
  void Close();

  AVFormatContext* Context() const { return m_context; }
  AVStream* Audio() const { return m_audio; }
  int AudioIndex() const { return m_audioIndex; }

  // The reason for FFmpeg's `error` at `stage` while this container is
  // read from `input`: a refused reference to another file, a failed read
  // of the file, the end of the input (`atEnd`: cut short), else the code's.
  Status Failure(AvStage stage, int error, const AvInput& input, bool atEnd = false) const;
  // Called by the refusal of a nested open.
  void NoteNestedOpen() { m_nestedOpen = true; }

  // The next packet of the audio stream into `packet` (unreferenced
  // first): 0, AVERROR_EOF at the end, or FFmpeg's error.
  int NextPacket(AVPacket* packet);

 private:
  AVFormatContext* m_context = nullptr;
  AVStream* m_audio = nullptr;
  int m_audioIndex = -1;
  bool m_nestedOpen = false;  // a demuxer asked to open another file or address
};

}  // namespace tarnwick
