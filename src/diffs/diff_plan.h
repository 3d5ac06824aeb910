#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vork::lists {

// What the first bytes of a list tell the batch before anything is read:
// whether it is a weekly diff, the first line a diff is matched on, and the
// first line of the list a diff will make. Lines are the lines a diff's
// applier reads (lines end at a line feed, carriage returns before it are
// no part of them, a byte 26 ends the text), so that a match here is a
// match there.

// How many bytes of each list are peeked at: far more than any real list's
// first line and a diff's first commands need.
inline constexpr std::size_t kHeadBytes = 4096;

struct ListHead {
  bool is_diff = false;
  // Null when the text has no line, or its first line runs on past the
  // bytes peeked at (then no diff, whose first line is in its head, can be
  // for it).
  std::optional<std::string> first_line;
  // A diff's: the first line of the list it makes, when its first commands
  // show it (the first line an A command adds, or the older list's first
  // line when a C command copies it); else null.
  std::optional<std::string> made_first_line;
};

// Whether `head`, a text's first bytes so far, tells all read_head can: a
// text is known to be no diff by its first two lines, so a list arriving
// slowly through a pipe is not waited for; a diff is read on to kHeadBytes.
bool head_is_enough(std::string_view head);

// `head` is a text's first bytes; `whole` when they are all of it.
ListHead read_head(std::string_view head, bool whole);

// The first line of a whole text, as read_head finds it.
std::optional<std::string> first_line_of(std::string_view text);

}  // namespace vork::lists
