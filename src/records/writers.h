#pragma once

#include <span>
#include <string>

#include "records/record.h"

namespace vork::lists {

// One record as a line of JSON (JSON Lines), line feed included. Always
// valid UTF-8: the list's texts are read in the list character set (ISO-8859-1
// unless set otherwise), the file name as
// UTF-8 where it is valid.
std::string json_line(const Record& record);

// The records as CSV (RFC 4180): one header row, then one row a record. The
// columns are the same for every run, so that the tables of many runs
// stack; the census has a long form of its own (census_rows.h).
std::string csv_table(std::span<const Record> records);
std::string csv_header();
std::string csv_row(const Record& record);

}  // namespace vork::lists
