#include "records/list_header.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace vork::lists {
namespace {

char lower_ascii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Where `word` first stands in `text`, ASCII letter case ignored.
std::size_t find_ignoring_case(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) {
    return std::string_view::npos;
  }
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < word.size() && same; ++i) {
      same = lower_ascii(text[at + i]) == lower_ascii(word[i]);
    }
    if (same) {
      return at;
    }
  }
  return std::string_view::npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at the start of `text`, passing them; null when there are none
// or too many to be a figure of a header.
std::optional<std::int64_t> take_number(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits])) {
    ++digits;
  }
  if (digits == 0 || digits > 9) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  text.remove_prefix(digits);
  return value;
}

void skip(std::string_view& text, bool (*what)(char)) {
  while (!text.empty() && what(text.front())) {
    text.remove_prefix(1);
  }
}

bool is_separator(char c) { return is_blank(c) || c == ','; }

constexpr std::array<std::string_view, 12> kMonths = {
    "january", "february", "march",     "april",   "may",      "june",
    "july",    "august",   "september", "october", "november", "december"};

// 1 to 12 for a month's name or its first three letters, else 0.
int month_number(std::string_view word) {
  std::string lower(word);
  for (char& c : lower) {
    c = lower_ascii(c);
  }
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (lower == kMonths[i] ||
        (lower.size() == 3 && kMonths[i].starts_with(lower))) {
      return static_cast<int>(i) + 1;
    }
  }
  return 0;
}

int days_in_month(std::int64_t year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30,
                                         31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

std::optional<std::string> parse_header_date(std::string_view text) {
  // "Friday, December 27, 1996": the first month's name followed by a day
  // and a year makes the date, whatever stands before it (a weekday, or in
  // some lists a word or two of their own).
  for (skip(text, is_separator); !text.empty(); skip(text, is_separator)) {
    const std::string_view word = text.substr(0, text.find_first_of(" \t,"));
    text.remove_prefix(word.size());
    const int month = month_number(word);
    if (month == 0) {
      continue;
    }
    std::string_view rest = text;
    skip(rest, is_blank);
    const std::optional<std::int64_t> day = take_number(rest);
    skip(rest, is_separator);
    const std::optional<std::int64_t> year = take_number(rest);
    if (!day || !year || *year < 1000 || *year > 9999 || *day < 1 ||
        *day > days_in_month(*year, month) ||
        (!rest.empty() && is_digit(rest.front()))) {
      continue;
    }
    char iso[32];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", static_cast<int>(*year),
                  month, static_cast<int>(*day));
    return std::string(iso);
  }
  return std::nullopt;
}

std::optional<ListHeader> parse_header_line(std::string_view line) {
  if (!line.starts_with(";A")) {
    return std::nullopt;
  }
  line.remove_prefix(2);
  ListHeader header;
  constexpr std::string_view kNodelistFor = "nodelist for";
  const std::size_t nodelist_for = find_ignoring_case(line, kNodelistFor);
  // The oldest lists name no network: their first line begins with the
  // date, ";A Friday, October 3, 1986 -- Day number 276 : 20179".
  std::string_view when = line;
  if (nodelist_for != std::string_view::npos) {
    header.network = std::string(trim(line.substr(0, nodelist_for)));
    when = line.substr(nodelist_for + kNodelistFor.size());
  }
  header.date = parse_header_date(when.substr(0, when.find("--")));
  constexpr std::string_view kDayNumber = "day number";
  if (const std::size_t at = find_ignoring_case(line, kDayNumber);
      at != std::string_view::npos) {
    std::string_view rest = line.substr(at + kDayNumber.size());
    skip(rest, is_blank);
    header.day = take_number(rest);
  }
  if (const std::size_t colon = line.rfind(':');
      colon != std::string_view::npos) {
    std::string_view rest = trim(line.substr(colon + 1));
    const std::optional<std::int64_t> stated = take_number(rest);
    if (stated && rest.empty()) {
      header.crc_stated = stated;
    }
  }
  return header;
}

}  // namespace vork::lists
