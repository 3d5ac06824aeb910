/*
 * Sets single location figures, compares two locations, and counts one entry's zone, speed text
 * and flags into a Census. analyse() starts a pass with a fresh cursor and leaves the reading
 * itself to analyse_lines. In take_census each text loses its line feed first, and flags are also
 * cut at a colon and folded to capitals, before count() adds them to a map.
 */
#include "analysis.h"

#include <array>
#include <optional>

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

char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void count(std::unordered_map<std::string, std::uint64_t>& counts,
           const std::string& key) {
  // Looking the key up first means a text seen before costs no new string; only a first sighting
  // copies it.
  if (const auto found = counts.find(key); found != counts.end()) {
    ++found->second;
  } else {
    counts.emplace(key, 1);
  }
}

}  // namespace

void take_census(const FieldTable& table, std::int32_t zone, Census& census) {
  ++census.zones[zone];
  std::string key(text_of(table.field(6)));
  count(census.speeds, key);

  // A flag counts once for the entry, however often it stands in it.
  std::array<std::string, kMaxFields> seen;
  std::size_t seen_count = 0;
  for (int number = 7; number <= table.last_field; ++number) {
    std::string_view text = text_of(table.field(number));
    // Only what stands before a colon names the flag, so "IBN:24554" counts as IBN. Without a
    // colon, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find(':'));
    if (text.empty()) {
      continue;
    }
    // Folding comes before the search through `seen`, so "ibn" and "IBN" in one entry count once.
    key.assign(text);
    for (char& c : key) {
      c = upper_ascii(c);
    }
    bool repeated = false;
    for (std::size_t i = 0; i < seen_count && !repeated; ++i) {
      repeated = seen[i] == key;
    }
    if (repeated) {
      continue;
    }
    seen[seen_count++] = key;
    count(census.flags, key);
  }
}

AnalysisEnd analyse(NodelistReader& reader, PhoneRegister& phones,
                    LocationObserver* observer, const AnalysisOptions& options,
                    Analysis& result) {
  AnalysisCursor cursor;
  return analyse_lines(reader, phones, observer, options, cursor, result);
}

}  // namespace vork
