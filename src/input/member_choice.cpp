/*
 * Picks an archive's nodelists by name, and tells lists, diffs and other texts apart by their
 * first bytes. `ListChoice` takes the members in turn and its answer is final only after the last,
 * since a day-numbered name met late overrides a sole regular file. The tests on a text's head
 * keep no state, so a caller combines them with the choice.
 */
#include "input/member_choice.h"

#include <algorithm>
#include <iterator>

#include "text/head_lines.h"

namespace vork::lists {
namespace {

// Counts of up to nine digits, as a diff's applier reads them.
constexpr std::size_t kCountDigits = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_diff_command(std::string_view line) {
  // One letter and one to nine digits: D20 passes, a lone D or a count of ten digits does not.
  if (line.size() < 2 || line.size() > 1 + kCountDigits ||
      (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) {
    return false;
  }
  for (const char c : line.substr(1)) {
    if (!is_digit(c)) {
      return false;
    }
  }
  return true;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The keywords an entry may begin with, in capitals.
constexpr std::string_view kKeywords[] = {
    "ZONE", "REGION", "HOST", "HUB", "PVT", "HOLD", "DOWN", "BOSS", "POINT"};

bool is_keyword(std::string_view word) {
  return std::any_of(
      std::begin(kKeywords), std::end(kKeywords),
      [word](std::string_view keyword) {
        return word.size() == keyword.size() &&
               std::equal(word.begin(), word.end(), keyword.begin(),
                          [](char a, char b) { return (a & ~0x20) == b; });
      });
}

}  // namespace

bool may_be_nodelist_text(std::string_view head) {
  std::size_t at = 0;
  while (at < head.size() && (is_blank(head[at]) || head[at] == '\n')) {
    ++at;
  }
  // Without a line end the count still reaches past the rest of `head`, and `substr` cuts it to
  // size; an all-blank head gives an empty line, which is refused below.
  const std::string_view line = head.substr(at, head.find('\n', at) - at);
  if (line.starts_with(';')) {
    return true;
  }
  const std::size_t comma = line.find(',');
  return comma != std::string_view::npos && comma + 1 < line.size() &&
         is_digit(line[comma + 1]) &&
         (comma == 0 || is_keyword(line.substr(0, comma)));
}

std::string_view base_name(std::string_view member) {
  const std::size_t slash = member.find_last_of("/\\");
  return slash == std::string_view::npos ? member : member.substr(slash + 1);
}

bool is_day_numbered(std::string_view member) {
  const std::string_view name = base_name(member);
  if (name.size() < 5 || name[name.size() - 4] != '.') {
    return false;
  }
  int day = 0;
  for (const char c : name.substr(name.size() - 3)) {
    if (!is_digit(c)) {
      return false;
    }
    day = day * 10 + (c - '0');
  }
  return day >= 1 && day <= 366;
}

bool looks_like_weekly_diff(std::string_view head) {
  if (!head.starts_with(";A")) {
    return false;
  }
  // The lines as the diff's applier will meet them.
  HeadLines lines(head, true);
  lines.next();
  const std::optional<std::string_view> line = lines.next();
  return line && is_diff_command(*line);
}

bool ListChoice::take(const Member& member) {
  if (!member.regular) {
    return false;
  }
  if (regular_files_.size() < 2) {
    regular_files_.push_back(member.name);
  }
  if (!is_day_numbered(member.name)) {
    return false;
  }
  day_numbered_.push_back(member.name);
  return true;
}

// Ask this before `take` gets the same member: `take` adds to `regular_files_`, after which the
// answer is false.
bool ListChoice::may_be_only_file(const Member& member) const {
  return member.regular && regular_files_.empty();
}

std::vector<std::string> ListChoice::lists() const {
  // README alone is the list; README beside NODELIST.362 leaves only the latter; two files without
  // a day number give none.
  if (day_numbered_.empty() && regular_files_.size() == 1) {
    return regular_files_;
  }
  return day_numbered_;
}

bool is_wanted(const Member& member, const std::optional<std::string>& name) {
  return member.regular &&
         (name ? member.name == *name : is_day_numbered(member.name));
}

}  // namespace vork::lists
