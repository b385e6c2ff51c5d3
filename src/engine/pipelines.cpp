#include "engine/pipelines.h"

namespace tarnwick {

PipelineTable DefaultPipelines() {
  PipelineTable table;
  table.oggToOgg = ConvertOggToOgg;
  table.wavToOgg = ConvertWavToOgg;
  table.mp3ToOgg = ConvertMp3ToOgg;
  table.oggToMp3 = ConvertOggToMp3;
  table.oggToWav = ConvertOggToWav;
  return table;
}

}  // namespace tarnwick
