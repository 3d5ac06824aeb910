/*
 * Routes the lines apply_nodediff writes through a SummingSink, so summing needs no second read.
 */
#include "diffs/rebuild.h"

namespace vork::lists {

RebuildStep rebuild_step(ByteSource& older, ByteSource& diff, LineSink& newer) {
  SummingSink summing(newer);
  RebuildStep step;
  step.applied = apply_nodediff(older, diff, summing);
  // After a failure the sum covers only part of the list.
  if (step.applied.ok()) {
    step.header = summing.header();
  }
  return step;
}

}  // namespace vork::lists
