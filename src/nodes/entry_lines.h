#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_source.h"

namespace vork::nodes {

// A list's lines whole, by the line rules every reading of a list keeps:
// carriage returns vanish wherever they stand, a byte 26 ends the text for
// good, and a line ends at its line feed or at the end of the text. Lines
// are read through a fixed buffer and kept whole however long they are.
class EntryLines {
 public:
  explicit EntryLines(ByteSource& source) : source_(source) {}

  // The next line into `line` (without its line feed); false when no byte
  // of text is left, or when reading failed (see `failed`). A line that
  // ran into a failed read is not given: it was not read whole.
  bool next(std::string& line);

  // Whether the line last given ended with its line feed.
  bool had_line_feed() const { return line_feed_; }
  // Its number: 1 for the first line.
  std::uint64_t number() const { return number_; }
  bool failed() const { return failed_; }
  std::string failure_reason() const { return source_.failure_reason(); }

 private:
  bool refill();

  ByteSource& source_;
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
  char buffer_[kBufferSize];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool text_done_ = false;
  bool failed_ = false;
  bool line_feed_ = false;
  std::uint64_t number_ = 0;
};

}  // namespace vork::nodes
