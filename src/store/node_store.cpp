#include "store/node_store.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string_view>
#include <vector>

#include "count/report_items.h"
#include "records/text_encoding.h"

namespace vork::store {
namespace {

using lists::list_to_utf8;
using lists::name_to_utf8;

// The indexes for looking nodes up. A run makes them once its lists are in,
// when they are not there yet: built from sorted rows at the end they cost
// a fraction of what keeping them up to date row by row does, so a new
// database is loaded that way. Queries work without them, only slower.
constexpr const char* kLookupIndexes =
    "CREATE INDEX IF NOT EXISTS nodes_address ON nodes(address);\n"
    "CREATE INDEX IF NOT EXISTS nodes_sysop ON nodes(sysop);\n";

// The columns schema 2 added to `lists`: the entries by keyword, the
// zones, regions and nets, and the entries with an internet address. The
// keyword counts end in _entries so that no column of `lists` shares a
// name with one of `nodes`, and a query that joins them need not say
// whose `zone` it means.
std::string places_column(std::size_t keyword) {
  return std::string(
             lists::keyword_name(static_cast<lists::EntryKeyword>(keyword))) +
         "_entries";
}

std::vector<std::string> places_columns() {
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < lists::kEntryKeywordCount; ++i) {
    columns.push_back(places_column(i));
  }
  for (const char* column :
       {"distinct_zones", "distinct_regions", "distinct_nets", "internet"}) {
    columns.emplace_back(column);
  }
  return columns;
}

// The lists' fixed fields, then one count column for each report item,
// then the places.
std::string schema() {
  std::string lists =
      "CREATE TABLE lists ("
      "id INTEGER PRIMARY KEY, file TEXT NOT NULL, member TEXT, "
      "rebuilt_from TEXT, network TEXT, date TEXT, day INTEGER, "
      "crc_stated INTEGER, crc_computed INTEGER NOT NULL, crc_ok INTEGER, "
      "lines INTEGER NOT NULL, entries INTEGER NOT NULL, "
      "counted INTEGER NOT NULL, duplicates INTEGER NOT NULL, "
      "total INTEGER NOT NULL";
  for (const ReportItem& item : kReportItems) {
    lists += ", " + std::string(item.key) + " INTEGER NOT NULL";
  }
  // Null for a list loaded by a vork of schema 1.
  for (const std::string& column : places_columns()) {
    lists += ", " + column + " INTEGER";
  }
  lists += ");\n";
  return "CREATE TABLE vork_schema (version INTEGER NOT NULL);\n" + lists +
         "CREATE TABLE nodes ("
         "list_id INTEGER NOT NULL REFERENCES lists(id), "
         "line INTEGER NOT NULL, keyword TEXT NOT NULL, zone INTEGER, "
         "region INTEGER, net INTEGER, node INTEGER, address TEXT, "
         "name TEXT NOT NULL, location TEXT NOT NULL, sysop TEXT NOT NULL, "
         "phone TEXT NOT NULL, speed TEXT NOT NULL, flags TEXT NOT NULL, "
         "duplicate INTEGER NOT NULL, PRIMARY KEY (list_id, line)) "
         "WITHOUT ROWID;\n"
         "CREATE TABLE census ("
         "list_id INTEGER NOT NULL REFERENCES lists(id), "
         "kind TEXT NOT NULL, key TEXT NOT NULL, count INTEGER NOT NULL);\n"
         "CREATE INDEX lists_identity ON lists(network, date, crc_computed, "
         "entries);\n"
         "CREATE INDEX census_list ON census(list_id);\n"
         "INSERT INTO vork_schema VALUES (" +
         std::to_string(kSchemaVersion) +
         ");\n"
         "PRAGMA user_version = " +
         std::to_string(kSchemaVersion) +
         ";\n"
         "PRAGMA application_id = " +
         std::to_string(kApplicationId) + ";\n";
}

// From schema 1 to this one.
std::string upgrade() {
  std::string sql;
  for (const std::string& column : places_columns()) {
    sql += "ALTER TABLE lists ADD COLUMN " + column + " INTEGER;\n";
  }
  return sql +
         "UPDATE vork_schema SET version = " + std::to_string(kSchemaVersion) +
         ";\nPRAGMA user_version = " + std::to_string(kSchemaVersion) + ";\n";
}

std::string insert_list_sql() {
  std::string columns =
      "file, member, rebuilt_from, network, date, day, crc_stated, "
      "crc_computed, crc_ok, lines, entries, counted, duplicates, total";
  std::string values = "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?";
  for (const ReportItem& item : kReportItems) {
    columns += ", " + std::string(item.key);
    values += ", ?";
  }
  for (const std::string& column : places_columns()) {
    columns += ", " + column;
    values += ", ?";
  }
  return "INSERT INTO lists (" + columns + ") VALUES (" + values + ")";
}

bool execute(sqlite3* db, const std::string& sql, std::string& reason) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    reason = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
  }
  return true;
}

// Binds a text that lives until the statement has run.
void bind_text(sqlite3_stmt* statement, int at, std::string_view text) {
  sqlite3_bind_text(statement, at, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

void bind_optional_text(sqlite3_stmt* statement, int at,
                        const std::optional<std::string>& text) {
  if (text) {
    bind_text(statement, at, *text);
  } else {
    sqlite3_bind_null(statement, at);
  }
}

template <typename Number>
void bind_optional_number(sqlite3_stmt* statement, int at,
                          const std::optional<Number>& value) {
  if (value) {
    sqlite3_bind_int64(statement, at, static_cast<std::int64_t>(*value));
  } else {
    sqlite3_bind_null(statement, at);
  }
}

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return list_to_utf8(text);
}

// What an existing file is, found without writing to it: its first bytes,
// then, for a SQLite file, what a read-only connection sees (the WAL
// included). Empty when it is a vork database this build can add to.
std::string refusal(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char magic[16] = {};
  in.read(magic, sizeof magic);
  if (in.gcount() == 0) {
    return {};  // an empty file is an empty database
  }
  if (in.gcount() < static_cast<std::streamsize>(sizeof magic) ||
      std::memcmp(magic, "SQLite format 3", sizeof magic) != 0) {
    return "not a vork database";
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    std::string reason = db != nullptr ? sqlite3_errmsg(db) : "cannot be read";
    sqlite3_close(db);
    return reason;
  }
  const std::int64_t tables =
      query_number(db, "SELECT count(*) FROM sqlite_schema");
  const std::int64_t application = query_number(db, "PRAGMA application_id");
  const std::int64_t version = query_number(db, "PRAGMA user_version");
  std::string reason;
  if (tables < 0) {
    reason = "not a vork database (" + std::string(sqlite3_errmsg(db)) + ")";
  } else if (application != kApplicationId &&
             (tables > 0 || application != 0 || version != 0)) {
    reason = "not a vork database";
  } else if (version > kSchemaVersion) {
    reason = "a vork database of a later schema (" + std::to_string(version) +
             "); this vork writes schema " + std::to_string(kSchemaVersion);
  } else if (tables > 0 && version < kFirstSchemaVersion) {
    reason = "a vork database of an unknown schema (" +
             std::to_string(version) + ")";
  }
  sqlite3_close(db);
  return reason;
}

}  // namespace

std::unique_ptr<NodeStore> NodeStore::open(const std::string& path,
                                           std::string& reason) {
  // The store is used from one thread, and SQLite's own count of its memory
  // would take a lock at every allocation.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) {
      reason = "not a regular file";
      return nullptr;
    }
    reason = refusal(path);
    if (!reason.empty()) {
      return nullptr;
    }
  }
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
      nullptr);
  if (opened != SQLITE_OK) {
    reason = db != nullptr ? sqlite3_errmsg(db) : "cannot be opened";
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<NodeStore> store(new NodeStore(db));
  sqlite3_busy_timeout(db, 10000);
  // Larger pages are fewer to write, twice each in WAL mode; the size holds
  // for a new file only.
  if (!execute(db,
               "PRAGMA page_size = 16384; "
               "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
               "PRAGMA cache_size = -16384; PRAGMA wal_autocheckpoint = 4096;",
               reason)) {
    return nullptr;
  }
  // A new database gets its schema; another run may be making it at the
  // same moment, so it is made under the write lock, if still missing.
  if (!execute(db, "BEGIN IMMEDIATE", reason)) {
    return nullptr;
  }
  const std::int64_t tables =
      query_number(db, "SELECT count(*) FROM sqlite_schema");
  if (tables == 0 && !execute(db, schema(), reason)) {
    execute(db, "ROLLBACK", reason);
    return nullptr;
  }
  // A database of an earlier schema gets the columns added since; the
  // lists already in it have none of their figures.
  if (tables > 0 && query_number(db, "PRAGMA user_version") < kSchemaVersion &&
      !execute(db, upgrade(), reason)) {
    std::string ignored;
    execute(db, "ROLLBACK", ignored);
    return nullptr;
  }
  if (!execute(db, "COMMIT", reason) || !store->prepare(reason)) {
    return nullptr;
  }
  return store;
}

bool NodeStore::prepare(std::string& reason) {
  const std::string insert_list = insert_list_sql();
  const struct {
    const char* sql;
    sqlite3_stmt** statement;
  } statements[] = {
      {"SELECT 1 FROM lists WHERE network IS ? AND date IS ? AND "
       "crc_computed = ? AND entries = ? LIMIT 1",
       &find_list_},
      {insert_list.c_str(), &insert_list_},
      {"INSERT INTO nodes VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
       &insert_node_},
      {"INSERT INTO census VALUES (?, ?, ?, ?)", &insert_census_},
  };
  for (const auto& each : statements) {
    if (sqlite3_prepare_v2(db_, each.sql, -1, each.statement, nullptr) !=
        SQLITE_OK) {
      reason = failure();
      return false;
    }
  }
  return true;
}

NodeStore::~NodeStore() {
  if (in_list_) {
    abandon_list();
  }
  for (sqlite3_stmt* statement :
       {find_list_, insert_list_, insert_node_, insert_census_}) {
    sqlite3_finalize(statement);
  }
  sqlite3_close(db_);
}

std::string NodeStore::failure() const { return sqlite3_errmsg(db_); }

bool NodeStore::holds(const lists::Record& record, std::string& reason) {
  sqlite3_reset(find_list_);
  sqlite3_clear_bindings(find_list_);
  std::optional<std::string> network;
  std::optional<std::string> date;
  std::int64_t crc = 0;
  if (record.header) {
    if (record.header->network) {
      network = list_to_utf8(*record.header->network);
    }
    date = record.header->date;
    crc = record.header->crc_computed;
  }
  bind_optional_text(find_list_, 1, network);
  bind_optional_text(find_list_, 2, date);
  sqlite3_bind_int64(find_list_, 3, crc);
  sqlite3_bind_int64(find_list_, 4,
                     static_cast<std::int64_t>(record.analysis.entries));
  const int stepped = sqlite3_step(find_list_);
  if (stepped != SQLITE_ROW && stepped != SQLITE_DONE) {
    reason = failure();
    return false;
  }
  return stepped == SQLITE_ROW;
}

bool NodeStore::begin_list(const lists::Record& record, std::string& reason) {
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    reason = failure();
    return false;
  }
  in_list_ = true;
  sqlite3_stmt* s = insert_list_;
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  const Analysis& analysis = record.analysis;
  bind_text(s, 1, name_to_utf8(record.file));
  bind_optional_text(s, 2,
                     record.member ? std::optional(name_to_utf8(*record.member))
                                   : std::nullopt);
  bind_optional_text(s, 3,
                     record.rebuilt_from
                         ? std::optional(name_to_utf8(*record.rebuilt_from))
                         : std::nullopt);
  if (record.header) {
    const lists::ListHeader& header = *record.header;
    bind_optional_text(s, 4,
                       header.network
                           ? std::optional(list_to_utf8(*header.network))
                           : std::nullopt);
    bind_optional_text(s, 5, header.date);
    bind_optional_number(s, 6, header.day);
    bind_optional_number(s, 7, header.crc_stated);
    sqlite3_bind_int64(s, 8, header.crc_computed);
    bind_optional_number(s, 9, header.crc_ok());
  } else {
    sqlite3_bind_int64(s, 8, 0);
  }
  sqlite3_bind_int64(s, 10, static_cast<std::int64_t>(analysis.lines));
  sqlite3_bind_int64(s, 11, static_cast<std::int64_t>(analysis.entries));
  sqlite3_bind_int64(s, 12, static_cast<std::int64_t>(analysis.counted()));
  sqlite3_bind_int64(s, 13, analysis.dup_numbers);
  sqlite3_bind_int64(s, 14, analysis.total());
  int at = 15;
  for (const ReportItem& item : kReportItems) {
    sqlite3_bind_int64(s, at++, analysis.ctrs[item.slot]);
  }
  const lists::PlaceCounts& places = record.places;
  for (const std::uint64_t count : places.keywords) {
    sqlite3_bind_int64(s, at++, static_cast<std::int64_t>(count));
  }
  for (const std::uint64_t count :
       {places.distinct_zones, places.distinct_regions, places.distinct_nets,
        analysis.census.internet_entries}) {
    sqlite3_bind_int64(s, at++, static_cast<std::int64_t>(count));
  }
  if (sqlite3_step(s) != SQLITE_DONE) {
    reason = failure();
    abandon_list();
    return false;
  }
  list_id_ = sqlite3_last_insert_rowid(db_);

  // The census in long form, keys trimmed of blanks.
  std::map<std::pair<std::string, std::string>, std::uint64_t> census;
  for (const auto& [speed, count] : analysis.census.speeds) {
    census[{"speed", trimmed(speed)}] += count;
  }
  for (const auto& [flag, count] : analysis.census.flags) {
    census[{"flag", trimmed(flag)}] += count;
  }
  for (const auto& [zone, count] : analysis.census.zones) {
    census[{"zone", std::to_string(zone)}] += count;
  }
  for (const auto& [item, count] : census) {
    sqlite3_stmt* c = insert_census_;
    sqlite3_reset(c);
    sqlite3_bind_int64(c, 1, list_id_);
    bind_text(c, 2, item.first);
    bind_text(c, 3, item.second);
    sqlite3_bind_int64(c, 4, static_cast<std::int64_t>(count));
    if (sqlite3_step(c) != SQLITE_DONE) {
      reason = failure();
      abandon_list();
      return false;
    }
  }
  return true;
}

bool NodeStore::add_node(const nodes::NodeRow& row, std::string& reason) {
  sqlite3_stmt* s = insert_node_;
  sqlite3_reset(s);
  sqlite3_bind_int64(s, 1, list_id_);
  sqlite3_bind_int64(s, 2, static_cast<std::int64_t>(row.line));
  bind_optional_number(s, 4, row.place.zone);
  bind_optional_number(s, 5, row.place.region);
  bind_optional_number(s, 6, row.place.net);
  bind_optional_number(s, 7, row.place.node);
  // The texts in UTF-8, one after another in one buffer that stays as it
  // is until the row has gone in, so that SQLite need not copy them.
  const nodes::EntryFields& f = row.fields;
  const std::string_view texts[] = {row.keyword, f.name,  f.location, f.sysop,
                                    f.phone,     f.speed, f.flags};
  row_text_.clear();
  std::size_t ends[std::size(texts)];
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    lists::append_list_text(row_text_, texts[i]);
    ends[i] = row_text_.size();
  }
  const std::string address = row.place.address();
  const int columns[] = {3, 9, 10, 11, 12, 13, 14};
  for (std::size_t i = 0, begin = 0; i < std::size(texts); begin = ends[i++]) {
    sqlite3_bind_text(s, columns[i], row_text_.data() + begin,
                      static_cast<int>(ends[i] - begin), SQLITE_STATIC);
  }
  if (address.empty()) {
    sqlite3_bind_null(s, 8);
  } else {
    sqlite3_bind_text(s, 8, address.data(), static_cast<int>(address.size()),
                      SQLITE_STATIC);
  }
  sqlite3_bind_int(s, 15, row.duplicate ? 1 : 0);
  if (sqlite3_step(s) != SQLITE_DONE) {
    reason = failure();
    return false;
  }
  return true;
}

bool NodeStore::finish_list(std::string& reason) {
  in_list_ = false;
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    reason = failure();
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

bool NodeStore::finish_run(std::string& reason) {
  return execute(db_, kLookupIndexes, reason);
}

void NodeStore::abandon_list() {
  in_list_ = false;
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t query_number(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

}  // namespace vork::store
