#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/problem.h"
#include "check/raw_lines.h"

namespace vork::lists {

// The rules that a list and a diff share, each adding what it finds to
// `problems`.

// The longest line the standard lets a list have, its line end aside.
inline constexpr std::size_t kLongestLine = 157;

// line_length and non_ascii: the bytes of any line.
void check_line_bytes(const RawLine& line, std::vector<Problem>& problems);

// line_end, told once a text: at the first line that does not end in CR
// LF, with how many lines in all do not. A list written with line feeds
// alone would otherwise bury every other problem under one of these a line.
class LineEndRule {
 public:
  void see(const RawLine& line) {
    if (line.end == LineEnd::cr_lf) {
      return;
    }
    if (faulty_ == 0) {
      first_ = line.number;
      first_end_ = line.end;
    }
    ++faulty_;
  }
  void report(std::vector<Problem>& problems) const;
  // Takes in what `later` saw of the lines after these, whose numbers it
  // counted from 1 where these are numbered from `offset` + 1.
  void merge(const LineEndRule& later, std::uint64_t offset) {
    if (later.faulty_ == 0) {
      return;
    }
    if (faulty_ == 0) {
      first_ = later.first_ + offset;
      first_end_ = later.first_end_;
    }
    faulty_ += later.faulty_;
  }

 private:
  std::uint64_t faulty_ = 0;
  std::uint64_t first_ = 0;
  LineEnd first_end_ = LineEnd::cr_lf;
};

// header: the first line is a ";A" header with a day number and, after its
// last colon, a CRC.
void check_header_line(const RawLine& line, std::vector<Problem>& problems);

// How a text ended: after how many lines, whether a byte 26 closed it,
// and how many bytes came after that.
struct TextEnd {
  std::uint64_t lines = 0;
  bool closed = false;
  std::uint64_t bytes_after_close = 0;
};

// eof: how the text ended. A list is closed by one byte 26 with nothing
// after it; a diff has no byte 26.
void check_text_end(const TextEnd& end, bool is_diff,
                    std::vector<Problem>& problems);

}  // namespace vork::lists
