#pragma once

// A weekly diff applied as the nodelist standard tells it, and nothing
// more, for holding vork's diffs to the standard rather than to vork's own
// applier: the first line must be the older list's, then each line is a
// command `A`, `C` or `D` with a count from 1 to 32767; A adds the lines
// that follow it, C copies lines of the older list, D passes over them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vork::lists::testing {

// A text's lines as the standard's applier reads them: a line ends at CR
// LF (a line feed alone is taken too, as the standard asks of readers),
// and a byte 26 ends the text.
inline std::vector<std::string> standard_lines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t feed = text.find('\n');
    std::string line(text.substr(0, feed));
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(std::move(line));
    if (feed == std::string_view::npos) {
      break;
    }
    text.remove_prefix(feed + 1);
  }
  return lines;
}

// The newer list's lines; null, with `why`, where the diff breaks the
// standard or does not fit `older`.
inline std::optional<std::vector<std::string>> apply_as_the_standard_says(
    std::string_view older, std::string_view diff, std::string& why) {
  const std::vector<std::string> old_lines = standard_lines(older);
  const std::vector<std::string> diff_lines = standard_lines(diff);
  if (diff_lines.empty() || old_lines.empty() ||
      diff_lines[0] != old_lines[0]) {
    why = "the first line is not the older list's";
    return std::nullopt;
  }
  std::vector<std::string> newer;
  std::size_t at_old = 0;
  for (std::size_t at = 1; at < diff_lines.size(); ++at) {
    const std::string& command = diff_lines[at];
    if (command.size() < 2 ||
        command.find_first_not_of("0123456789", 1) != std::string::npos) {
      why = "line " + std::to_string(at + 1) + " is no command";
      return std::nullopt;
    }
    const unsigned long count = std::stoul(command.substr(1));
    if (count < 1 || count > 32767) {
      why = "line " + std::to_string(at + 1) + ": count out of range";
      return std::nullopt;
    }
    switch (command[0]) {
      case 'A':
        if (at + count > diff_lines.size() - 1) {
          why = "an A runs past the diff";
          return std::nullopt;
        }
        newer.insert(newer.end(), diff_lines.begin() + at + 1,
                     diff_lines.begin() + at + 1 + count);
        at += count;
        break;
      case 'C':
      case 'D':
        if (at_old + count > old_lines.size()) {
          why = "a C or D runs past the older list";
          return std::nullopt;
        }
        if (command[0] == 'C') {
          newer.insert(newer.end(), old_lines.begin() + at_old,
                       old_lines.begin() + at_old + count);
        }
        at_old += count;
        break;
      default:
        why = "line " + std::to_string(at + 1) + " is no command";
        return std::nullopt;
    }
  }
  if (at_old != old_lines.size()) {
    why = "lines of the older list are left over";
    return std::nullopt;
  }
  return newer;
}

}  // namespace vork::lists::testing
