#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/problem.h"

namespace vork::lists {

// How a line ended in the file.
enum class LineEnd { cr_lf, lf, none };

// A line as it stands in the file, for the rules that look at the bytes.
struct RawLine {
  std::uint64_t number = 0;  // from 1
  std::string_view text;     // without its line end
  LineEnd end = LineEnd::cr_lf;
};

// Cuts a file's bytes, in pieces of any size, into its lines as they stand
// (a carriage return is part of the line end only just before a line
// feed), and tells how the text ends: the standard closes it with one byte
// 26 and nothing after it. Lines that cross pieces are gathered, so memory
// grows with the longest line.
class RawLineCutter {
 public:
  // Adds bytes; each whole line found goes to `on_line(const RawLine&)`.
  template <typename OnLine>
  void add(std::string_view bytes, OnLine&& on_line);
  // At the end of the bytes: the last line, if it had no line feed.
  template <typename OnLine>
  void finish(OnLine&& on_line);

  bool closed() const { return closed_; }  // a byte 26 was met
  std::uint64_t bytes_after_close() const { return after_close_; }
  std::uint64_t lines() const { return number_; }

 private:
  template <typename OnLine>
  void emit(std::string_view text, bool fed, OnLine&& on_line) {
    RawLine line;
    line.number = ++number_;
    line.end = LineEnd::none;
    if (fed) {
      line.end = LineEnd::lf;
      if (!text.empty() && text.back() == '\r') {
        text.remove_suffix(1);
        line.end = LineEnd::cr_lf;
      }
    }
    line.text = text;
    on_line(line);
  }

  std::string carry_;  // a line begun in an earlier piece
  std::uint64_t number_ = 0;
  bool closed_ = false;
  std::uint64_t after_close_ = 0;
};

template <typename OnLine>
void RawLineCutter::add(std::string_view bytes, OnLine&& on_line) {
  if (closed_) {
    after_close_ += bytes.size();
    return;
  }
  if (const std::size_t close = bytes.find('\x1a'); close != bytes.npos) {
    after_close_ = bytes.size() - close - 1;
    bytes = bytes.substr(0, close);
    closed_ = true;
  }
  while (!bytes.empty()) {
    const std::size_t feed = bytes.find('\n');
    if (feed == bytes.npos) {
      carry_.append(bytes);
      break;
    }
    if (carry_.empty()) {
      emit(bytes.substr(0, feed), true, on_line);
    } else {
      carry_.append(bytes.substr(0, feed));
      emit(carry_, true, on_line);
      carry_.clear();
    }
    bytes.remove_prefix(feed + 1);
  }
}

template <typename OnLine>
void RawLineCutter::finish(OnLine&& on_line) {
  if (!carry_.empty()) {
    emit(carry_, false, on_line);
    carry_.clear();
  }
}

}  // namespace vork::lists
