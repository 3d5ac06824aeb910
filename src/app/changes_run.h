#pragma once

#include "app/options.h"

namespace vork::lists {

// --changes OLD NEW: what changed from one list to the next; with more
// lists, the counts of each pair of consecutive lists of one network.
int run_changes(const Options& options);

}  // namespace vork::lists
