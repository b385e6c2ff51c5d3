/*
 * Settles the two ends of a conversion: a default bit rate going in, and one verdict coming out
 * that also removes an unfinished target.
 */
#include "engine/pipeline_common.h"

#include "platform/files.h"

namespace tarnwick {

int AutoKbpsPerChannel(int sourceRate) {
  if (sourceRate >= 44100) return 64;
  if (sourceRate < 22050) return 16;
  return 32;
}

std::string EncoderRefusal(const char* encoder, long rate, long kbps) {
  return std::string("the ") + encoder + " encoder refuses " + std::to_string(rate) + " Hz at " +
         std::to_string(kbps) + " kbps";
}

void DiscardTarget(const std::string& source, const std::string& target) {
  // SameFile covers one file reached by two different paths, where removing the target would
  // delete the source.
  if (source == target || SameFile(source, target)) return;
  RemoveFile(target);
}

bool FinishRun(bool completed, bool writerClosed, const std::string& source,
               const std::string& target) {
  const bool result = completed && writerClosed;
  if (!result) DiscardTarget(source, target);
  return result;
}

}  // namespace tarnwick
