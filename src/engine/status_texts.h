// Every text a row's Status cell can show, in one table: what the batch
// driver and the output policy write, in the order they can appear.
#pragma once

#include <string>

#include "engine/product_addresses.h"

namespace tarnwick {

// The row's turn has begun.
inline constexpr const char kConvertingText[] = "Converting...";
// (A written row shows its target's file name.)

// Why a written row in overwrite mode has a numbered name: an earlier row of
// the batch had written the file of its own name.
inline std::string NumberedNotOverwrittenText(const std::string& name) {
  return "an earlier row of this batch wrote " + name +
         "; overwriting replaces only files from before the batch, so this file took the next "
         "free number";
}

// The output policy refused the row.
inline std::string FailedToCreateFolderText(const std::string& folder) {
  return "Failed to create folder \"" + folder + "\"";
}
inline constexpr const char kSameAsOriginalText[] = "Target file name is same as original file";
inline constexpr const char kTargetExistsSkippedText[] = "Target exists and skipped";
inline std::string FailedToCreateFileText(const std::string& path) {
  return "Failed to create file \"" + path + "\".";
}

// The pair of formats is not offered.
inline std::string SkippedPairText() {
  return std::string("Skipped. Please use Brindle (") + kBrindleAddress +
         ") to convert between WAV and MP3.";
}

// The pipeline failed, or left no file or an empty one.
inline constexpr const char kConversionFailureText[] = "Conversion Failure";
// The row did not end in a file and Cancel had been pressed.
inline constexpr const char kCancelledText[] = "Cancelled";

}  // namespace tarnwick
