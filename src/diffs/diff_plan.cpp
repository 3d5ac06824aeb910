#include "diffs/diff_plan.h"

#include "diffs/nodediff.h"
#include "text/head_lines.h"

namespace vork::lists {
namespace {

// Follows a diff's commands until one writes a line: the line an A adds,
// or the older list's first line for a C before anything was deleted. Any
// other start (a C after a D, a line that is no command, the head's end)
// leaves it unknown.
std::optional<std::string> first_line_made(HeadLines& lines,
                                           const std::string& first_line) {
  bool deleted = false;
  while (const std::optional<std::string_view> line = lines.next()) {
    const std::optional<DiffCommand> command = parse_diff_command(*line);
    if (!command) {
      return std::nullopt;
    }
    if (command->count == 0) {
      continue;
    }
    switch (command->letter) {
      case 'D':
        deleted = true;
        break;
      case 'C':
        return deleted ? std::nullopt : std::optional(first_line);
      default: {
        const std::optional<std::string_view> added = lines.next();
        return added ? std::optional<std::string>(*added) : std::nullopt;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

bool head_is_enough(std::string_view head) {
  if (head.size() >= kHeadBytes ||
      head.find('\x1a') != std::string_view::npos) {
    return true;
  }
  const std::size_t first = head.find('\n');
  const bool two_lines = first != std::string_view::npos &&
                         head.find('\n', first + 1) != std::string_view::npos;
  return two_lines && !is_nodediff(head);
}

ListHead read_head(std::string_view head, bool whole) {
  ListHead result;
  HeadLines lines(head, whole);
  if (const std::optional<std::string_view> first = lines.next()) {
    result.first_line = std::string(*first);
  }
  result.is_diff = result.first_line && is_nodediff(head);
  if (result.is_diff) {
    result.made_first_line = first_line_made(lines, *result.first_line);
  }
  return result;
}

std::optional<std::string> first_line_of(std::string_view text) {
  HeadLines lines(text, true);
  const std::optional<std::string_view> first = lines.next();
  return first ? std::optional<std::string>(*first) : std::nullopt;
}

}  // namespace vork::lists
