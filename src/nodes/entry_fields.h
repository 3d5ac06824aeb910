#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "text/nodelist_reader.h"

namespace vork::nodes {

// One line of a list taken apart as an entry: its keyword and its fields as
// written, whole.
struct EntryFields {
  bool is_entry = false;
  // The text before the first comma: empty for a plain node.
  std::string_view keyword;
  // The number, name, location, sysop, phone and speed fields, and the
  // flags: everything after the speed, commas included.
  std::string_view number, name, location, sysop, phone, speed, flags;
  // The line has a fifth field, and it is the line's last.
  bool has_phone = false;
  bool phone_ends_line = false;
};

// Takes `line` (without its line feed) apart. A line is an entry exactly
// when the line reader counts it as one; a zero byte ends what is examined
// of it, as it does there.
EntryFields split_entry(std::string_view line);

// Whether a line that does not begin with its comma is an entry, by its
// head: `examined` is the line up to its first zero byte.
bool is_entry_head(std::string_view examined);

// The phone number as the duplicate check compares it: the reader's copy
// of the fifth field, its first 39 characters, with the line feed where the
// field ends the line.
std::string_view phone_as_compared(std::string_view line, bool had_line_feed,
                                   Feilds& room);
// The same for a line already taken apart.
std::string_view phone_as_compared(const EntryFields& entry,
                                   std::string_view line, bool had_line_feed,
                                   Feilds& room);
// The same where it is known whether the line holds a zero byte.
std::string_view phone_as_compared(const EntryFields& entry, bool had_line_feed,
                                   bool zero_byte, Feilds& room);

// The keyword's own spelling ("Zone", "Host", ...) for any letter case, the
// text as written for anything else, empty for a plain node.
std::string_view keyword_spelling(std::string_view keyword);

}  // namespace vork::nodes
