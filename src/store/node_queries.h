#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vork::store {

// A vork database opened for reading alone: the questions the history
// faces ask of it. It is never written to.
class NodeQueries {
 public:
  // Null, with the reason, when there is no file at `path` or it is not a
  // vork database this build reads.
  static std::unique_ptr<NodeQueries> open(const std::string& path,
                                           std::string& reason);
  ~NodeQueries();
  NodeQueries(const NodeQueries&) = delete;
  NodeQueries& operator=(const NodeQueries&) = delete;

  struct List {
    std::int64_t id = 0;
    std::string file;
    std::optional<std::string> member, network, date;
  };
  // Every list, in the order they were loaded.
  bool lists(std::vector<List>& out, std::string& reason);

  // The keyword, name, location, sysop, phone, speed and flags of an entry.
  using Texts = std::array<std::string, 7>;
  struct Entry {
    std::int64_t list_id = 0;
    std::string address;
    Texts texts;
  };
  // The first entry at `address` in each list that holds it, by list.
  bool entries_at(const std::string& address, std::vector<Entry>& out,
                  std::string& reason);
  // Every entry with an address whose name, location or sysop holds
  // `folded` once its ASCII letters are in lower case and its underscores
  // blanks; by list and line.
  bool entries_holding(const std::string& folded, std::vector<Entry>& out,
                       std::string& reason);

 private:
  explicit NodeQueries(sqlite3* db) : db_(db) {}
  bool entries(const char* sql, const std::string& value,
               std::vector<Entry>& out, std::string& reason);

  sqlite3* db_;
};

}  // namespace vork::store
