#include "text_cutter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "block_scanner.h"

namespace vork {

inline std::size_t TextCutter::next_stop(std::size_t at) {
  const std::size_t block = at & ~(kBlockSize - 1);
  if (block != block_) {
    block_ = block;
    stops_ = scan_block(text_ + block).field_stops;
  }
  std::uint64_t stops = stops_ >> (at - block);
  while (stops == 0) {
    block_ += kBlockSize;
    stops_ = scan_block(text_ + block_).field_stops;
    stops = stops_;
    at = block_;
  }
  return at + static_cast<std::size_t>(std::countr_zero(stops));
}

std::size_t TextCutter::past_line_feed(std::size_t at) const {
  const void* line_feed = std::memchr(text_ + at, '\n', size_ - at);
  return line_feed == nullptr
             ? size_
             : static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                        text_) +
                   1;
}

std::size_t TextCutter::line_start(std::size_t at) const {
  while (at > 0 && text_[at - 1] != '\n') {
    --at;
  }
  return at;
}

std::size_t TextCutter::cut_line(std::size_t at, LineCut& line,
                                 EntryCut& entry) {
  line = {};
  // Most lines are plain entries or comments, told by their first byte.
  const char first = text_[at];
  if (first == ',') {
    return cut_fields(at + 1, Figure::none, line, entry);
  }
  if (first == ';') {
    return past_line_feed(at);
  }
  std::string_view head(text_ + at, std::min(size_ - at, kLineHeadLength));
  // The examined line ends at a zero byte, or after its line feed.
  head = head.substr(0, head.find('\0'));
  if (const auto line_feed = head.find('\n'); line_feed != head.npos) {
    head = head.substr(0, line_feed + 1);
  }
  const LineHead start = read_line_head(head);
  switch (start.fields) {
    case LineHead::Fields::none:
      break;
    case LineHead::Fields::after_head:
      return cut_fields(at + start.head_length, start.figure, line, entry);
    case LineHead::Fields::after_first_comma: {
      const std::size_t stop = next_stop(at);
      if (stop < size_ && text_[stop] == ',') {
        return cut_fields(stop + 1, Figure::none, line, entry);
      }
      break;
    }
  }
  return past_line_feed(at);
}

std::size_t TextCutter::cut_fields(std::size_t at, Figure figure, LineCut& line,
                                   EntryCut& entry) {
  line.is_entry = true;
  line.figure = figure;
  for (int number = 1;; ++number) {
    const std::size_t stop = next_stop(at);
    const char ends_with = text_[stop];
    const std::size_t count = stop - at;
    const std::size_t length = std::min<std::size_t>(
        count + (ends_with == '\n' ? 1 : 0), kFieldCapacity);
    entry.fields[static_cast<std::size_t>(number)] = {text_ + at, length};
    if (number == 1 && figure != Figure::none) [[unlikely]] {
      // The figure is read from the whole field, not its first 39 bytes.
      FigureParser parser;
      for (std::size_t i = at; i < stop; ++i) {
        parser.feed(text_[i]);
      }
      if (ends_with == '\n') {
        parser.feed('\n');
      }
      line.figure_value = parser.value();
    }
    if (ends_with == ',' && number < kMaxFields) {
      at = stop + 1;
      continue;
    }
    entry.last_field = number;
    if (ends_with == '\n') {
      return stop + 1;
    }
    // The end of the text, a zero byte or the comma after the last field
    // taken: the rest of the line is passed over.
    return stop >= size_ ? size_ : past_line_feed(stop);
  }
}

}  // namespace vork
