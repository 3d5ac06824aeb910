#pragma once

#include "app/options.h"

namespace vork::lists {

// `vork --nodes LIST...`: every entry of every list as a row, CSV or, with
// --json, JSON Lines, lists in argument order. Returns the exit status.
int run_nodes(const Options& options);

}  // namespace vork::lists
