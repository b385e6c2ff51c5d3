// Every reason the FFmpeg-backed reader gives, in one place: FFmpeg's error
// codes mapped to the sentences a row's status shows, by where they arose,
// and the reader's own refusals.
#pragma once

#include <string>

#include "platform/status.h"

namespace tarnwick {

// Where an FFmpeg error arose: the same code means another thing to a user
// in the container's header than in a packet of audio.
enum class AvStage {
  kOpen,    // reading the container's header and finding the streams
  kRead,    // reading the next packet of the audio stream
  kDecode,  // decoding a packet
};

// The reason for FFmpeg's `error` (a negative AVERROR code) at `stage`: our
// words for the codes named here, "the file is damaged or cannot be
// decoded" for any other, with its number after the words only when
// neither FFmpeg nor the system names the code.
Status AvFailure(AvStage stage, int error);

// The reason for an error of the demuxer or decoder while the audio is
// read, knowing the input: a failed read of the file names the system's
// error (`readErrno`), an error once the input has been read to its end
// (`atEnd`) means the file was cut short, any other is AvFailure's.
Status AvReadFailure(AvStage stage, int error, int readErrno, bool atEnd);

// The file's bytes belong to a container this format does not take (a WAV
// or MP3 file under another name, a playlist, a picture); `kind` is
// FFmpeg's long name of what they are, empty when nothing knows them.
Status NotAnAudioContainer(const std::string& kind);

// The file has no bytes at all.
Status EmptyFile();

// The container holds no audio stream (a video or picture alone).
Status NoAudioStream();

// The audio stream decodes to no samples at all.
Status NoAudioDecoded();

// No decoder of FFmpeg's own takes the stream's codec `codec`.
Status NoDecoder(const std::string& codec);

// The decoder delivers samples in a form no carrier takes (`form` is
// FFmpeg's name of it), or changes their form, rate or channels inside the
// stream in a way the blocks cannot follow.
Status UnsupportedSamples(const std::string& form);
Status StreamChanges(const char* what);

// A demuxer asked to open another file or an address named inside the
// file (it is refused, and so is the file).
Status NestedOpenRefused();

// Opening the file would read more than `megabytes` MB of its header
// (pictures, attachments, other streams' data) into memory.
Status HeaderTooLarge(int megabytes);

// The container states the stream's exact length, and the stream ends
// sooner: the file has been cut short.
Status EndsEarly();

}  // namespace tarnwick
