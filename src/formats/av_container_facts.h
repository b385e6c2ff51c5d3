// What a container's own header states about its audio's length that
// FFmpeg's demuxers do not pass on exactly: an MP4 track's sample table and
// edit list, a Musepack SV8 stream header's sample count, and the size a
// Matroska segment claims; and whether a WavPack file is a hybrid one. Read
// from the input's bytes, beside the demuxer, never through it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarnwick {

class AvInput;

// One MP4 track's timing: its media time scale, the duration its sample
// table (stts) gives all its samples, and its edit list.
struct Mp4TrackTiming {
  struct Edit {
    std::uint64_t segment = 0;   // in the movie's time scale
    std::int64_t mediaTime = 0;  // in the track's; -1 for an empty edit
  };
  std::uint32_t movieScale = 0;
  std::uint32_t mediaScale = 0;
  std::uint64_t tableDuration = 0;
  std::vector<Edit> edits;

  // The samples at `rate` a decoder is to deliver: the sample table's less
  // the edit's start, where the one edit ends at the table's end within the
  // rounding of the movie's time scale (a writer states it in milliseconds)
  // or claims more than the table holds. Null where the track is timed in
  // other units, or its edits cut or join the media otherwise.
  std::optional<std::uint64_t> ExactLength(int rate) const;
};

// The timing of the track with ID `trackId` of the MP4 file in `input`;
// null when its boxes cannot be read.
std::optional<Mp4TrackTiming> ReadMp4TrackTiming(const AvInput& input, std::uint32_t trackId);

// A Musepack SV8 stream header: the samples the stream holds, and how many
// of them at its start are silence the encoder added.
struct Mpc8Length {
  std::uint64_t samples = 0;
  std::uint64_t beginSilence = 0;
};
std::optional<Mpc8Length> ReadMpc8Length(const AvInput& input);

// The offset at which the Matroska segment in `input` says it ends; null
// when the file does not start with one or its size is unknown (a live
// recording's).
std::optional<std::int64_t> ReadMatroskaSegmentEnd(const AvInput& input);

// Whether the WavPack file in `input` is a hybrid one: its first block holds
// the lossy part, to which a correction file (.wvc) adds the rest.
bool IsHybridWavPack(const AvInput& input);

}  // namespace tarnwick
