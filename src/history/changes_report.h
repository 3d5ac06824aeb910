#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_report.h"
#include "history/list_scan.h"

namespace vork::history {

// A list as --changes compares it.
struct ChangedList {
  ListFacts facts;
  ComparedList list;
};

// What changed from `older` to `newer` (both with their texts kept): a
// summary of the counts in all, by zone and by region, then each address
// added, removed or changed. Lists of two networks are refused.
Report changes_report(const ChangedList& older, const ChangedList& newer,
                      bool json);

// The weekly churn: for each pair of consecutive lists of one network in
// date order (of `network` alone when it is given), the addresses added,
// removed and changed, as CSV or JSON Lines.
Report churn_report(const std::vector<ChangedList>& lists,
                    const std::optional<std::string>& network, bool json);

}  // namespace vork::history
