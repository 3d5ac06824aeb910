#pragma once

#include <optional>
#include <string>

#include "nodes/node_rows.h"
#include "nodes/row_blocks.h"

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

// Writes the rows of one list, CSV (CR LF) or JSON Lines (LF). The list's
// texts are read as ISO-8859-1, the file name as UTF-8 where it is valid;
// everything written is UTF-8. The cells every row of the list shares are
// made once.
class RowWriter {
 public:
  RowWriter(const RowList& list, bool json);
  void put(RowSink& out, const NodeRow& row) const;
  void put(std::string& out, const NodeRow& row) const;

 private:
  // A row whose fields need no quoting, escaping or conversion.
  void put_plain(RowSink& out, const NodeRow& row,
                 std::size_t field_bytes) const;
  void put_csv(std::string& out, const NodeRow& row) const;
  void put_json(std::string& out, const NodeRow& row) const;

  bool json_;
  std::string list_cells_;       // file, member, network and date, with commas
  mutable std::string scratch_;  // a row that needs more than copying
  // The cells of the net the rows are in, made again when it changes: its
  // zone, region and net, and the head of its addresses ("2:240/").
  void know_place(const NodePlace& place) const;
  mutable bool place_known_ = false;
  mutable std::optional<std::uint32_t> zone_, region_, net_;
  mutable std::string place_cells_;
  mutable std::string address_head_;
};

}  // namespace vork::nodes
