#include "formats/av_demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <cerrno>
#include <mutex>

#include "formats/av_input.h"
#include "formats/av_reasons.h"
#include "formats/matroska_attachments.h"

namespace tarnwick {
namespace {

// FFmpeg's names of the admitted demuxers (the MP4 family and Matroska
// answer to several).
// The most bytes a demuxer may read while it opens a file (its header, tags,
// pictures, attachments): what it reads it mostly keeps in memory, several
// times over. Skipped bytes (the audio, hidden attachments) do not count.
constexpr std::int64_t kMostHeaderBytes = 64 * 1024 * 1024;

constexpr char kDemuxers[] =
    "mov,mp4,m4a,aac,aiff,caf,asf,ape,wv,matroska,webm,ac3,eac3,mpc,mpc8,tta,w64,au,amr,amrnb,"
    "amrwb";

// A demuxer that would open another file or an address (a reference in an
// MP4's data table) is refused here, whatever it names; the demuxer notes
// it, so the file's reason says so.
int RefuseNestedOpen(AVFormatContext* context, AVIOContext**, const char*, int, AVDictionary**) {
  static_cast<AvDemuxer*>(context->opaque)->NoteNestedOpen();
  return AVERROR(EPERM);
}

std::string MakeDecoderList() {
  std::string names;
  void* at = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&at)) {
    if (!av_codec_is_decoder(codec) || codec->type != AVMEDIA_TYPE_AUDIO) continue;
    if (codec->wrapper_name ||
        (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID)))
      continue;
    names += (names.empty() ? "" : ",") + std::string(codec->name);
  }
  return names;
}

}  // namespace

const char* AvDemuxer::AdmittedDemuxers() { return kDemuxers; }

const std::string& AvDemuxer::AdmittedDecoders() {
  static const std::string names = MakeDecoderList();  // made once, never changed
  return names;
}

void AvDemuxer::QuietLibrary() {
  // FFmpeg's log level is the library's one process-wide setting; it is set
  // once and only ever to quiet.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

AvDemuxer::~AvDemuxer() { Close(); }

void AvDemuxer::Close() {
  if (m_context) avformat_close_input(&m_context);  // the I/O context stays the input's
  m_audio = nullptr;
  m_audioIndex = -1;
  m_nestedOpen = false;
}

Status AvDemuxer::Failure(AvStage stage, int error, const AvInput& input, bool atEnd) const {
  if (m_nestedOpen) return NestedOpenRefused();
  return AvReadFailure(stage, error, input.ReadErrno(), atEnd);
}

Status AvDemuxer::Open(AvInput& input, const std::string& name) {
  Close();
  QuietLibrary();
  // The attachments FFmpeg's Matroska demuxer would read whole are hidden
  // from it before it sees a byte.
  const auto readAt = [&input](std::int64_t offset, void* buffer, std::size_t size) {
    return input.ReadAt(offset, buffer, size);
  };
  for (auto& hidden : MatroskaAttachments::Hidden(readAt, input.Size()))
    input.Replace(hidden.offset, std::move(hidden.bytes));
  input.LimitReads(kMostHeaderBytes);
  // What the bytes are, by every demuxer's probe (which only looks at
  // them); only an admitted one may go on to read them.
  const AVInputFormat* format = nullptr;
  const int probed = av_probe_input_buffer2(input.Context(), &format, name.c_str(), nullptr, 0, 0);
  if (probed < 0 || !format) {
    return probed < 0 && probed != AVERROR_INVALIDDATA ? Failure(AvStage::kOpen, probed, input)
                                                       : NotAnAudioContainer("");
  }
  if (av_match_list(format->name, kDemuxers, ',') <= 0)
    return NotAnAudioContainer(format->long_name ? format->long_name : format->name);

  m_context = avformat_alloc_context();
  if (!m_context) return AvFailure(AvStage::kOpen, AVERROR(ENOMEM));
  m_context->pb = input.Context();
  m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
  m_context->io_open = RefuseNestedOpen;
  m_context->opaque = this;
  // The library's own guards as well: the same demuxers, no protocol but a
  // plain file, audio decoders only while the streams are probed.
  m_context->format_whitelist = av_strdup(kDemuxers);
  m_context->protocol_whitelist = av_strdup("file");
  m_context->codec_whitelist = av_strdup(AdmittedDecoders().c_str());
  AVDictionary* options = nullptr;
  av_dict_set(&options, "enable_drefs", "0", 0);
  av_dict_set(&options, "use_absolute_path", "0", 0);
  int result = avformat_open_input(&m_context, "", format, &options);
  av_dict_free(&options);
  if (result < 0) m_context = nullptr;  // freed by the failed open
  if (input.OverLimit()) {
    Close();
    return HeaderTooLarge(kMostHeaderBytes / (1024 * 1024));
  }
  input.LimitReads(-1);
  if (result < 0) {
    const Status failure = Failure(AvStage::kOpen, result, input);
    m_nestedOpen = false;
    return failure;
  }
  for (unsigned i = 0; i < m_context->nb_streams; ++i) {
    AVStream* stream = m_context->streams[i];
    const bool audio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                       !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
    if (audio && !m_audio) {
      m_audio = stream;
      m_audioIndex = static_cast<int>(i);
    } else {
      stream->discard = AVDISCARD_ALL;
    }
  }
  if (!m_audio) {
    Close();
    return NoAudioStream();
  }
  result = avformat_find_stream_info(m_context, nullptr);
  if (result < 0) {
    const Status failure = Failure(AvStage::kOpen, result, input);
    Close();
    return failure;
  }
  return Status::Ok();
}

int AvDemuxer::NextPacket(AVPacket* packet) {
  for (;;) {
    av_packet_unref(packet);
    const int result = av_read_frame(m_context, packet);
    if (result < 0) return result;
    if (packet->stream_index == m_audioIndex) return 0;
  }
}

}  // namespace tarnwick
