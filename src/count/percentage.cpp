/*
 * Turns a count into its percentage of a total.
 */
#include "count/percentage.h"

namespace vork {

float percentage(std::int64_t count, std::int64_t total_nodes) {
  if (total_nodes == 0) {
    return 0.0F;
  }
  constexpr float kHundred = 100.0F;
  // Integer division would drop the fraction: 1 of 8 gives 12.5.
  return static_cast<float>(static_cast<double>(count) /
                            static_cast<double>(total_nodes) *
                            static_cast<double>(kHundred));
}

}  // namespace vork
