/*
 * Does the parts of a pass over a nodelist that do not depend on the kind of phone register:
 * setting a location figure, comparing two places and adding one entry to a census. The loop
 * itself is the template analyse_lines, which analyse starts. That loop applies a line's figure
 * before it takes the census, so an entry is counted under the zone in force once its own line is
 * read. Everything is kept in objects the caller passes in.
 */
#include "count/analysis.h"

#include <array>
#include <optional>

#include "text/prefix.h"

namespace vork {

void apply_figure(Figure figure, std::int32_t value, Location& location) {
  switch (figure) {
    case Figure::zone:
      location.Zone = value;
      return;
    case Figure::region:
      location.Region = value;
      return;
    case Figure::host:
      location.Host = value;
      return;
    case Figure::none:
      return;
  }
}

// The loop tells its observer only when this is false, so a line that sets a figure to the value
// it already had causes no call.
bool same_place(const Location& a, const Location& b) {
  return a.Zone == b.Zone && a.Region == b.Region && a.Host == b.Host;
}

namespace {

// A field's text as the census sees it: the line feed ends a line, it is
// not part of the text.
std::string_view text_of(std::string_view field) {
  if (!field.empty() && field.back() == '\n') {
    field.remove_suffix(1);
  }
  return field;
}

// Counts `key`, unless it is new and there is no room for another text.
void count(TextCounts& counts, std::string_view key, bool always_kept,
           bool& truncated) {
  if (const auto found = counts.find(key); found != counts.end()) {
    ++found->second;
  } else if (counts.size() < kCensusTextsKept || always_kept) {
    counts.emplace(std::string(key), 1);
  } else {
    truncated = true;
  }
}

}  // namespace

bool is_internet_flag(std::string_view flag) {
  constexpr std::array<std::string_view, 6> kInternetFlags = {
      "IBN", "IFC", "ITN", "IVM", "IFT", "INA"};
  for (const std::string_view internet : kInternetFlags) {
    if (flag == internet) {
      return true;
    }
  }
  return false;
}

void take_census(const FieldTable& table, std::int32_t zone, Census& census) {
  if (const auto found = census.zones.find(zone); found != census.zones.end()) {
    ++found->second;
  } else if (census.zones.size() < kCensusTextsKept) {
    census.zones.emplace(zone, 1);
  } else {
    census.truncated = true;
  }
  count(census.speeds, text_of(table.field(6)), false, census.truncated);

  // A flag counts once for the entry, however often it stands in it.
  std::array<std::array<char, kFieldCapacity>, kMaxFields> folded;
  std::array<std::string_view, kMaxFields> seen;
  std::size_t seen_count = 0;
  bool internet = false;
  for (int number = 7; number <= table.last_field; ++number) {
    std::string_view text = text_of(table.field(number));
    // Without a colon the whole text stays. "ifc:host" becomes "ifc" and is then folded to "IFC",
    // while ":x" becomes empty and is skipped.
    text = text.substr(0, text.find(':'));
    if (text.empty()) {
      continue;
    }
    // A repeated flag does not advance seen_count, so the next flag reuses its row. Rows that
    // views in `seen` point to are not written again.
    char* const upper = folded[seen_count].data();
    for (std::size_t i = 0; i < text.size(); ++i) {
      upper[i] = fold_ascii_case(text[i]);
    }
    const std::string_view flag(upper, text.size());
    bool repeated = false;
    for (std::size_t i = 0; i < seen_count && !repeated; ++i) {
      repeated = seen[i] == flag;
    }
    if (repeated) {
      continue;
    }
    seen[seen_count++] = flag;
    const bool internet_flag = is_internet_flag(flag);
    count(census.flags, flag, internet_flag, census.truncated);
    internet = internet || internet_flag;
  }
  if (internet) {
    ++census.internet_entries;
  }
}

AnalysisEnd analyse(NodelistReader& reader, PhoneRegister& phones,
                    LocationObserver* observer, const AnalysisOptions& options,
                    Analysis& result) {
  // A fresh cursor has told nothing yet, so an observer hears the starting location before the
  // first line. The counts are added to what `result` already holds.
  AnalysisCursor cursor;
  return analyse_lines(reader, phones, observer, options, cursor, result);
}

}  // namespace vork
