#pragma once

#include <cstdint>

namespace vork {

// 100 x count / total as the report shows it: worked out in double
// precision, then held in single precision. A total of 0 gives 0.
float percentage(std::int64_t count, std::int64_t total_nodes);

}  // namespace vork
