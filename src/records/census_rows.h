#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "count/analysis.h"
#include "records/record.h"

namespace vork::lists {

// One key of a census and how many counted entries have it. The key is the
// list's own bytes (a zone's number in digits).
struct CensusItem {
  std::string key;
  std::uint64_t count = 0;
};

// A census as the records give it: keys trimmed of blanks, keys that are
// then the same counted as one, speeds in the order of their number (texts
// that begin with none after them), flags in the order of their text,
// zones by number.
struct CensusView {
  std::vector<CensusItem> speeds;
  std::vector<CensusItem> flags;
  std::vector<CensusItem> zones;
};

CensusView census_view(const Census& census);

// The census in long form, one row for each key of a list that was read:
// the CSV (RFC 4180) header row, and a record's rows.
std::string census_csv_header();
std::string census_csv_rows(const Record& record);
// The same rows as JSON Lines.
std::string census_json_rows(const Record& record);

}  // namespace vork::lists
