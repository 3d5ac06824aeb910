#pragma once

#include <optional>
#include <string_view>

namespace vork::lists {

// The lines of a text's first bytes, held in memory, one at a time, by the
// rules LineStream reads whole texts by: a line ends at a line feed, the
// carriage returns just before it are no part of it, a byte 26 ends the
// text, and bytes after the last line feed make a last line. When `whole`
// is false the bytes may go on past what is held, so a last line without
// its line feed or byte 26 is not given: it may not be over. Whether a text
// is a diff and the first lines it is matched on are read with this, so
// that they are the lines the applier meets.
class HeadLines {
 public:
  HeadLines(std::string_view head, bool whole) : text_(head), whole_(whole) {}

  std::optional<std::string_view> next() {
    const std::size_t feed = text_.find('\n');
    // Only the bytes up to the next line feed are searched for a byte 26,
    // so that a long text costs no more than its first lines.
    const std::size_t stop = text_.substr(0, feed).find('\x1a');
    std::string_view line;
    if (stop != std::string_view::npos) {
      line = text_.substr(0, stop);
      text_ = {};
      if (line.empty()) {
        return std::nullopt;
      }
    } else if (feed != std::string_view::npos) {
      line = text_.substr(0, feed);
      text_.remove_prefix(feed + 1);
    } else if (whole_ && !text_.empty()) {
      line = text_;
      text_ = {};
    } else {
      return std::nullopt;
    }
    while (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    return line;
  }

 private:
  std::string_view text_;
  bool whole_;
};

}  // namespace vork::lists
