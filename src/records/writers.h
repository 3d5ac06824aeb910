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
// census columns are those that any of the records has, sorted.
std::string csv_table(std::span<const Record> records);

}  // namespace vork::lists
