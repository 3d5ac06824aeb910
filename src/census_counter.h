#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "analysis.h"
#include "text_cutter.h"

namespace vork {

// Counts the census of entries as `take_census` does, into tables of its
// own that hold each text in place, without a string made for every
// field; an entry found to be a duplicate later is taken back. The counts
// go to a Census at the end.
class CensusCounter {
 public:
  // Counts the entry (`delta` 1) or takes it back (-1).
  void count(const EntryCut& entry, std::int32_t zone, std::int64_t delta);

  // Adds the counts to `census` and starts again from none.
  void move_into(Census& census);

 private:
  // Texts of at most kFieldCapacity bytes and their counts, in an
  // open-addressing table.
  class TextCounts {
   public:
    void add(std::string_view text, std::int64_t delta);
    void move_into(std::unordered_map<std::string, std::uint64_t>& counts);

   private:
    struct Slot {
      std::int64_t count = 0;
      std::uint32_t hash = 0;
      std::uint8_t length = 0;
      bool used = false;
      char text[kFieldCapacity] = {};
    };
    void grow();
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  void flush_zone();

  TextCounts speeds_;
  TextCounts flags_;
  std::map<std::int32_t, std::int64_t> zones_;
  // Entries come zone after zone: the current one is counted apart.
  std::int32_t zone_ = 0;
  std::int64_t zone_count_ = 0;
};

}  // namespace vork
