#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/block_scanner.h"
#include "text/nodelist_reader.h"

namespace vork {

// Cuts a text held whole in memory into lines, entries and fields exactly
// as NodelistReader does, but finds the bytes that end fields by walking
// the bits of whole blocks' masks instead of testing byte after byte. The
// text is normalized already (no carriage return, no byte 26); the byte
// at `size` must be a zero byte, with kSlack readable bytes from it on.
//
// Lines go to a visitor, which has:
//   void begin_line(std::size_t at)
//   void begin_entry(Figure figure)
//                                the line is an entry; `figure` as
//                                classify_line tells it
//   bool field(int number, const char* text, std::size_t length)
//                                fields 1 to the last in turn, each as the
//                                reader's field table holds it: its first
//                                39 bytes, with the line feed when it ends
//                                the line and is shorter; false when the
//                                visitor wants no more of the entry's fields
//   static constexpr int kFirstField
//                                the first field it wants: those before it
//                                are only passed over
//   void figure(std::optional<std::int32_t> value)
//                                after field 1 of a line with a figure:
//                                what split_fields returns
//   void end_entry(int last_field)
class TextCutter {
 public:
  static constexpr std::size_t kSlack = kBlockSize;

  TextCutter(const char* text, std::size_t size) : text_(text), size_(size) {}

  // Cuts up to `count` lines from `at` (the start of a line, below the
  // size); returns where the next line begins, or the size.
  template <typename Visitor>
  std::size_t cut_lines(std::size_t at, std::uint64_t count,
                        Visitor& visitor) const;

 private:
  // The field stops of one block not yet taken. It lives in the loop's
  // registers, away from anything a visitor writes.
  struct Stops {
    std::size_t block;
    std::uint64_t bits;
  };

  [[gnu::always_inline]] Stops stops_from(std::size_t at) const {
    const std::size_t block = at & ~(kBlockSize - 1);
    return {block, scan_block(text_ + block).field_stops &
                       (~std::uint64_t{0} << (at - block))};
  }
  // Forgets the stops before `at`, which is not before any taken.
  [[gnu::always_inline]] void drop_before(Stops& stops, std::size_t at) const {
    if (at - stops.block >= kBlockSize) {
      stops = stops_from(at);
    } else {
      stops.bits &= ~std::uint64_t{0} << (at - stops.block);
    }
  }
  // Takes the first stop (',', '\n' or '\0') not yet taken; the size at
  // the latest, by the zero byte there.
  [[gnu::always_inline]] std::size_t take_stop(Stops& stops) const {
    while (stops.bits == 0) {
      stops.block += kBlockSize;
      stops.bits = scan_block(text_ + stops.block).field_stops;
    }
    const std::size_t at =
        stops.block + static_cast<std::size_t>(std::countr_zero(stops.bits));
    stops.bits &= stops.bits - 1;
    return at;
  }
  // Just past the first line feed among the stops not yet taken, or the
  // size.
  std::size_t past_line_feed(Stops& stops) const {
    for (;;) {
      const std::size_t stop = take_stop(stops);
      if (stop >= size_) {
        return size_;
      }
      if (text_[stop] == '\n') {
        return stop + 1;
      }
    }
  }
  // The line at `at`, from its first byte on.
  template <typename Visitor>
  std::size_t cut_line(std::size_t at, Stops& stops, Visitor& visitor) const;
  template <typename Visitor>
  std::size_t cut_fields(std::size_t at, Figure figure, Stops& stops,
                         Visitor& visitor) const;
  template <typename Visitor>
  std::size_t read_figure(std::size_t at, std::size_t stop, char ends_with,
                          Visitor& visitor) const;

  const char* text_;
  std::size_t size_;
};

template <typename Visitor>
[[gnu::always_inline]] inline std::size_t TextCutter::cut_lines(
    std::size_t at, std::uint64_t count, Visitor& visitor) const {
  Stops stops = stops_from(at);
  for (; count > 0 && at < size_; --count) {
    visitor.begin_line(at);
    at = cut_line(at, stops, visitor);
  }
  return at;
}

template <typename Visitor>
[[gnu::always_inline]] inline std::size_t TextCutter::cut_line(
    std::size_t at, Stops& stops, Visitor& visitor) const {
  // Most lines are plain entries or comments, told by their first byte.
  const char first = text_[at];
  if (first == ',') [[likely]] {
    return cut_fields(at + 1, Figure::none, stops, visitor);
  }
  if (first == ';') {
    return past_line_feed(stops);
  }
  std::string_view head(text_ + at, std::min(size_ - at, kLineHeadLength));
  const LineHead start = read_line_head(examined_head(head));
  switch (start.fields) {
    case LineHead::Fields::none:
      break;
    case LineHead::Fields::after_head:
      return cut_fields(at + start.head_length, start.figure, stops, visitor);
    case LineHead::Fields::after_first_comma: {
      // The fields begin after the line's first comma, wherever it is.
      const std::size_t stop = take_stop(stops);
      if (stop >= size_) {
        return size_;
      }
      if (text_[stop] == ',') {
        return cut_fields(stop + 1, Figure::none, stops, visitor);
      }
      if (text_[stop] == '\n') {
        return stop + 1;
      }
      break;
    }
  }
  return past_line_feed(stops);
}

template <typename Visitor>
[[gnu::always_inline]] inline std::size_t TextCutter::cut_fields(
    std::size_t at, Figure figure, Stops& stops, Visitor& visitor) const {
  visitor.begin_entry(figure);
  drop_before(stops, at);
  bool wanted = true;
  for (int number = 1;; ++number) {
    const std::size_t stop = take_stop(stops);
    const char ends_with = text_[stop];
    if (number >= Visitor::kFirstField && wanted) {
      const std::size_t length = std::min<std::size_t>(
          stop - at + (ends_with == '\n' ? 1 : 0), kFieldCapacity);
      wanted = visitor.field(number, text_ + at, length);
    }
    if (number == 1 && figure != Figure::none) [[unlikely]] {
      read_figure(at, stop, ends_with, visitor);
    }
    if (ends_with == ',' && number < kMaxFields) [[likely]] {
      at = stop + 1;
      continue;
    }
    visitor.end_entry(number);
    if (ends_with == '\n') {
      return stop + 1;
    }
    // The end of the text, a zero byte or the comma after the last field
    // taken: the rest of the line is passed over.
    return stop >= size_ ? size_ : past_line_feed(stops);
  }
}

template <typename Visitor>
std::size_t TextCutter::read_figure(std::size_t at, std::size_t stop,
                                    char ends_with, Visitor& visitor) const {
  // The figure is read from the whole field, not its first 39 bytes.
  FigureParser parser;
  for (std::size_t i = at; i < stop; ++i) {
    parser.feed(text_[i]);
  }
  if (ends_with == '\n') {
    parser.feed('\n');
  }
  visitor.figure(parser.value());
  return stop;
}

// The fields of one entry, as views into the text it was cut from.
struct EntryCut {
  int last_field = 0;
  std::array<std::string_view, kMaxFields + 1> fields{};

  std::string_view field(int number) const {
    return number <= last_field ? fields[static_cast<std::size_t>(number)]
                                : std::string_view{};
  }
};

// What one line is, as NodelistReader classifies and splits it.
struct LineCut {
  bool is_entry = false;
  Figure figure = Figure::none;
  std::optional<std::int32_t> figure_value;  // what split_fields returns
};

// A visitor that keeps the whole line.
struct LineKeeper {
  LineCut& line;
  EntryCut& entry;

  static constexpr int kFirstField = 1;
  void begin_line(std::size_t /*at*/) {}
  void begin_entry(Figure figure) {
    line.is_entry = true;
    line.figure = figure;
  }
  bool field(int number, const char* text, std::size_t length) {
    entry.fields[static_cast<std::size_t>(number)] = {text, length};
    return true;
  }
  void figure(std::optional<std::int32_t> value) { line.figure_value = value; }
  void end_entry(int last_field) { entry.last_field = last_field; }
};

// Cuts one line whole: what it is and, for an entry, its fields.
inline std::size_t cut_whole_line(const TextCutter& cutter, std::size_t at,
                                  LineCut& line, EntryCut& entry) {
  line = {};
  LineKeeper keeper{line, entry};
  return cutter.cut_lines(at, 1, keeper);
}

}  // namespace vork
