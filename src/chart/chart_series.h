#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "count/analysis.h"
#include "records/record.h"

namespace vork::lists {

// Days since 1970-01-01 of a date "YYYY-MM-DD" (years 1000 to 9999); null
// when the text is no such date.
std::optional<std::int64_t> day_of_iso_date(std::string_view date);

// Days since 1970-01-01 of January 1 of `year`.
std::int64_t day_of_new_year(int year);

// The year that day `day` (since 1970-01-01) falls in.
int year_of_day(std::int64_t day);

// A list the chart places on its time axis.
struct ChartList {
  const Record* record = nullptr;
  std::int64_t day = 0;               // since 1970-01-01
  std::string date;                   // "YYYY-MM-DD"
  std::string network;                // as the header names it, in UTF-8
  std::string file;                   // in UTF-8, as records give it
  std::optional<std::string> member;  // likewise
  std::string name;                   // list_name
};

struct ChartSelection {
  std::vector<ChartList> dated;      // in date order
  std::vector<std::string> undated;  // names, in the order given
};

// The lists that read whole, in date order; those that read whole but
// carry no date are named in `undated`. Lists that failed are left out
// without a word: their failure is reported where they were read. Lists of
// one date are ordered by network, name and figures, so that the order they
// were given in never shows.
ChartSelection select_chart_lists(std::span<const Record> records);

// The networks of `lists`, in the order their first list appears.
std::vector<std::string> networks_of_lists(const std::vector<ChartList>& lists);

// Whether `name` names `network`: a name typed on the command line, so
// ASCII letters match in either case.
bool same_network_name(std::string_view network, std::string_view name);

// One line of the share panel: what it counts in a list's analysis.
struct ShareSeries {
  std::string_view key;    // data-series
  std::string_view label;  // the legend's
  std::uint64_t (*count)(const Analysis& analysis);
};

// The report item of `key`, counted once per list.
std::uint64_t report_item_count(const Analysis& analysis, std::string_view key);

// The census count of entries listing the flag `flag` (upper case).
std::uint64_t flag_count(const Analysis& analysis, const std::string& flag);

// From the oldest technology to the newest, so that a list of any decade
// finds what its systems ran: the report's own items of the 1980s and early
// 1990s, then from the census the modems that followed and the internet.
inline constexpr std::array<ShareSeries, 10> kShareSeries{{
    {"s2400", "2400 bps",
     [](const Analysis& a) { return report_item_count(a, "s2400"); }},
    {"s9600", "9600 bps",
     [](const Analysis& a) { return report_item_count(a, "s9600"); }},
    {"hst", "HST",
     [](const Analysis& a) { return report_item_count(a, "hst"); }},
    {"pep", "PEP",
     [](const Analysis& a) { return report_item_count(a, "pep"); }},
    {"v32", "v.32",
     [](const Analysis& a) { return report_item_count(a, "v32"); }},
    {"v32bis", "v.32bis",
     [](const Analysis& a) { return report_item_count(a, "v32bis"); }},
    {"v42bis", "v.42bis",
     [](const Analysis& a) { return report_item_count(a, "v42bis"); }},
    {"vfc", "V.FC", [](const Analysis& a) { return flag_count(a, "VFC"); }},
    {"v34", "V.34", [](const Analysis& a) { return flag_count(a, "V34"); }},
    {"internet", "Internet",
     [](const Analysis& a) { return a.census.internet_entries; }},
}};

// `count` as a percentage of `base`; null when `base` is 0, since a list
// without counted entries has no shares at all (0% would claim it was
// measured).
std::optional<double> share_percent(std::uint64_t count, std::uint64_t base);

}  // namespace vork::lists
