/*
 * Opens an existing SQLite file for reading and answers questions about the lists and nodes in it.
 * An object is handed out only after the file type, application id and schema version have passed,
 * so the queries can count on their tables. Each query prepares its statement, appends the rows to
 * the caller's vector and finalizes the statement again; a failure gives false and SQLite's
 * message. The two node searches differ in their SQL and share one loop that reads the columns by
 * position.
 */
#include "store/node_queries.h"

#include <sys/stat.h>

#include "store/node_store.h"

namespace vork::store {
namespace {

std::optional<std::string> optional_text(sqlite3_stmt* statement, int column) {
  if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
    return std::nullopt;
  }
  // The text is fetched before its length, because fetching may convert the value to UTF-8 and the
  // byte count must be of the converted form.
  const unsigned char* text = sqlite3_column_text(statement, column);
  return std::string(
      reinterpret_cast<const char*>(text),
      static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::string text(sqlite3_stmt* statement, int column) {
  return optional_text(statement, column).value_or("");
}

// The order is fixed: entries reads the list id from column 0, the address from 1 and the seven
// texts from 2 to 8.
constexpr const char* kEntryColumns =
    "n.list_id, n.address, n.keyword, n.name, n.location, n.sysop, n.phone, "
    "n.speed, n.flags";

}  // namespace

std::unique_ptr<NodeQueries> NodeQueries::open(const std::string& path,
                                               std::string& reason) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &status) != 0) {
    reason = "no such file";
    return nullptr;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = "not a regular file";
    return nullptr;
  }
  sqlite3* db = nullptr;
  // Without SQLite's mutex the connection must not be used by two threads at once.
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open usually still leaves a handle, which holds the message and must be closed. The
    // message is copied first, as closing frees it; closing a null handle does nothing.
    reason = db != nullptr ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    return nullptr;
  }
  // From here on the object owns the connection, so each early return below closes it.
  std::unique_ptr<NodeQueries> queries(new NodeQueries(db));
  // Set before the first query, so that a lock held by a writer is waited for, up to ten seconds,
  // instead of failing at once.
  sqlite3_busy_timeout(db, 10000);
  const std::int64_t application = query_number(db, "PRAGMA application_id");
  const std::int64_t version = query_number(db, "PRAGMA user_version");
  if (application != kApplicationId) {
    reason = "not a vork database";
    return nullptr;
  }
  // The queries read what every schema since the first holds.
  if (version < kFirstSchemaVersion || version > kSchemaVersion) {
    reason = "a vork database of schema " + std::to_string(version) +
             "; this vork reads schemas " +
             std::to_string(kFirstSchemaVersion) + " to " +
             std::to_string(kSchemaVersion);
    return nullptr;
  }
  return queries;
}

// sqlite3_close refuses while statements are open, so every method must finalize its own before it
// returns.
NodeQueries::~NodeQueries() { sqlite3_close(db_); }

// Rows are added behind what `out` already holds, and those read before an error stay there.
bool NodeQueries::lists(std::vector<List>& out, std::string& reason) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_,
                         "SELECT id, file, member, network, date FROM lists "
                         "ORDER BY id",
                         -1, &statement, nullptr) != SQLITE_OK) {
    reason = sqlite3_errmsg(db_);
    return false;
  }
  int stepped = 0;
  while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
    out.push_back({sqlite3_column_int64(statement, 0), text(statement, 1),
                   optional_text(statement, 2), optional_text(statement, 3),
                   optional_text(statement, 4)});
  }
  if (stepped != SQLITE_DONE) {
    // Read before the statement is finalized, while the message is still that of the failed step.
    reason = sqlite3_errmsg(db_);
  }
  sqlite3_finalize(statement);
  return stepped == SQLITE_DONE;
}

// `sql` must select kEntryColumns and have ?1 as its one parameter; however often ?1 occurs, a
// single binding fills it.
bool NodeQueries::entries(const char* sql, const std::string& value,
                          std::vector<Entry>& out, std::string& reason) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
    reason = sqlite3_errmsg(db_);
    return false;
  }
  // SQLITE_STATIC saves a copy: `value` outlives the statement, which is finalized below.
  sqlite3_bind_text(statement, 1, value.data(), static_cast<int>(value.size()),
                    SQLITE_STATIC);
  int stepped = 0;
  while ((stepped = sqlite3_step(statement)) == SQLITE_ROW) {
    Entry entry;
    entry.list_id = sqlite3_column_int64(statement, 0);
    entry.address = text(statement, 1);
    for (int i = 0; i < 7; ++i) {
      entry.texts[static_cast<std::size_t>(i)] = text(statement, i + 2);
    }
    out.push_back(std::move(entry));
  }
  if (stepped != SQLITE_DONE) {
    reason = sqlite3_errmsg(db_);
  }
  sqlite3_finalize(statement);
  return stepped == SQLITE_DONE;
}

bool NodeQueries::entries_at(const std::string& address,
                             std::vector<Entry>& out, std::string& reason) {
  // The index on the address finds the rows; the first of a list is the
  // one of the lowest line.
  const std::string sql = std::string("SELECT ") + kEntryColumns +
                          " FROM nodes n WHERE n.address = ?1 "
                          "ORDER BY n.list_id, n.line";
  // Collected apart, so that a failed query leaves `out` as it was.
  std::vector<Entry> all;
  if (!entries(sql.c_str(), address, all, reason)) {
    return false;
  }
  for (Entry& entry : all) {
    // Comparing with the last entry is enough because the rows come sorted by list: for lists 3,
    // 3, 5 the first and third rows are kept.
    if (out.empty() || out.back().list_id != entry.list_id) {
      out.push_back(std::move(entry));
    }
  }
  return true;
}

// The caller must pass `folded` already in lower case and with blanks for underscores, since only
// the columns are folded here. "New_York" becomes "new york", where instr finds "york" at 5, which
// is above 0. Searching inside computed text cannot use an index, so the whole table is read.
bool NodeQueries::entries_holding(const std::string& folded,
                                  std::vector<Entry>& out,
                                  std::string& reason) {
  // SQLite's lower() changes ASCII letters alone, as --find does.
  const std::string sql =
      std::string("SELECT ") + kEntryColumns +
      " FROM nodes n WHERE n.address IS NOT NULL AND ("
      "instr(lower(replace(n.name, '_', ' ')), ?1) > 0 OR "
      "instr(lower(replace(n.location, '_', ' ')), ?1) > 0 OR "
      "instr(lower(replace(n.sysop, '_', ' ')), ?1) > 0) "
      "ORDER BY n.list_id, n.line";
  return entries(sql.c_str(), folded, out, reason);
}

}  // namespace vork::store
