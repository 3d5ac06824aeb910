#pragma once

#include <cstdint>

#include "classic/console.h"
#include "count/modem_tally.h"
#include "count/percentage.h"

namespace vork {

// Prints the one-screen report from column 1 of row 5, over the progress
// line; the cursor ends behind "(Not counted)" on row 24.
void print_report(const Counters& ctrs, std::int64_t dup_numbers,
                  Console& console);

}  // namespace vork
