#include "formats/av_reasons.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstring>

namespace tarnwick {
namespace {

Status Fail(Status::Code code, std::string reason) { return Status::Fail(code, std::move(reason)); }

// FFmpeg's own text of a code this table does not name.
std::string LibraryText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

Status CannotRead(int error) {
  return Fail(Status::Code::CannotOpen,
              std::string("cannot read the file: ") + std::strerror(error));
}

}  // namespace

Status AvFailure(AvStage stage, int error) {
  using Code = Status::Code;
  switch (error) {
    case AVERROR_EOF:
      return stage == AvStage::kOpen ? Fail(Code::Damaged, "the file ends inside its header")
                                     : EndsEarly();
    case AVERROR_INVALIDDATA:
      switch (stage) {
        case AvStage::kOpen:
          return Fail(Code::Damaged, "damaged file, or not the kind of file its name says");
        case AvStage::kRead:
          return Fail(Code::Damaged, "damaged container data");
        case AvStage::kDecode:
          return Fail(Code::Damaged, "damaged audio data");
      }
      break;
    case AVERROR_DEMUXER_NOT_FOUND:
      return NotAnAudioContainer("");
    case AVERROR_DECODER_NOT_FOUND:
      return NoDecoder("");
    case AVERROR_STREAM_NOT_FOUND:
      return NoAudioStream();
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
      return Fail(Code::Unsupported, "the file uses a feature of its codec that is not supported");
    case AVERROR(ENOMEM):
      return Fail(Code::Refused, "out of memory");
    case AVERROR(EPERM):
      return Fail(Code::Refused,
                  "the file refers to other files or addresses, which are never opened");
    case AVERROR(EIO):  // a demuxer's short read: the data is not there
      return Fail(Code::Damaged, stage == AvStage::kOpen
                                      ? "damaged file, or not the kind of file its name says"
                                      : "damaged container data");
    case AVERROR(EINVAL):
      return Fail(Code::Damaged,
                  stage == AvStage::kDecode ? "damaged audio data" : "invalid values in the file");
    default:
      break;
  }
  // Other system errors came from reading the file.
  if (error < 0 && error > -4096) return CannotRead(-error);
  return Fail(Code::Damaged, "the file cannot be decoded (" + LibraryText(error) + ")");
}

Status AvReadFailure(AvStage stage, int error, int readErrno, bool atEnd) {
  if (readErrno != 0) return CannotRead(readErrno);
  if (atEnd) return EndsEarly();
  return AvFailure(stage, error);
}

Status NotAnAudioContainer(const std::string& kind) {
  if (kind.empty())
    return Fail(Status::Code::Unsupported, "not an audio file of a kind this program reads");
  return Fail(Status::Code::Unsupported,
              "the file holds " + kind + " data, not audio of a kind its name says");
}

Status EmptyFile() { return Fail(Status::Code::Damaged, "the file is empty"); }

Status NoAudioStream() {
  return Fail(Status::Code::Unsupported, "the file holds no audio stream");
}

Status NoAudioDecoded() { return Fail(Status::Code::Damaged, "no audio could be decoded"); }

Status NoDecoder(const std::string& codec) {
  return Fail(Status::Code::Unsupported, codec.empty()
                                              ? std::string("no decoder for the file's audio codec")
                                              : "no decoder for the audio codec " + codec);
}

Status UnsupportedSamples(const std::string& form) {
  return Fail(Status::Code::Unsupported, "unsupported sample format: " + form);
}

Status StreamChanges(const char* what) {
  return Fail(Status::Code::Unsupported,
              std::string("the audio changes its ") + what + " inside the stream");
}

Status EndsEarly() {
  return Fail(Status::Code::Damaged, "the file ends before its audio does (cut short)");
}

Status CorrectionFileUnread() {
  return Fail(Status::Code::Unsupported,
              "its WavPack correction file (.wvc) cannot be read, so the audio would not be "
              "lossless; move the .wvc file aside to convert the lossy part alone");
}

}  // namespace tarnwick
