#pragma once

// Generated weekly lists for the tests and the benchmark: a list shaped like
// a real one (header comments, Zone, Region, Host, Hub and node lines) whose
// first line states its date, day number and CRC, and the lists of the weeks
// after it, each with lines deleted, added and changed at its start, in its
// middle, at its end and here and there. The same seed gives the same lists.

#include <cstdint>
#include <string>
#include <vector>

namespace vork::lists::testing {

class WeeklyLists {
 public:
  WeeklyLists(int entries, std::uint64_t seed);

  // This week's list as the network distributes it: CR LF line ends and a
  // closing byte 26.
  std::string list() const;
  // Moves on a week.
  void next_week();
  int week() const { return week_; }

 private:
  std::string first_line() const;
  std::string entry(int node);
  std::uint64_t next_random();
  std::size_t random_below(std::size_t n) {
    return static_cast<std::size_t>(next_random() % n);
  }

  std::vector<std::string> lines_;  // after the first line
  int week_ = 0;
  int next_node_ = 1;
  std::uint64_t random_state_;
};

}  // namespace vork::lists::testing
