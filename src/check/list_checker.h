#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/line_rules.h"
#include "check/problem.h"
#include "check/raw_lines.h"
#include "records/list_header.h"

namespace vork::lists {

// Checks a nodelist against the standard as its bytes come, line by line:
// every rule on every line that is no comment, each on its own, so that a
// line with too few fields is still checked for its keyword, number and
// address. The names of the rules are fixed; the manual lists them all.
class ListChecker {
 public:
  // The next bytes of the file, as read.
  void add(std::string_view bytes);
  // At the end of the file: the rules that need all of it (crc, eof).
  CheckResult finish();

 private:
  void check_line(const RawLine& line);
  void check_entry(const RawLine& line);
  // structure and duplicate_address for an entry of a known keyword.
  void place_entry(std::uint64_t line, std::string_view keyword,
                   std::uint32_t number);
  void report_repeated_addresses();

  RawLineCutter cutter_;
  LineEndRule line_ends_;
  ListSummer summer_;
  CheckResult result_;
  bool entry_seen_ = false;  // a data line before this one
  // Where in the list's tree the lines are: 0 before any.
  std::uint32_t zone_ = 0;
  std::uint32_t net_ = 0;
  bool above_net_ = false;  // a Zone or Region line was seen
  bool in_branch_ = false;  // any administrative line was seen
  // The line that first used each Zone number, each (zone, Region or Host
  // number), and each node's address.
  std::unordered_map<std::uint32_t, std::uint64_t> zones_;
  std::unordered_map<std::uint64_t, std::uint64_t> nets_;
  // Each node's address and line, in the order of the lines: sorted at the
  // end, so that the repeats of an address stand together.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> addresses_;
};

}  // namespace vork::lists
