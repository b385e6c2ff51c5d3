/*
 * Turns error codes and findings about a file into failed Status values, each with a category and
 * a plain sentence. AvReadFailure first separates a failed system read and a cut-short file from
 * the rest, which it hands to AvFailure to be sorted by code and, for some codes, by stage. The
 * remaining functions each word one condition, and AvFailure calls several of them so that its
 * wording matches that of direct callers. Nothing here keeps state.
 */
#include "formats/av_reasons.h"

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstring>

namespace tarnwick {
namespace {

Status Fail(Status::Code code, std::string reason) { return Status::Fail(code, std::move(reason)); }

constexpr char kCannotDecode[] = "the file is damaged or cannot be decoded";

// The AC-3 and AAC header parser's own codes, which FFmpeg's decoders of
// those codecs pass on unchanged: each says a frame header is damaged.
constexpr int kParseErrorSync = -0x1030c0a;
constexpr int kParseErrorVersion = -0x2030c0a;
constexpr int kParseErrorRate = -0x3030c0a;
constexpr int kParseErrorFrameSize = -0x4030c0a;
constexpr int kParseErrorFrameType = -0x5030c0a;
constexpr int kParseErrorCrc = -0x6030c0a;
constexpr int kParseErrorChannels = -0x7030c0a;

// Takes a positive errno value, as strerror expects, not the negated form that AVERROR makes.
Status CannotRead(int error) {
  return Fail(Status::Code::CannotOpen,
              std::string("cannot read the file: ") + std::strerror(error));
}

}  // namespace

Status AvFailure(AvStage stage, int error) {
  using Code = Status::Code;
  switch (error) {
    // The same code means two things: while opening, the header itself is incomplete; later, the
    // header was read and the audio is what stops short.
    case AVERROR_EOF:
      return stage == AvStage::kOpen ? Fail(Code::Damaged, "the file ends inside its header")
                                     : EndsEarly();
    case AVERROR_INVALIDDATA:
    case AVERROR_BUFFER_TOO_SMALL:
    case kParseErrorSync:
    case kParseErrorVersion:
    case kParseErrorRate:
    case kParseErrorFrameSize:
    case kParseErrorFrameType:
    case kParseErrorCrc:
    case kParseErrorChannels:
      // The codes in this group share one cause, bad data, so the stage alone picks the wording:
      // the whole file, the container around the packets, or the audio in them.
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
    case AVERROR_EXPERIMENTAL:
    case AVERROR(ENOSYS):
      return Fail(Code::Unsupported, "the file uses a feature of its codec that is not supported");
    // The word is set into a sentence, giving "the audio changes its form inside the stream".
    case AVERROR_INPUT_CHANGED:
      return StreamChanges("form");
    case AVERROR(ENOMEM):
      return Fail(Code::Refused, "out of memory");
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
  // Any other code, FFmpeg's or the system's (a bare -1 is often only a
  // decoder's "no"), in plain words; its number only where nothing names it.
  std::string reason = kCannotDecode;
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  // av_strerror returns a negative value when it has no description for the code. Only that result
  // matters here: the text it writes is not shown, and the number is added so that an unnamed code
  // can still be told apart.
  if (av_strerror(error, text, sizeof text) < 0) reason += " (error " + std::to_string(error) + ")";
  return Fail(Code::Damaged, std::move(reason));
}

// The order matters, because a failed read also reaches the caller as an FFmpeg error. If pread
// fails with EIO, AvInput keeps errno 5 and returns -5; testing readErrno first reports that the
// file cannot be read, where AvFailure would take -5 for damage. The end of the input comes next,
// since a cut-short file can surface as almost any code.
Status AvReadFailure(AvStage stage, int error, int readErrno, bool atEnd) {
  if (readErrno != 0) return CannotRead(readErrno);
  if (atEnd) return EndsEarly();
  return AvFailure(stage, error);
}

// AvDemuxer::Open passes an empty kind when the probe recognises nothing, and the format's name
// when it recognises one that is not admitted.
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

// AvDecoder::Open knows the codec's name and passes it; AvFailure has only an error code and
// passes an empty string.
Status NoDecoder(const std::string& codec) {
  return Fail(Status::Code::Unsupported, codec.empty()
                                              ? std::string("no decoder for the file's audio codec")
                                              : "no decoder for the audio codec " + codec);
}

Status UnsupportedSamples(const std::string& form) {
  return Fail(Status::Code::Unsupported, "unsupported sample format: " + form);
}

// `what` is a bare noun placed after "its"; it must not be null, since it is appended to a
// std::string.
Status StreamChanges(const char* what) {
  return Fail(Status::Code::Unsupported,
              std::string("the audio changes its ") + what + " inside the stream");
}

Status NestedOpenRefused() {
  return Fail(Status::Code::Refused,
              "the file refers to other files or addresses, which are never opened");
}

// Takes whole megabytes, so the caller divides its byte limit first: 64 * 1024 * 1024 bytes
// arrives as 64.
Status HeaderTooLarge(int megabytes) {
  return Fail(Status::Code::Unsupported, "the file holds more than " + std::to_string(megabytes) +
                                             " MB of pictures, attachments or other data "
                                             "before its audio");
}

Status EndsEarly() {
  return Fail(Status::Code::Damaged, "the file ends before its audio does (cut short)");
}

}  // namespace tarnwick
