/*
 * Cuts a member's name after its last slash or backslash and tests whether the rest ends in a day
 * number.
 */
#include "input/member_name.h"

namespace vork::lists {

std::string_view base_name(std::string_view member) {
  const std::size_t slash = member.find_last_of("/\\");
  return slash == std::string_view::npos ? member : member.substr(slash + 1);
}

bool is_day_numbered(std::string_view member) {
  const std::string_view name = base_name(member);
  // Five is one character, the dot and three digits, so a bare .362 is refused.
  if (name.size() < 5 || name[name.size() - 4] != '.') {
    return false;
  }
  int day = 0;
  for (const char c : name.substr(name.size() - 3)) {
    if (c < '0' || c > '9') {
      return false;
    }
    day = day * 10 + (c - '0');
  }
  return day >= 1 && day <= 366;
}

}  // namespace vork::lists
