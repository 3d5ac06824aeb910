#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace vork::history {

// What the history faces need of a list besides its entries.
struct ListFacts {
  std::string name;  // for messages: "FILE" or "FILE (MEMBER)"
  std::optional<std::string> network;  // UTF-8, as the header names it
  std::optional<std::string> date;     // ISO 8601
};

// A record's facts: its name, and its header's network and date.
ListFacts facts_of(const lists::Record& record);

// The key lists of one network share: the name without letter case; empty
// for a list that names none, so that such lists are one network.
std::string network_key(const std::optional<std::string>& network);

// How messages call a network: its name, or "no network" when it has none.
std::string network_title(const std::optional<std::string>& network);

// The lists to follow, as indexes into `lists` in date order: an undated
// list is left out, and so is a list of a network and date met before (the
// first in `lists` is kept). Each one left out gets a line in `notes`.
std::vector<std::size_t> dated_lists(const std::vector<ListFacts>& lists,
                                     std::vector<std::string>& notes);

}  // namespace vork::history
