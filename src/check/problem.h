#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vork::lists {

enum class Severity { error, warning };

// A message from its parts, texts and numbers, appended in turn (g++ 12
// warns wrongly of "text" + std::string).
inline void append_part(std::string& text, std::string_view part) {
  text += part;
}
template <std::integral Number>
void append_part(std::string& text, Number number) {
  text += std::to_string(number);
}
template <typename... Parts>
std::string message_of(const Parts&... parts) {
  std::string text;
  (append_part(text, parts), ...);
  return text;
}

// One thing found wrong with a list: where, how bad, by which rule (a fixed
// name the manual lists) and in words.
struct Problem {
  std::uint64_t line = 0;
  Severity severity = Severity::error;
  std::string_view rule;
  std::string message;
};

// What checking one list or diff found.
struct CheckResult {
  std::vector<Problem> problems;  // in the order of their lines
  std::uint64_t entries = 0;      // a list's lines that are no comment
  std::uint64_t commands = 0;     // a diff's commands
  bool is_diff = false;

  std::uint64_t count(Severity severity) const {
    std::uint64_t total = 0;
    for (const Problem& problem : problems) {
      total += problem.severity == severity ? 1 : 0;
    }
    return total;
  }
};

}  // namespace vork::lists
