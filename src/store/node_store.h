#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>

#include "nodes/node_rows.h"
#include "nodes/row_writers.h"
#include "records/record.h"

namespace vork::store {

// The schema this build writes; a database of a later one is left alone,
// one of an earlier one (from kFirstSchemaVersion on) is brought up to it
// by the first load.
inline constexpr int kSchemaVersion = 2;
inline constexpr int kFirstSchemaVersion = 1;
// PRAGMA application_id of a vork database: "vork" in ASCII.
inline constexpr std::int32_t kApplicationId = 0x766f726b;

// The single number a query gives, or -1 when it fails.
std::int64_t query_number(sqlite3* db, const char* sql);

// A SQLite database of lists and their node rows. Every list goes in by one
// transaction, so that a load stopped at any moment leaves each list whole
// or absent; the file is in WAL mode, so that it can be queried while a
// load runs. Every value from a list goes in through a bound parameter.
class NodeStore {
 public:
  // Opens the database at `path`, creating it when there is no file there.
  // Null, with the reason, for a file that is not a vork database or has a
  // later schema: such a file is not changed.
  static std::unique_ptr<NodeStore> open(const std::string& path,
                                         std::string& reason);
  ~NodeStore();
  NodeStore(const NodeStore&) = delete;
  NodeStore& operator=(const NodeStore&) = delete;

  // Whether a list with the record's network, date, computed CRC and
  // entries is in the database already.
  bool holds(const lists::Record& record, std::string& reason);

  // Starts loading a list: its row in `lists`, its census. Then `add_node`
  // for each row and `finish_list`, or `abandon_list` to leave nothing of
  // it. False, with the reason, when the database failed.
  bool begin_list(const lists::Record& record, std::string& reason);
  bool add_node(const nodes::NodeRow& row, std::string& reason);
  bool finish_list(std::string& reason);
  void abandon_list();

  // After the last list: makes the indexes that are still missing.
  bool finish_run(std::string& reason);

 private:
  explicit NodeStore(sqlite3* db) : db_(db) {}
  bool prepare(std::string& reason);
  std::string failure() const;

  sqlite3* db_;
  sqlite3_stmt* find_list_ = nullptr;
  sqlite3_stmt* insert_list_ = nullptr;
  sqlite3_stmt* insert_node_ = nullptr;
  sqlite3_stmt* insert_census_ = nullptr;
  std::string row_text_;  // the texts of the row going in
  std::int64_t list_id_ = 0;
  bool in_list_ = false;
};

}  // namespace vork::store
