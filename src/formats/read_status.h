// What one block read of any reader means. Every reader answers with it the
// same way, and every pipeline honours it the same way.
#pragma once

namespace tarnwick {

// Why a source that held audio bytes delivered no sample at all.
inline constexpr const char kNoAudioDecoded[] = "no audio could be decoded";

enum class ReadStatus {
  kData,   // `count` > 0 samples per channel; more may follow
  kEnd,    // the stream has ended: `count` (possibly 0) are its last samples
  kError,  // the source could not be decoded here: `count` is 0 and the
           // conversion fails; nothing more is read
};

}  // namespace tarnwick
