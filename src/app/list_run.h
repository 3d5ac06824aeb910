#pragma once

#include "app/options.h"

namespace vork::lists {

// Runs --json, --csv or --chart: records on standard output (or the chart
// in its file), a message on standard error for each list that failed.
// Returns the exit status: 0 when every list was read, 1 otherwise.
int run_lists(const Options& options);

}  // namespace vork::lists
