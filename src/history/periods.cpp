/*
 * Folds sightings into periods in one pass. Each sighting extends the last period, opens a new
 * one, or adds to a count of misses that the next period takes as its gap. The input must already
 * be in date order, as dates are not compared here.
 */
#include "history/periods.h"

namespace vork::history {

History history_of(const std::vector<Sighting>& sightings) {
  History history;
  std::vector<Period>& periods = history.periods;
  std::size_t missing = 0;
  std::string missing_first, missing_last;
  bool open = false;  // the list before carried the last period on
  for (const Sighting& sighting : sightings) {
    if (!sighting.entry) {
      if (missing == 0) {
        missing_first = sighting.date;
      }
      missing_last = sighting.date;
      ++missing;
      // Without this, the same entry after a gap would extend the old period and hide the gap.
      open = false;
      continue;
    }
    if (open && periods.back().entry == *sighting.entry) {
      periods.back().last = sighting.date;
      ++periods.back().lists;
      continue;
    }
    Period period;
    period.first = period.last = sighting.date;
    period.lists = 1;
    period.entry = *sighting.entry;
    period.gap_before = missing != 0;
    period.gap_lists = missing;
    // With no gap these may hold an earlier gap's dates, so they count only when gap_before is
    // true.
    period.gap_first = missing_first;
    period.gap_last = missing_last;
    if (!periods.empty()) {
      // The comparison reaches across a gap, so a period after one may have no changed field.
      for (std::size_t i = 0; i < kFieldCount; ++i) {
        period.changed[i] = period.entry[i] != periods.back().entry[i];
      }
    }
    periods.push_back(std::move(period));
    missing = 0;
    open = true;
  }
  history.missing_after = missing;
  if (missing != 0) {
    history.missing_after_first = missing_first;
    history.missing_after_last = missing_last;
  }
  return history;
}

}  // namespace vork::history
