/*
 * Fills a table with one converter for each pairing of Ogg, WAV and MP3 as source and target,
 * same-format pairs included.
 */
#include "engine/pipelines.h"

namespace tarnwick {

PipelineTable DefaultPipelines() {
  PipelineTable table;
  table.oggToOgg = ConvertOggToOgg;
  table.wavToOgg = ConvertWavToOgg;
  table.mp3ToOgg = ConvertMp3ToOgg;
  table.oggToMp3 = ConvertOggToMp3;
  table.oggToWav = ConvertOggToWav;
  table.wavToMp3 = ConvertWavToMp3;
  table.mp3ToMp3 = ConvertMp3ToMp3;
  table.mp3ToWav = ConvertMp3ToWav;
  table.wavToWav = ConvertWavToWav;
  return table;
}

}  // namespace tarnwick
