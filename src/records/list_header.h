#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vork::lists {

// What a list's first line says of it, when that line begins ";A", and the
// CRC of the rest of the list.
struct ListHeader {
  // Between ";A" and "Nodelist for"; null where the line has no "Nodelist
  // for", as in the oldest lists.
  std::optional<std::string> network;
  std::optional<std::string> date;  // ISO 8601, "1996-12-27"
  std::optional<std::int64_t> day;  // the day number
  std::optional<std::int64_t> crc_stated;
  std::uint16_t crc_computed = 0;

  // Null when the line states no CRC.
  std::optional<bool> crc_ok() const {
    if (!crc_stated) {
      return std::nullopt;
    }
    return *crc_stated == crc_computed;
  }
};

// Reads the first line (without its line end); null unless it begins ";A".
// The CRC is left for the caller to fill in.
std::optional<ListHeader> parse_header_line(std::string_view line);

// The calendar date of the first "December 27, 1996" in a header's text
// (a weekday or other words may stand before it); null when there is no
// real date.
std::optional<std::string> parse_header_date(std::string_view text);

}  // namespace vork::lists
