#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "nodes/entry_fields.h"

namespace vork::nodes {

// `text` (a line without its line feed) without its carriage returns: a
// view of it where it holds none but one at its end, otherwise of `room`,
// which then holds the copy.
std::string_view without_returns(std::string_view text, std::string& room);

// The lines of a list's text held whole in memory, each taken apart as an
// entry, by the line rules every reading of a list keeps (those of
// EntryLines and split_entry): carriage returns vanish wherever they stand,
// a byte 26 ends the text, a line ends at its line feed or at the end of
// the text, and a zero byte ends what is examined of a line. A line and its
// fields are views into the text where the line holds no carriage return
// but one before its line feed, and into a copy where it does.
//
// A line is taken apart in the one pass over it that finds its end; only a
// line with a carriage return inside goes the way of split_entry, from a
// copy without them.
class SplitLines {
 public:
  explicit SplitLines(std::string_view text);

  // The next line; false when none is left.
  bool next();

  // The line last given, without its carriage returns and line feed.
  std::string_view line() const { return line_; }
  // The same as the text holds it (without its line feed).
  std::string_view written() const { return written_; }
  // Its fields; `is_entry` false for a line that is no entry.
  const EntryFields& fields() const { return fields_; }
  bool had_line_feed() const { return line_feed_; }
  // The line holds a zero byte.
  bool has_zero_byte() const { return zero_byte_; }
  // Its number: 1 for the first line.
  std::uint64_t number() const { return number_; }

 private:
  // Finds the commas, line feeds, carriage returns and zero bytes of the
  // text a block of 64 bytes at a time.
  class Stops {
   public:
    Stops() = default;
    Stops(const char* base, const char* end) : base_(base), end_(end) {}
    // Goes to `p`: the next such byte given is the first at `p` or after.
    void seek(const char* p);
    // The next such byte, or the end of the text.
    const char* next();

   private:
    void load(const char* block);
    const char* base_ = nullptr;
    const char* end_ = nullptr;
    const char* block_ = nullptr;
    std::uint64_t mask_ = 0;  // of the block at block_
    std::uint64_t left_ = 0;  // of those, the ones not given yet
  };

  bool quick_line(const char* start);
  void any_line(const char* start);

  const char* at_;
  const char* end_;
  Stops stops_;
  // The stops are given from just past the line last taken apart.
  bool stops_in_step_ = false;
  std::string_view line_;
  std::string_view written_;
  EntryFields fields_;
  bool line_feed_ = false;
  bool zero_byte_ = false;
  std::uint64_t number_ = 0;
  std::string room_;
};

}  // namespace vork::nodes
