#pragma once

#include <cstdint>

#include "classic/console.h"
#include "count/modem_tally.h"
#include "engine/list_analysis.h"
#include "engine/thread_starter.h"
#include "register/allocator.h"
#include "text/byte_source.h"

namespace vork {

// Exit statuses.
inline constexpr int kExitReport = 0;   // the report was printed
inline constexpr int kExitFailure = 1;  // open or read failure, no memory
inline constexpr int kExitUsage = 2;    // no nodelist named

// The counts behind a printed report.
struct RunTotals {
  Counters ctrs{};
  std::int64_t dup_numbers = 0;
};

// What a run works with, so that tests and the fuzzer can run it in memory.
struct RunEnvironment {
  Console& console;
  Allocator& allocator;
  SourceOpener& files;
  std::uint64_t hash_seed = 0;
  RunTotals* totals = nullptr;  // where to leave the counts, if anywhere
  // Threads that may read the list at once; 1 reads it on the calling
  // thread alone.
  unsigned jobs = 1;
  SliceSettings slicing{};
  Engine engine = Engine::slices;
  ThreadStarter* threads = nullptr;  // null: the system's
};

// One whole run of vork on its command line; returns the exit status. All
// state of the run lives inside this call.
int run_vork(int argc, const char* const* argv, RunEnvironment& environment);

}  // namespace vork
