#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/address_book.h"
#include "check/first_lines.h"
#include "check/line_rules.h"
#include "check/problem.h"

namespace vork::lists {

// What the rules of single lines found in a run of whole lines.
struct SliceFindings;

// Checks a nodelist against the standard as its bytes come: every rule on
// every line that is no comment, each on its own, so that a line with too
// few fields is still checked for its keyword, number and address. The
// names of the rules are fixed; the manual lists them all.
//
// The bytes are gathered in slices of whole lines. The rules of single
// lines and the CRC run on each slice on a thread as soon as it is read;
// then, in order, the slices' CRCs are joined and the entries placed in the
// list's tree, in order, for the structure and duplicate_address rules. Memory
// grows with the block and the longest line, and the addresses seen.
class ListChecker {
 public:
  // `threads`: how many slices are checked at once at most.
  explicit ListChecker(unsigned threads = 1);
  ListChecker(const ListChecker&) = delete;
  ListChecker& operator=(const ListChecker&) = delete;
  ~ListChecker();
  // The next bytes of the file, as read.
  void add(std::string_view bytes);
  // At the end of the file: the rules that need all of it (crc, eof).
  CheckResult finish();

 private:
  struct Slice;
  // Starts a slice of the gathered whole lines (all of them at the end),
  // keeping the rest for the next.
  void start_slice(bool at_end);
  // Waits for the oldest slice and takes in what it found, in line order.
  void finish_oldest_slice();
  void take_findings(SliceFindings& findings);
  // structure and duplicate_address for an entry of a known keyword.
  void place_entry(std::uint64_t line, std::string_view keyword,
                   std::uint32_t number);
  // duplicate_address for the addresses placed since the last time.
  void check_placed_addresses();

  unsigned threads_;
  std::string block_;                          // bytes not yet in a slice
  std::deque<std::unique_ptr<Slice>> slices_;  // started, in line order
  bool slices_started_ = false;
  TextEnd end_;
  LineEndRule line_ends_;
  std::uint16_t crc_ = 0;  // of the lines after the header so far
  std::optional<std::int64_t> crc_stated_;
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
  AddressBook addresses_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> placed_;  // key, line
};

}  // namespace vork::lists
