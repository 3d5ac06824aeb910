#pragma once

#include <array>
#include <string_view>

#include "count/modem_tally.h"

namespace vork {

// One item of the report: the counter slot it shows, its key in records and
// its label on the screen. Slot 0 never counts anything: it stands for the
// 14400 item, which the report predates and always shows as 0.
struct ReportItem {
  int slot;
  std::string_view key;
  std::string_view label;
};

// In the order the report shows them.
inline constexpr std::array<ReportItem, 21> kReportItems{{
    {k300, "s300", "300"},
    {k1200, "s1200", "1200"},
    {k2400, "s2400", "2400"},
    {k4800, "s4800", "4800"},
    {k9600, "s9600", "9600"},
    {0, "s14400", "14400"},
    {kHst, "hst", "HST"},
    {kPep, "pep", "PEP"},
    {kV32, "v32", "v.32"},
    {kV32bis, "v32bis", "v.32bis"},
    {kV42, "v42", "v.42"},
    {kV42bis, "v42bis", "v.42bis"},
    {kMnp, "mnp", "MNP"},
    {kOldUsrDs, "old_usr_ds", "Old USR DS"},
    {kNewUsrDs, "new_usr_ds", "New USR DS"},
    {kOnlyV32, "only_v32", "Only v.32"},
    {kOnlyHst, "only_hst", "Only HST"},
    {kV32AndV32bis, "v32_v32bis", "v.32 & v.32bis"},
    {kV32AndPep, "v32_pep", "v.32 & PEP"},
    {kOnlyPep, "only_pep", "Only PEP"},
    {kCombinationErrors, "c_errors", "*C Errors"},
}};

// The five speed counts together: the base of every percentage.
inline std::int64_t total_nodes(const Counters& ctrs) {
  return ctrs[k300] + ctrs[k1200] + ctrs[k2400] + ctrs[k4800] + ctrs[k9600];
}

}  // namespace vork
