#pragma once

// Reading a regular file in windows of slices, on several threads at once.

#include "count/analysis.h"
#include "engine/parallel_analysis.h"
#include "engine/sliced_pass.h"
#include "engine/thread_starter.h"
#include "register/allocator.h"
#include "text/byte_source.h"

namespace vork {

// Reads `source` to its end into `pass` on up to `threads` threads, the
// calling one among them. The file goes by in windows of several slices a
// thread: the threads take the window's slices one by one as they come
// free, read and cut them, then take the parts of the register one by one
// and settle each over all the window's slices in file order; the last to
// finish hands the window to the pass. A line that reaches further than a
// slice may read goes on, with the rest of the list, line by line.
//
// The threads come from `starter`; those it cannot give are done without,
// and the window is cut for the threads that started, whose number is left
// in `ran`. Every block comes from `allocator`, on the calling thread
// before the first window, except what the register's parts grow by.
AnalysisEnd read_in_windows(PositionalSource& source, SlicedPass& pass,
                            Allocator& allocator, const SliceSettings& settings,
                            unsigned threads, ThreadStarter& starter,
                            unsigned& ran);

}  // namespace vork
