#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "text/byte_source.h"

namespace vork {

inline constexpr int kFieldCapacity = 39;  // characters kept of one field
inline constexpr int kMaxFields = 30;      // fields taken from one entry

// One field of an entry: its first 39 characters.
struct Feilds {
  std::uint8_t length = 0;
  std::array<char, kFieldCapacity> text{};

  std::string_view view() const { return {text.data(), length}; }
};

// The fields of the current entry. Entry 0 is unused so that field n is f[n]:
// 1 the node number, 2 the name, 3 the location, 4 the operator, 5 the phone
// number, 6 the speed, 7 onward the flags.
struct FieldTable {
  std::array<Feilds, kMaxFields + 1> f;
  int last_field = 0;

  // Field `number` of the entry; empty beyond its last field.
  std::string_view field(int number) const {
    return number <= last_field ? f[number].view() : std::string_view{};
  }
};

// The run's location figures, set from Zone, Region and Host lines.
struct Location {
  std::int32_t Zone = 0;
  std::int32_t Region = 0;
  std::int32_t Host = 0;
};

enum class Figure { none, zone, region, host };

struct LineClass {
  bool is_entry = false;
  // The figure that the line's first field sets, when the keyword is
  // directly followed by its comma.
  Figure figure = Figure::none;
};

// Bytes of a line's start that decide its keyword and show the comma after
// it.
inline constexpr std::size_t kLineHeadLength = 8;

// What a line's first bytes make of it. `head` holds at most
// kLineHeadLength of them, up to a zero byte or just past a line feed,
// whichever comes first, and fewer where the text ends.
struct LineHead {
  enum class Fields {
    none,               // not an entry
    after_head,         // the fields begin `head_length` bytes in
    after_first_comma,  // a keyword line: after its first comma, if any
  };
  Fields fields = Fields::none;
  Figure figure = Figure::none;
  std::size_t head_length = 0;
};
LineHead read_line_head(std::string_view head);

// The part of a line's first bytes that is examined: up to a zero byte, or
// through its line feed.
inline std::string_view examined_head(std::string_view head) {
  head = head.substr(0, head.find('\0'));
  if (const auto line_feed = head.find('\n'); line_feed != head.npos) {
    head = head.substr(0, line_feed + 1);
  }
  return head;
}

// Reads a location figure from the text after the keyword's comma: white
// space, an optional sign, then digits, saturating at the 32-bit limits.
class FigureParser {
 public:
  void feed(char c);
  std::optional<std::int32_t> value() const;

 private:
  enum class State { blanks, sign, digits, done };
  State state_ = State::blanks;
  bool negative_ = false;
  bool has_digit_ = false;
  std::int64_t magnitude_ = 0;
};

// Reads a nodelist line by line in one pass through a fixed buffer, however
// long its lines are. Carriage returns vanish wherever they stand, a byte 26
// ends the text for good, and a zero byte ends a line for everything that
// examines it.
//
// Each line: `next_line`, `classify_line`, for an entry `split_fields`, then
// `finish_line`.
class NodelistReader {
 public:
  explicit NodelistReader(ByteSource& source) : source_(source) {}
  NodelistReader(const NodelistReader&) = delete;
  NodelistReader& operator=(const NodelistReader&) = delete;

  // Starts the next line. False when no further byte of text is left:
  // the text has ended, or reading has failed (see `failed`).
  bool next_line();

  // Decides whether the line is an entry and passes over what comes before
  // its first field.
  LineClass classify_line();

  // Cuts the entry into the field table. For a line that sets a figure, the
  // figure read from the first field's text, if it holds a number.
  std::optional<std::int32_t> split_fields(FieldTable& table, Figure figure);

  // Passes over the rest of the line. False when reading failed before the
  // line's end: the line was not read whole and must not be used.
  bool finish_line();

  // The source failed; lines read whole before it may still be examined.
  bool failed() const { return failed_; }

  // Text buffered at once, at most.
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  // Room behind the text: a zero byte stands right after it, so that scans
  // for a field's end need no bounds test, and whole words and whole field
  // widths are loaded from anywhere in the text. These reach past the zero
  // byte, into the rest of the room:
  //
  // A scan loads eight bytes at a time and stops at the word that holds the
  // zero byte, which may be that word's first byte.
  static constexpr std::size_t kWordScanOverread = sizeof(std::uint64_t) - 1;
  // A field whose stop byte lies in the text is copied a whole field width
  // at a time from its start; the latest start is the text's last byte, an
  // empty field ended by that byte.
  static constexpr std::size_t kFieldCopyOverread = kFieldCapacity - 2;
  static constexpr std::size_t kSlack = 38;
  static_assert(kSlack >= 1 + kWordScanOverread &&
                    kSlack >= 1 + kFieldCopyOverread,
                "the room behind the text holds the zero byte and every "
                "load that reaches past it");

 private:
  // Enough of a line's start to decide its keyword and see the comma after it.
  static constexpr std::size_t kLookahead = kLineHeadLength;

  std::size_t available() const { return end_ - pos_; }
  // Makes at least `wanted` bytes of text available unless the text ends
  // first; returns how many are.
  std::size_t fill(std::size_t wanted);
  // Removes carriage returns from freshly read bytes and cuts them at a
  // byte 26; returns the count left.
  std::size_t normalize(char* bytes, std::size_t count);
  // Passes over text up to the first stop byte (',', '\n' or '\0') of the
  // examined line; returns it without taking it, or -1 at the end of text.
  int skip_to_stop();
  // Copies one field's text, keeping its first 39 characters; returns the
  // stop byte met (a line feed is part of the field) or -1 at the end.
  int copy_field(Feilds& field, FigureParser* figure);
  // The same for a field that reaches past the buffered text or sets a
  // figure.
  int copy_field_in_pieces(Feilds& field, FigureParser* figure);
  void skip_past_line_feed();

  ByteSource& source_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool source_done_ = false;
  bool failed_ = false;
  // The current line's end (its line feed, or the end of the text) is taken.
  bool line_done_ = false;
  // The current line ended with its line feed, so it was read whole.
  bool line_feed_taken_ = false;
  // The text, then kSlack bytes of room. Last of the members, so that none of
  // the reader's own state lies behind the room.
  char buffer_[kBufferSize + kSlack] = {};
};

}  // namespace vork
