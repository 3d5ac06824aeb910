#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/list_header.h"

namespace vork::lists {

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

}  // namespace vork::lists
