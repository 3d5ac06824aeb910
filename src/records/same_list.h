#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "records/record.h"

namespace vork::lists {

// The name a record goes by where another record names it: its file as
// typed, with ":member" for a list inside an archive.
std::string record_name(const Record& record);

// Tells the records of a run that hold a list read before: the same header,
// the same CRC of the rest and the same entries, whatever the file's name,
// line ends or archive (a NODELIST.122 and its nodelist.txt). Lists without
// a ";A" line have no CRC to be told by and are never the same.
class SameLists {
 public:
  // Sets `same_as` on a record that was read, when an earlier one had the
  // same list; remembers it otherwise. Records come in the run's order.
  void name_earlier(Record& record);

  // What tells a list; null for a record that cannot be told by it.
  using Key =
      std::tuple<std::optional<std::string>, std::optional<std::string>,
                 std::optional<std::int64_t>, std::optional<std::int64_t>,
                 std::uint16_t, std::uint64_t, std::uint64_t>;
  static std::optional<Key> key_of(const Record& record);

 private:
  std::map<Key, std::string> firsts_;
};

// The records with each list once, in their order: of those that hold the
// same list, the one whose name sorts first, so that the choice does not
// depend on the order the lists were named in.
std::vector<Record> one_of_each_list(std::vector<Record> records);

}  // namespace vork::lists
