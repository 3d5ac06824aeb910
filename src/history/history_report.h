#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/address.h"
#include "history/entry_texts.h"
#include "history/list_order.h"

namespace vork::history {

// What a report gives: its text for standard output, its lines for
// standard error (without "vork:"), and whether it found what was asked.
struct Report {
  std::string out;
  std::vector<std::string> notes;
  bool found = false;
};

// The history of `address` over `lists`, whose entries at the address are
// `entries` (null where a list misses it), in the lists of `network` or,
// without one, of the network whose lists hold the address most often.
Report history_report(const std::vector<ListFacts>& lists,
                      const std::vector<std::optional<EntryTexts>>& entries,
                      const Address& address,
                      const std::optional<std::string>& network, bool json);

}  // namespace vork::history
