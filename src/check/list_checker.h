#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/first_lines.h"
#include "check/line_rules.h"
#include "check/problem.h"
#include "records/list_header.h"

namespace vork::lists {

// What the rules of single lines found in a run of whole lines.
struct SliceFindings;

// Checks a nodelist against the standard as its bytes come: every rule on
// every line that is no comment, each on its own, so that a line with too
// few fields is still checked for its keyword, number and address. The
// names of the rules are fixed; the manual lists them all.
//
// The bytes are gathered in blocks of whole lines. The rules of single
// lines run on the slices of a block on threads, while the CRC is summed;
// then the entries are placed in the list's tree, in order, for the
// structure and duplicate_address rules. Memory grows with the block and
// the longest line, and the addresses seen.
class ListChecker {
 public:
  // `threads`: how many slices a block is checked in at most.
  explicit ListChecker(unsigned threads = 1) : threads_(threads) {}
  // The next bytes of the file, as read.
  void add(std::string_view bytes);
  // At the end of the file: the rules that need all of it (crc, eof).
  CheckResult finish();

 private:
  // Checks the block's whole lines (all of them at the end) and keeps the
  // rest for the next.
  void check_block(bool at_end);
  void take_findings(SliceFindings& findings);
  // structure and duplicate_address for an entry of a known keyword.
  void place_entry(std::uint64_t line, std::string_view keyword,
                   std::uint32_t number);

  unsigned threads_;
  std::string block_;
  TextEnd end_;
  LineEndRule line_ends_;
  ListSummer summer_;
  CheckResult result_;
  bool entry_seen_ = false;  // a data line before this one
  // Where in the list's tree the lines are: 0 before any.
  std::uint32_t zone_ = 0;
  std::uint32_t net_ = 0;
  std::uint64_t zone_line_ = 0;  // the current zone's first Zone line
  bool above_net_ = false;       // a Zone or Region line was seen
  bool in_branch_ = false;       // any administrative line was seen
  // The line that first used each Zone number, each (zone, Region or Host
  // number), and each node's address.
  FirstLines zones_;
  FirstLines nets_;
  FirstLines addresses_;
};

}  // namespace vork::lists
