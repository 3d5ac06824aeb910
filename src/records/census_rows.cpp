/*
 * Turns a record's census into long-form rows. census_view trims and merges the raw keys and puts
 * them in order; put_rows builds that view for a record whose list was read and hands its items to
 * a callback, speeds first, then flags, then zones. The CSV and JSON writers each supply such a
 * callback, so both give the same rows in the same order, and a record with another status gives
 * an empty string.
 */
#include "records/census_rows.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <tuple>

#include "records/cells.h"
#include "records/text_encoding.h"

namespace vork::lists {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

std::vector<CensusItem> merged(const TextCounts& counts) {
  // Counts of keys that become equal are added: " 9600" with 2 and "9600" with 3 give one item of
  // 5. The map also leaves the items in text order, which is the final order of the flags.
  std::map<std::string, std::uint64_t, std::less<>> sums;
  for (const auto& [text, count] : counts) {
    sums[std::string(trimmed(text))] += count;
  }
  std::vector<CensusItem> items;
  items.reserve(sums.size());
  for (auto& [key, count] : sums) {
    items.push_back({key, count});
  }
  return items;
}

// The number a speed text begins with, saturated; none without a digit.
std::tuple<bool, std::uint64_t> leading_number(std::string_view text) {
  // Low enough that value * 10 + 9 cannot overflow; a longer run of digits stays at this cap.
  constexpr std::uint64_t kLargest = UINT64_MAX / 10 - 10;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9';
       ++digits) {
    value = std::min(
        value * 10 + static_cast<std::uint64_t>(text[digits] - '0'), kLargest);
  }
  // false sorts before true, so texts with a leading digit come first, ordered by value.
  return {digits == 0, value};
}

// The kinds of a record's census, as rows name them.
struct CensusKind {
  std::string_view name;
  const std::vector<CensusItem>& items;
};

template <typename PutRow>
void put_rows(const Record& record, PutRow put_row) {
  if (record.status != ListStatus::ok) {
    return;
  }
  const CensusView view = census_view(record.analysis.census);
  for (const CensusKind& kind :
       {CensusKind{"speed", view.speeds}, CensusKind{"flag", view.flags},
        CensusKind{"zone", view.zones}}) {
    for (const CensusItem& item : kind.items) {
      put_row(kind.name, item);
    }
  }
}

}  // namespace

CensusView census_view(const Census& census) {
  CensusView view;
  view.speeds = merged(census.speeds);
  // Stable, so speeds of equal number, such as 09600 and 9600, keep the text order merged gave
  // them.
  std::stable_sort(view.speeds.begin(), view.speeds.end(),
                   [](const CensusItem& a, const CensusItem& b) {
                     return leading_number(a.key) < leading_number(b.key);
                   });
  view.flags = merged(census.flags);
  for (const auto& [zone, count] : census.zones) {
    view.zones.push_back({std::to_string(zone), count});
  }
  return view;
}

std::string census_csv_header() { return "file,member,kind,key,count\r\n"; }

std::string census_csv_rows(const Record& record) {
  std::string out;
  const std::string file = name_to_utf8(record.file);
  // CSV has no null: a missing member becomes an empty cell, where the JSON rows write null.
  const std::string member = record.member ? name_to_utf8(*record.member) : "";
  put_rows(record, [&](std::string_view kind, const CensusItem& item) {
    put_csv_cell(out, file);
    out.push_back(',');
    put_csv_cell(out, member);
    out.push_back(',');
    out.append(kind);
    out.push_back(',');
    put_csv_cell(out, list_to_utf8(item.key));
    out.push_back(',');
    out.append(std::to_string(item.count));
    out.append("\r\n");
  });
  return out;
}

std::string census_json_rows(const Record& record) {
  std::string out;
  std::string start = "{\"file\":";
  put_json_string(start, name_to_utf8(record.file));
  start.append(",\"member\":");
  if (record.member) {
    put_json_string(start, name_to_utf8(*record.member));
  } else {
    start.append("null");
  }
  put_rows(record, [&](std::string_view kind, const CensusItem& item) {
    out.append(start);
    out.append(",\"kind\":\"").append(kind).append("\",\"key\":");
    put_json_string(out, list_to_utf8(item.key));
    out.append(",\"count\":").append(std::to_string(item.count));
    out.append("}\n");
  });
  return out;
}

}  // namespace vork::lists
