#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/thread_starter.h"
#include "records/record.h"

namespace vork::lists {

struct BatchSettings {
  unsigned jobs = 1;
  // Where to show how far the batch has come, or -1 for nowhere.
  int progress_fd = -1;
  // Keep each list's bytes in its record, for the faces that read the
  // entries themselves.
  bool keep_text = false;
  // Leave the counts out: each record holds its header (without the
  // computed CRC) and its text alone (kept whatever keep_text says), for
  // the faces that need neither.
  bool skip_counts = false;
  // More work on each record, on the worker that read it, before it is
  // handed on in argument order; none when empty.
  std::function<void(Record&)> finish_on_worker;
  // Where the workers' threads come from; null: the system. Those it
  // cannot give are done without.
  ThreadStarter* threads = nullptr;
};

// Reads every argument's lists (a plain file holds one, an archive may hold
// several, a weekly diff stands for the list it makes) on `jobs` workers and
// hands their records to `take` in argument order, as soon as they and all
// before them are ready. `take` runs on the calling thread.
void read_arguments(const std::vector<std::string>& arguments,
                    const BatchSettings& settings,
                    const std::function<void(std::vector<Record>&)>& take);

// The cores this process may run on.
unsigned available_cores();

}  // namespace vork::lists
