// Pieces every pipeline shares besides the block loop.
#pragma once

#include <cstdint>
#include <string>

#include "formats/read_status.h"  // kNoAudioDecoded

namespace tarnwick {

// Samples per channel in one pipeline block.
inline constexpr std::uint32_t kPipelineBlock = 1152;

// The automatic bit rate per channel for a source rate, in kbps: 64 from
// 44100 Hz, 16 below 22050 Hz, 32 between.
int AutoKbpsPerChannel(int sourceRate);

// Reasons of failed rows that several pipelines give.
inline constexpr const char kTargetNotCreated[] = "the target file could not be created";
inline constexpr const char kTargetNotWritten[] = "the target could not be written";
inline constexpr const char kStageRefused[] = "the resampler refuses these rates";
inline constexpr const char kLayoutChanged[] =
    "the source changes its rate or channels, which a target of all its channels cannot follow";
inline constexpr const char kSourceChanged[] = "the source changed while it was converted";
// "the Vorbis encoder refuses 96000 Hz at 128 kbps".
std::string EncoderRefusal(const char* encoder, long rate, long kbps);

// Removes a target the pipeline did not finish, unless it is the source.
void DiscardTarget(const std::string& source, const std::string& target);

// The result of a run whose writer and reader are closed: it succeeded only
// when the source was read to its end and the writer's close (which flushes
// and finishes the file) succeeded; otherwise the target is removed.
bool FinishRun(bool completed, bool writerClosed, const std::string& source,
               const std::string& target);

}  // namespace tarnwick
