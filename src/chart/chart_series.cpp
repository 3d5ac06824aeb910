/*
 * Turns the records of read lists into what a chart draws: lists placed by day number, and counts
 * set out as percentages. select_chart_lists passes the date of a whole list to day_of_iso_date,
 * then sorts the lists that have a valid one; networks_of_lists takes its order from the lists it
 * is given. The counting functions look up one figure in a list's analysis, and share_percent sets
 * a count against a base. A ChartList points into the caller's records, so these must outlive the
 * selection.
 */
#include "chart/chart_series.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "count/report_items.h"
#include "records/census_rows.h"
#include "records/text_encoding.h"

namespace vork::lists {
namespace {

// Reads `count` characters from `at` without looking at the text's length, so the caller must have
// checked it, as day_of_iso_date does. A sign or a space is refused like any other non-digit.
std::optional<int> digits_at(std::string_view text, std::size_t at,
                             std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(std::int64_t year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year)
             ? 29
             : kDays[static_cast<std::size_t>(month - 1)];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar,
// counted in whole 400-year eras so that no leap rule is missed.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // Years run from March here, so that a leap day comes last: January and February belong to the
  // year before. 1970-01-01 is month 10 of 1969 (March being 0), which gives era 4, year of era
  // 369, day of year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
  year -= month <= 2 ? 1 : 0;
  // Integer division rounds towards zero, so a negative year is moved down by 399 first: year -1
  // falls in era -1, not 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year =
      (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

std::string network_of(const Record& record) {
  return record.header && record.header->network
             ? list_to_utf8(*record.header->network)
             : std::string();
}

}  // namespace

std::optional<std::int64_t> day_of_iso_date(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') {
    return std::nullopt;
  }
  const std::optional<int> year = digits_at(date, 0, 4);
  const std::optional<int> month = digits_at(date, 5, 2);
  const std::optional<int> day = digits_at(date, 8, 2);
  // The month's range must be tested before days_in_month is called, which uses the month as an
  // array index.
  if (!year || !month || !day || *year < 1000 || *month < 1 || *month > 12 ||
      *day < 1 || *day > days_in_month(*year, *month)) {
    return std::nullopt;
  }
  return days_from_civil(*year, *month, *day);
}

std::int64_t day_of_new_year(int year) { return days_from_civil(year, 1, 1); }

int year_of_day(std::int64_t day) {
  // A first guess from the mean year, then a step either way at most.
  auto year = static_cast<int>(1970 + day * 400 / 146097);
  // The guess can fall on either side: day -1 gives 1970 and steps back to 1969, day 365 gives
  // 1970 and steps on to 1971.
  while (day_of_new_year(year) > day) {
    --year;
  }
  while (day_of_new_year(year + 1) <= day) {
    ++year;
  }
  return year;
}

ChartSelection select_chart_lists(std::span<const Record> records) {
  ChartSelection selection;
  for (const Record& record : records) {
    if (record.status != ListStatus::ok) {
      continue;
    }
    std::optional<std::int64_t> day;
    if (record.header && record.header->date) {
      day = day_of_iso_date(*record.header->date);
    }
    if (!day) {
      selection.undated.push_back(list_name(record));
      continue;
    }
    std::optional<std::string> member;
    if (record.member) {
      member = name_to_utf8(*record.member);
    }
    selection.dated.push_back({&record, *day, *record.header->date,
                               network_of(record), name_to_utf8(record.file),
                               member, list_name(record)});
  }
  // std::sort keeps no order among equals, so the three figures settle lists that share day,
  // network and name. The tuple holds references, which is why the list is taken by reference. A
  // list without a network has an empty name and sorts first within its day.
  const auto key = [](const ChartList& list) {
    const Analysis& analysis = list.record->analysis;
    return std::tie(list.day, list.network, list.name, analysis.entries,
                    analysis.dup_numbers, analysis.lines);
  };
  std::sort(selection.dated.begin(), selection.dated.end(),
            [&key](const ChartList& a, const ChartList& b) {
              return key(a) < key(b);
            });
  return selection;
}

std::vector<std::string> networks_of_lists(
    const std::vector<ChartList>& lists) {
  std::vector<std::string> networks;
  for (const ChartList& list : lists) {
    // Names are compared byte for byte here, so two spellings that differ in case stay two
    // networks, unlike in same_network_name.
    if (std::find(networks.begin(), networks.end(), list.network) ==
        networks.end()) {
      networks.push_back(list.network);
    }
  }
  return networks;
}

bool same_network_name(std::string_view network, std::string_view name) {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The sizes are compared first, since std::equal would otherwise read past the end of a shorter
  // `name`.
  return network.size() == name.size() &&
         std::equal(network.begin(), network.end(), name.begin(),
                    [&lower](char a, char b) { return lower(a) == lower(b); });
}

std::uint64_t report_item_count(const Analysis& analysis,
                                std::string_view key) {
  for (const ReportItem& item : kReportItems) {
    if (item.key == key) {
      const std::int64_t count =
          analysis.ctrs[static_cast<std::size_t>(item.slot)];
      // A negative counter becomes 0 rather than wrapping to a huge unsigned number. An unknown
      // key gives 0 as well, so a misspelt one looks like an item nobody has.
      return count > 0 ? static_cast<std::uint64_t>(count) : 0;
    }
  }
  return 0;
}

std::uint64_t flag_count(const Analysis& analysis, const std::string& flag) {
  // As the records count it: " VFC" is VFC.
  for (const CensusItem& item : census_view(analysis.census).flags) {
    if (item.key == flag) {
      return item.count;
    }
  }
  return 0;
}

std::optional<double> share_percent(std::uint64_t count, std::uint64_t base) {
  if (base == 0) {
    return std::nullopt;
  }
  return 100.0 * static_cast<double>(count) / static_cast<double>(base);
}

}  // namespace vork::lists
