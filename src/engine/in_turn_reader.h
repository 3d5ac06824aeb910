#pragma once

// Reading a list in slices on the calling thread, one after another.

#include "count/analysis.h"
#include "engine/parallel_analysis.h"
#include "engine/sliced_pass.h"
#include "register/allocator.h"
#include "text/byte_source.h"

namespace vork {

// Reads `source` in turn to its end into `pass`: one slice at a time, each
// the whole lines that fit in a buffer of `settings.slice_bytes`, the rest
// of the last line kept for the next. A line longer than the buffer goes
// on, with the rest of the list, line by line. Any source will do: it is
// read once, front to back.
AnalysisEnd read_in_turn(ByteSource& source, SlicedPass& pass,
                         Allocator& allocator, const SliceSettings& settings);

}  // namespace vork
