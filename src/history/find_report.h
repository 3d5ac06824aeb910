#pragma once

#include <optional>
#include <string>
#include <vector>

#include "history/history_report.h"
#include "history/list_scan.h"

namespace vork::history {

// The addresses whose name, location or sysop holds the text looked for:
// one line for each address, field and text, with the first and last date
// it was listed so and in how many lists. `hits[i]` are list i's; only the
// lists of `network` count when it is given.
Report find_report(const std::vector<ListFacts>& lists,
                   const std::vector<std::vector<FindHit>>& hits,
                   const std::string& text,
                   const std::optional<std::string>& network, bool json);

}  // namespace vork::history
