#pragma once

#include <cstdint>
#include <string_view>

#include "check/line_rules.h"
#include "check/problem.h"
#include "check/raw_lines.h"

namespace vork::lists {

// Checks a weekly diff as its bytes come: its first line (the older list's
// header), that every line after it is a command or a line a command adds,
// that no count runs past the lines of the diff, and the bytes of every
// line. What C and D count is the older list's to tell, which is not here.
class DiffChecker {
 public:
  void add(std::string_view bytes);
  CheckResult finish();

 private:
  void check_line(const RawLine& line);

  RawLineCutter cutter_;
  LineEndRule line_ends_;
  CheckResult result_;
  std::uint64_t adding_ = 0;     // lines still to come of the last A
  std::uint64_t adding_at_ = 0;  // that A's line
  std::uint64_t adding_count_ = 0;
};

}  // namespace vork::lists
