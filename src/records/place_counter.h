#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/nodelist_reader.h"

namespace vork::lists {

// The keyword an entry begins with; `node` for a plain entry.
enum class EntryKeyword { zone, region, host, hub, pvt, hold, down, node };
inline constexpr std::size_t kEntryKeywordCount = 8;

// The name a record gives the keyword: "zone", ..., "node".
std::string_view keyword_name(EntryKeyword keyword);

// A net as the zone and net number that its Zone, Region or Host line
// gives it, and the entries that stand in it.
struct NetSize {
  std::int32_t zone = 0;
  std::int32_t net = 0;
  std::uint64_t entries = 0;
};

// What a list holds by kind of entry and by place, over all its entries,
// duplicates included.
struct PlaceCounts {
  std::array<std::uint64_t, kEntryKeywordCount> keywords{};
  std::uint64_t distinct_zones = 0;    // Zone lines' figures
  std::uint64_t distinct_regions = 0;  // Region lines', within their zone
  std::uint64_t distinct_nets = 0;     // nets that entries stand in
  // The most entries first, then by zone and net.
  std::vector<NetSize> largest_nets;

  std::uint64_t of(EntryKeyword keyword) const {
    return keywords[static_cast<std::size_t>(keyword)];
  }
};

inline constexpr std::size_t kLargestNetsKept = 10;

// Counts entries by keyword and place as a list's bytes pass, in pieces of
// any size, telling entries and figures as the line reader does: carriage
// returns vanish, a byte 26 ends the text, a zero byte ends what is
// examined of a line. A Zone line opens the net of its own number, as a
// Region or Host line does; entries before any of them stand in no net.
class PlaceCounter {
 public:
  void add(std::string_view bytes);
  // Call once, at the end of the text.
  PlaceCounts finish();

 private:
  enum class State {
    line_start,
    head,        // gathering the line's first bytes
    figure,      // reading a Zone, Region or Host line's number
    seek_comma,  // a keyword line is an entry once a comma follows
    rest,        // nothing more to see before the line feed
  };

  // A zone and a number within it, in one word.
  using PlaceKey = std::uint64_t;
  static PlaceKey place_key(std::int32_t zone, std::int32_t number) {
    return (PlaceKey{static_cast<std::uint32_t>(zone)} << 32) |
           static_cast<std::uint32_t>(number);
  }

  void step(char c);
  void decide_head();
  void count_entry(EntryKeyword keyword);
  void apply_figure(std::optional<std::int32_t> value);

  State state_ = State::line_start;
  bool ended_ = false;
  std::string head_;
  EntryKeyword keyword_ = EntryKeyword::node;
  FigureParser figure_;

  std::array<std::uint64_t, kEntryKeywordCount> keywords_{};
  std::int32_t zone_ = 0;
  // A net's entries from one of its lines on; a net may come back (a list
  // of another order, a Host line twice), so the stretches are summed at
  // the end. Plain arrays: a list of nothing but Host lines holds 16 bytes
  // for each of its lines of 7 or more, and real lists a few thousand.
  struct NetStretch {
    PlaceKey net;
    std::uint64_t entries;
  };
  std::vector<NetStretch> nets_;
  std::vector<std::int32_t> zones_;  // each Zone line's figure
  std::vector<PlaceKey> regions_;    // each Region line's, with its zone
};

}  // namespace vork::lists
