#pragma once

#include <string>

#include "app/options.h"
#include "records/record.h"

namespace vork::lists {

// Runs --json, --csv, --census or --chart: records or census rows on
// standard output (or the chart in its file), a message on standard error
// for each list that failed.
// Returns the exit status: 0 when every list was read, 1 otherwise.
int run_lists(const Options& options);

// A message on standard error; best effort.
void report_error(const std::string& text);
// The message for a list that could not be read, on standard error.
void report_failure(const Record& record);

}  // namespace vork::lists
