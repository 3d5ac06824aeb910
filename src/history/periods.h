#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "history/entry_texts.h"

namespace vork::history {

// One list of a history, in date order, and the address's entry in it.
struct Sighting {
  std::string date;
  std::optional<EntryTexts> entry;  // null: the address is missing
};

// A run of consecutive lists that give the address the same fields.
struct Period {
  std::string first, last;  // dates
  std::size_t lists = 0;
  EntryTexts entry;
  // Missing from the list before, and from how many lists since the
  // period before (or since the first list).
  bool gap_before = false;
  std::size_t gap_lists = 0;
  std::string gap_first, gap_last;
  // The fields that differ from the period before.
  std::array<bool, kFieldCount> changed{};
};

// An address's periods, and the lists after the last that miss it.
struct History {
  std::vector<Period> periods;
  std::size_t missing_after = 0;
  std::string missing_after_first, missing_after_last;
};

// The history of one address over its network's lists in date order.
History history_of(const std::vector<Sighting>& sightings);

}  // namespace vork::history
