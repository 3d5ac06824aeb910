#pragma once

#include "app/options.h"

namespace vork::lists {

// --history ADDRESS: the periods of one address over the lists, or over
// the lists of the database --db names.
int run_history(const Options& options);

// --find TEXT: the addresses whose name, location or sysop holds the text,
// in the lists or in the database --db names.
int run_find(const Options& options);

}  // namespace vork::lists
