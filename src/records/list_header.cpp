#include "records/list_header.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace vork::lists {
namespace {

// kCrcTables[k][x]: the CRC of byte x followed by k zero bytes, so that
// eight bytes are summed with eight lookups and no dependency between them.
constexpr std::array<std::array<std::uint16_t, 256>, 8> kCrcTables = [] {
  std::array<std::array<std::uint16_t, 256>, 8> tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte << 8;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000U) != 0 ? (crc << 1) ^ 0x1021U : crc << 1;
    }
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const unsigned previous = tables[k - 1][byte];
      tables[k][byte] = static_cast<std::uint16_t>((previous << 8) ^
                                                   tables[0][previous >> 8]);
    }
  }
  return tables;
}();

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

std::uint16_t crc16(std::uint16_t crc, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  const auto& t = kCrcTables;
  for (; size >= 8; size -= 8, p += 8) {
    crc = static_cast<std::uint16_t>(
        t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xffU) ^ p[1]] ^ t[5][p[2]] ^
        t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  for (; size > 0; --size, ++p) {
    crc = static_cast<std::uint16_t>((crc << 8) ^
                                     t[0][((crc >> 8) ^ *p) & 0xffU]);
  }
  return crc;
}

std::optional<std::string> parse_header_date(std::string_view text) {
  // "Friday, December 27, 1996": the weekday is optional and not checked.
  skip(text, is_separator);
  std::string_view word = text.substr(0, text.find_first_of(" \t,"));
  int month = month_number(word);
  if (month == 0) {
    text.remove_prefix(word.size());
    skip(text, is_separator);
    word = text.substr(0, text.find_first_of(" \t,"));
    month = month_number(word);
  }
  if (month == 0) {
    return std::nullopt;
  }
  text.remove_prefix(word.size());
  skip(text, is_blank);
  const std::optional<std::int64_t> day = take_number(text);
  skip(text, is_separator);
  const std::optional<std::int64_t> year = take_number(text);
  if (!day || !year || *year < 1000 || *year > 9999 || *day < 1 ||
      *day > days_in_month(*year, month) ||
      (!text.empty() && is_digit(text.front()))) {
    return std::nullopt;
  }
  char iso[32];
  std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", static_cast<int>(*year),
                month, static_cast<int>(*day));
  return std::string(iso);
}

std::optional<ListHeader> parse_header_line(std::string_view line) {
  if (!line.starts_with(";A")) {
    return std::nullopt;
  }
  line.remove_prefix(2);
  ListHeader header;
  constexpr std::string_view kNodelistFor = "nodelist for";
  const std::size_t nodelist_for = find_ignoring_case(line, kNodelistFor);
  if (nodelist_for != std::string_view::npos) {
    header.network = std::string(trim(line.substr(0, nodelist_for)));
    std::string_view when = line.substr(nodelist_for + kNodelistFor.size());
    when = when.substr(0, when.find("--"));
    header.date = parse_header_date(when);
  }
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

void ListSummer::add(std::string_view bytes) {
  if (ended_) {
    return;
  }
  if (in_first_line_) {
    const std::size_t line_feed = bytes.find('\n');
    std::string_view head = bytes.substr(0, line_feed);
    if (const std::size_t end = head.find('\x1a'); end != head.npos) {
      head = head.substr(0, end);
      ended_ = true;
    }
    const std::size_t room = kFirstLineKept - first_line_.size();
    first_line_cut_ = first_line_cut_ || head.size() > room;
    first_line_.append(head.substr(0, room));
    if (ended_ || line_feed == std::string_view::npos) {
      return;
    }
    in_first_line_ = false;
    while (!first_line_.empty() && first_line_.back() == '\r') {
      first_line_.pop_back();
    }
    bytes.remove_prefix(line_feed + 1);
  }
  add_body(bytes);
}

void ListSummer::add_body(std::string_view bytes) {
  if (const std::size_t end = bytes.find('\x1a'); end != bytes.npos) {
    bytes = bytes.substr(0, end);
    ended_ = true;
  }
  while (!bytes.empty()) {
    const std::size_t line_feed = bytes.find('\n');
    add_line_text(bytes.substr(0, line_feed));
    if (line_feed == std::string_view::npos) {
      return;
    }
    put("\r\n");
    pending_returns_ = 0;
    line_open_ = false;
    bytes.remove_prefix(line_feed + 1);
  }
}

void ListSummer::add_line_text(std::string_view text) {
  // Carriage returns are held back until it is clear whether they end the
  // line, which they do when only a line feed follows them.
  while (!text.empty()) {
    const std::size_t ret = text.find('\r');
    const std::string_view plain = text.substr(0, ret);
    if (!plain.empty()) {
      for (; pending_returns_ > 0; --pending_returns_) {
        put("\r");
      }
      put(plain);
      line_open_ = true;
    }
    if (ret == std::string_view::npos) {
      return;
    }
    ++pending_returns_;
    line_open_ = true;
    text.remove_prefix(ret + 1);
  }
}

void ListSummer::put(std::string_view bytes) {
  crc_ = crc16(crc_, bytes);
  summed_ += bytes.size();
}

void ListSummer::finish() {
  if (in_first_line_) {
    while (!first_line_.empty() && first_line_.back() == '\r') {
      first_line_.pop_back();
    }
  }
  // A last line without its line feed is a line all the same.
  if (line_open_) {
    put("\r\n");
    line_open_ = false;
    pending_returns_ = 0;
  }
  ended_ = true;
}

std::optional<ListHeader> header_of(const ListSummer& summer) {
  std::optional<ListHeader> header = parse_header_line(summer.first_line());
  if (header) {
    // A first line too long to keep whole cannot be trusted for its CRC.
    if (!summer.first_line_whole()) {
      header->crc_stated.reset();
    }
    header->crc_computed = summer.crc();
  }
  return header;
}

long SummingSource::read(char* buffer, std::size_t capacity) {
  const long got = inner_.read(buffer, capacity);
  if (got > 0) {
    summer_.add({buffer, static_cast<std::size_t>(got)});
  }
  return got;
}

std::optional<ListHeader> SummingSource::header() {
  if (!finished_) {
    summer_.finish();
    finished_ = true;
  }
  return header_of(summer_);
}

}  // namespace vork::lists
