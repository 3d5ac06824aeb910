#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/byte_source.h"

namespace vork::lists {

// What a list's first line says of it, when that line begins ";A", and the
// CRC of the rest of the list.
struct ListHeader {
  std::optional<std::string> network;  // between ";A" and "Nodelist for"
  std::optional<std::string> date;     // ISO 8601, "1996-12-27"
  std::optional<std::int64_t> day;     // the day number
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

// The calendar date of a header's "Friday, December 27, 1996"; null when
// it is no real date.
std::optional<std::string> parse_header_date(std::string_view text);

// CRC-16, polynomial 0x1021, as the network's tools sum a list.
std::uint16_t crc16(std::uint16_t crc, std::string_view bytes);

// Sums a list as its header's CRC counts it: every byte after the first
// line's line feed up to a byte 26 or the end, each line ended with CR LF
// whatever the file uses. Bytes go in as they are read, in pieces of any size.
class ListSummer {
 public:
  void add(std::string_view bytes);
  // Call once, at the end of the text.
  void finish();

  bool in_first_line() const { return in_first_line_; }
  // The first line as far as it was kept, without its line end.
  std::string_view first_line() const { return first_line_; }
  bool first_line_whole() const { return !first_line_cut_; }
  std::uint16_t crc() const { return crc_; }
  // Bytes of text after the first line, line ends as the CRC counts them.
  std::uint64_t summed_bytes() const { return summed_; }

 private:
  static constexpr std::size_t kFirstLineKept = 4096;

  void add_body(std::string_view bytes);
  // A piece of one line, without its line feed.
  void add_line_text(std::string_view text);
  void put(std::string_view bytes);

  bool in_first_line_ = true;
  bool first_line_cut_ = false;
  bool ended_ = false;      // a byte 26 was met
  bool line_open_ = false;  // bytes since the last line feed
  std::size_t pending_returns_ = 0;
  std::string first_line_;
  std::uint16_t crc_ = 0;
  std::uint64_t summed_ = 0;
};

// What a finished summer's first line says, with the CRC of the rest; null
// unless the first line begins ";A".
std::optional<ListHeader> header_of(const ListSummer& summer);

// A byte source that passes another's bytes through unchanged and sums them
// on the way, so that one pass both analyses a list and checks its CRC.
class SummingSource final : public ByteSource {
 public:
  explicit SummingSource(ByteSource& inner) : inner_(inner) {}
  long read(char* buffer, std::size_t capacity) override;
  std::string failure_reason() const override {
    return inner_.failure_reason();
  }

  // After the text has been read to its end.
  std::optional<ListHeader> header();

 private:
  ByteSource& inner_;
  ListSummer summer_;
  bool finished_ = false;
};

}  // namespace vork::lists
