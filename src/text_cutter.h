#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nodelist_reader.h"

namespace vork {

// The fields of one entry, as views into the text it was cut from, each as
// NodelistReader leaves it in its field table: its first 39 characters, the
// line feed included when the field ends the line and is shorter.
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

// Cuts a text held whole in memory into lines, entries and fields exactly
// as NodelistReader does, but finds the bytes that end fields with the
// masks of whole blocks instead of a test per byte. The text is already
// normalized (no carriage return, no byte 26); it ends where `size` says,
// and the byte there must be a zero byte, with kSlack readable bytes from
// it on.
class TextCutter {
 public:
  static constexpr std::size_t kSlack = 64;

  TextCutter(const char* text, std::size_t size) : text_(text), size_(size) {}

  // Cuts the line that begins at `at` (below the size); returns where the
  // next line begins, or the size after the last.
  std::size_t cut_line(std::size_t at, LineCut& line, EntryCut& entry);

  // Where the line around `at` begins.
  std::size_t line_start(std::size_t at) const;

 private:
  // The first field stop (',', '\n' or '\0') at or after `at`; the size at
  // the latest.
  std::size_t next_stop(std::size_t at);
  // Just past the line feed at or after `at`, or the size.
  std::size_t past_line_feed(std::size_t at) const;
  std::size_t cut_fields(std::size_t at, Figure figure, LineCut& line,
                         EntryCut& entry);

  const char* text_;
  std::size_t size_;
  // The block whose field stops `stops_` holds, by its offset.
  std::size_t block_ = static_cast<std::size_t>(-1);
  std::uint64_t stops_ = 0;
};

}  // namespace vork
