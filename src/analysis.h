#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "modem_tally.h"
#include "nodelist_reader.h"
#include "phone_register.h"
#include "report_items.h"

namespace vork {

// Hears the location figures as the list moves through zones, regions and
// nets: once before the first line, then after every line that changed one.
class LocationObserver {
 public:
  virtual ~LocationObserver() = default;
  virtual void location_changed(const Location& now) = 0;
};

// Counts by text, looked up by a view of the text without copying it.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    return std::hash<std::string_view>{}(text);
  }
};
using TextCounts =
    std::unordered_map<std::string, std::uint64_t, TextHash, std::equal_to<>>;

// Every speed text, flag and zone of a list's counted entries. Texts are the
// list's own bytes.
struct Census {
  TextCounts speeds;
  TextCounts flags;
  std::map<std::int32_t, std::uint64_t> zones;
  // Entries that list any of the flags of a node reachable over the
  // internet (IBN, IFC, ITN, IVM, IFT, INA), each entry once: the flag
  // counts alone cannot tell how many entries carry more than one.
  std::uint64_t internet_entries = 0;
};

// What one pass over a list found.
struct Analysis {
  Counters ctrs{};
  std::int64_t dup_numbers = 0;
  std::uint64_t lines = 0;
  std::uint64_t entries = 0;
  Census census;  // filled only when asked for

  // Entries that are not duplicates.
  std::uint64_t counted() const {
    return entries - static_cast<std::uint64_t>(dup_numbers);
  }
  std::int64_t total() const { return total_nodes(ctrs); }
};

enum class AnalysisEnd { complete, read_failure, out_of_memory };

struct AnalysisOptions {
  bool census = false;
};

// Reads the list to its end: every line once, every entry through the
// register and, unless it is a duplicate, the tally (and the census).
AnalysisEnd analyse(NodelistReader& reader, PhoneRegister& phones,
                    LocationObserver* observer, const AnalysisOptions& options,
                    Analysis& result);

// Counts one counted entry's speed, flags and zone into the census.
void take_census(const FieldTable& table, std::int32_t zone, Census& census);

}  // namespace vork
