#pragma once

#include "app/options.h"

namespace vork::lists {

// `vork --db FILE.sqlite LIST...`: loads the lists and their node rows into
// the database, a list at a time. Returns the exit status.
int run_db(const Options& options);

}  // namespace vork::lists
