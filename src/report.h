#pragma once

#include <cstdint>

#include "console.h"
#include "modem_tally.h"

namespace vork {

// 100 x count / total as the report shows it: worked out in double
// precision, then held in single precision. A total of 0 gives 0.
float percentage(std::int64_t count, std::int64_t total_nodes);

// Prints the one-screen report from column 1 of row 5, over the progress
// line; the cursor ends behind "(Not counted)" on row 24.
void print_report(const Counters& ctrs, std::int64_t dup_numbers,
                  Console& console);

}  // namespace vork
