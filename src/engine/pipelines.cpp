#include "engine/pipelines.h"

namespace tarnwick {

PipelineTable DefaultPipelines() {
  PipelineTable table;
  return table;
}

}  // namespace tarnwick
