/*
 * Checks a diff line by line and gathers the problems found. The bytes go through the line cutter
 * into check_line, which holds the first line to the header rule, skips the lines an A command
 * announced, and expects a command anywhere else. finish adds what only the end can tell and hands
 * the result out by moving it, so a checker serves for one diff.
 */
#include "check/diff_checker.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "check/line_rules.h"

namespace vork::lists {
namespace {

constexpr std::uint64_t kHighestCount = 32767;

// Quotes at most 40 bytes of a line for a message, with "?" for a byte outside printable ASCII, so
// that a damaged line cannot garble the report.
std::string shown(std::string_view line) {
  constexpr std::size_t kShown = 40;
  std::string text = "\"";
  for (const char c : line.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(byte < 0x20 || byte >= 0x7f ? '?' : c);
  }
  if (line.size() > kShown) {
    text += "...";
  }
  return text + "\"";
}

}  // namespace

void DiffChecker::add(std::string_view bytes) {
  cutter_.add(bytes, [this](const RawLine& line) { check_line(line); });
}

CheckResult DiffChecker::finish() {
  // Must come before the tests below: a last line handed over here still changes the line count,
  // the command count and adding_.
  cutter_.finish([this](const RawLine& line) { check_line(line); });
  result_.is_diff = true;
  if (cutter_.lines() == 0) {
    result_.problems.push_back(
        {1, Severity::error, "header", "the diff is empty: it has no header"});
  } else if (result_.commands == 0) {
    result_.problems.push_back({cutter_.lines(), Severity::error, "command",
                                "the diff holds no command"});
  }
  // If A3 is followed by one line, adding_ is still 2, and the message says that only 1 follows.
  if (adding_ > 0) {
    result_.problems.push_back(
        {adding_at_, Severity::error, "count",
         message_of("A", adding_count_, " adds ", adding_count_,
                    " lines, but only ", adding_count_ - adding_,
                    " follow it")});
  }
  line_ends_.report(result_.problems);
  check_text_end(
      {cutter_.lines(), cutter_.closed(), cutter_.bytes_after_close()}, true,
      result_.problems);
  // Some problems are found late but belong to an earlier line, such as a short A. The stable sort
  // keeps problems of one line in the order they were found.
  std::stable_sort(
      result_.problems.begin(), result_.problems.end(),
      [](const Problem& a, const Problem& b) { return a.line < b.line; });
  return std::move(result_);
}

void DiffChecker::check_line(const RawLine& line) {
  check_line_bytes(line, result_.problems);
  line_ends_.see(line);
  if (line.number == 1) {
    check_header_line(line, result_.problems);
    return;
  }
  // An added line is content, so it is not read as a command even if it looks like "D5"; its bytes
  // and line end were checked above.
  if (adding_ > 0) {
    --adding_;
    return;
  }
  const std::string_view text = line.text;
  const char letter = text.empty() ? '\0' : text.front();
  std::uint64_t count = 0;
  const char* digits_end = text.data() + text.size();
  // The number must reach the end of the line, so "A12x" is no command. One too large for 64 bits
  // still does, but leaves count at 0, and the range test below refuses it.
  const bool is_command =
      (letter == 'A' || letter == 'C' || letter == 'D') && text.size() > 1 &&
      std::from_chars(text.data() + 1, digits_end, count).ptr == digits_end &&
      text[1] != '+' && text[1] != '-';
  if (!is_command) {
    result_.problems.push_back(
        {line.number, Severity::error, "command",
         message_of(shown(text), " is no command (A, C or D and a count)")});
    return;
  }
  ++result_.commands;
  if (count == 0 || count > kHighestCount) {
    result_.problems.push_back(
        {line.number, Severity::error, "command",
         message_of("the count ", count, " is not from 1 to 32767")});
  }
  // A count above the limit is still followed: after A40000 the next lines pass as added text
  // instead of each being reported as no command.
  if (letter == 'A') {
    adding_ = count;
    adding_at_ = line.number;
    adding_count_ = count;
  }
}

}  // namespace vork::lists
