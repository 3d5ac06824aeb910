#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "count/modem_tally.h"
#include "count/report_items.h"
#include "register/phone_register.h"
#include "text/nodelist_reader.h"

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

// The distinct speed texts, flags and zones a census keeps of each list,
// each kind apart. Real lists have a few hundred flags; a list with a new
// flag on every entry would otherwise hold each of them, at a hundred bytes
// or more apiece.
inline constexpr std::size_t kCensusTextsKept = 10000;

// Every speed text, flag and zone of a list's counted entries, up to
// kCensusTextsKept of each kind. Texts are the list's own bytes.
struct Census {
  TextCounts speeds;
  TextCounts flags;
  std::map<std::int32_t, std::uint64_t> zones;
  // A text or zone was left out for want of room: the census is not whole.
  // The internet flags are always kept, so internet_entries is exact.
  bool truncated = false;
  // Entries that list any of the flags of a node reachable over the
  // internet (IBN, IFC, ITN, IVM, IFT, INA), each entry once: the flag
  // counts alone cannot tell how many entries carry more than one.
  std::uint64_t internet_entries = 0;
};

enum class AnalysisEnd { complete, read_failure, out_of_memory };

// What one pass over a list found, and how the pass ended: the counts are
// the whole list's only when it is complete.
struct Analysis {
  AnalysisEnd end = AnalysisEnd::complete;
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

struct AnalysisOptions {
  bool census = false;
};

// Where a pass over a list stands between two lines.
struct AnalysisCursor {
  Location location;
  Location told;  // what the observer last heard
  bool told_once = false;
};

// Sets the figure that a Zone, Region or Host line carries.
void apply_figure(Figure figure, std::int32_t value, Location& location);
bool same_place(const Location& a, const Location& b);

// Reads the list to its end: every line once, every entry through the
// register and, unless it is a duplicate, the tally (and the census).
AnalysisEnd analyse(NodelistReader& reader, PhoneRegister& phones,
                    LocationObserver* observer, const AnalysisOptions& options,
                    Analysis& result);

// The pass `analyse` makes, from wherever `cursor` and `result` stand, with
// any register that tells duplicates as PhoneRegister does.
template <typename Phones>
AnalysisEnd analyse_lines(NodelistReader& reader, Phones& phones,
                          LocationObserver* observer,
                          const AnalysisOptions& options,
                          AnalysisCursor& cursor, Analysis& result);

// A flag (in capitals, without its ":" part) that marks an internet node.
bool is_internet_flag(std::string_view flag);

// Counts one counted entry's speed, flags and zone into the census.
void take_census(const FieldTable& table, std::int32_t zone, Census& census);

template <typename Phones>
AnalysisEnd analyse_lines(NodelistReader& reader, Phones& phones,
                          LocationObserver* observer,
                          const AnalysisOptions& options,
                          AnalysisCursor& cursor, Analysis& result) {
  Location& location = cursor.location;
  FieldTable table;
  for (;;) {
    if (observer != nullptr &&
        (!cursor.told_once || !same_place(location, cursor.told))) {
      observer->location_changed(location);
      cursor.told = location;
      cursor.told_once = true;
    }
    if (!reader.next_line()) {
      return reader.failed() ? AnalysisEnd::read_failure
                             : AnalysisEnd::complete;
    }
    const LineClass line = reader.classify_line();
    std::optional<std::int32_t> figure;
    if (line.is_entry) {
      figure = reader.split_fields(table, line.figure);
    }
    // A line cut short by a read failure is not used at all.
    if (!reader.finish_line()) {
      return AnalysisEnd::read_failure;
    }
    ++result.lines;
    if (!line.is_entry) {
      continue;
    }
    ++result.entries;
    if (figure) {
      apply_figure(line.figure, *figure, location);
    }
    switch (phones.register_phone(table.field(5))) {
      case PhoneRegister::Outcome::duplicate:
        result.dup_numbers = phones.dup_numbers();
        continue;
      case PhoneRegister::Outcome::out_of_memory:
        return AnalysisEnd::out_of_memory;
      case PhoneRegister::Outcome::stored:
      case PhoneRegister::Outcome::exempt:
        tally_modem(table, result.ctrs);
        if (options.census) {
          take_census(table, location.Zone, result.census);
        }
        continue;
    }
  }
}

}  // namespace vork
