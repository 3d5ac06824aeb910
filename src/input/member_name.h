#pragma once

#include <string_view>

namespace vork::lists {

// The member's name without the folders before it ('/' or '\' apart).
std::string_view base_name(std::string_view member);

// Whether the member's base name ends in a day of the year, 001 to 366,
// after a dot, as nodelists are named: NODELIST.362, FSXNET.050.
bool is_day_numbered(std::string_view member);

}  // namespace vork::lists
