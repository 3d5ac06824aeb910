#pragma once

#include <optional>
#include <string>

#include "nodes/node_rows.h"

namespace vork::nodes {

// The list a row comes from, as the rows name it.
struct RowList {
  std::string file;                    // as typed
  std::optional<std::string> member;   // inside an archive
  std::optional<std::string> network;  // from the header line
  std::optional<std::string> date;     // ISO 8601
};

// The columns of a row, in order, for the CSV header and the JSON keys.
inline constexpr const char* kRowColumns[] = {
    "file",     "member", "network", "date",  "line",    "keyword",
    "zone",     "region", "net",     "node",  "address", "name",
    "location", "sysop",  "phone",   "speed", "flags",   "duplicate"};

// The CSV header row (RFC 4180, CR LF).
std::string csv_row_header();
// One row as CSV (CR LF) and as a line of JSON (LF), appended to `out`. The
// list's texts are read as ISO-8859-1, the file name as UTF-8 where it is
// valid; everything written is UTF-8.
void put_csv_row(std::string& out, const RowList& list, const NodeRow& row);
void put_json_row(std::string& out, const RowList& list, const NodeRow& row);

}  // namespace vork::nodes
