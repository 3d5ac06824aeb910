/*
 * Splits two texts into lines, matches them into a flat list of one-line steps, and folds runs of
 * equal steps into counted commands. Matcher takes off the equal lines at both ends of a range,
 * anchors the rest on lines unique to both sides, and recurses into the gaps between anchors. The
 * steps must follow the order of both lists, since copies and deletions carry a count but no line
 * number. Lines are views into the caller's texts, which have to outlive them.
 */
#include "nodediff_maker.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace vork::lists::testing {
namespace {

using Lines = std::vector<std::string_view>;

// The values are the command letters themselves, so writing a command is a cast to char.
enum class Op : char { copy = 'C', erase = 'D', add = 'A' };

struct Step {
  Op op;
  std::size_t newer_line;  // the line an addition adds
};

// The longest run of pairs, in the newer list's order, whose older lines
// ascend too: the anchors that can all be kept at once.
std::vector<std::pair<std::size_t, std::size_t>> longest_ascending(
    const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
  std::vector<std::size_t> tails;  // index into pairs of each pile's top
  std::vector<std::size_t> before(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto pile =
        std::lower_bound(tails.begin(), tails.end(), pairs[i].first,
                         [&](std::size_t top, std::size_t older) {
                           return pairs[top].first < older;
                         });
    // pairs.size() marks a pair with none before it and ends the walk back below. The link is read
    // before push_back, which may invalidate pile.
    before[i] = pile == tails.begin() ? pairs.size() : *(pile - 1);
    if (pile == tails.end()) {
      tails.push_back(i);
    } else {
      *pile = i;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> run;
  // Follows the links from the last pile's top, so the run comes out backwards and is reversed
  // afterwards. Without pairs the loop does not start.
  for (std::size_t i = tails.empty() ? pairs.size() : tails.back();
       i < pairs.size(); i = before[i]) {
    run.push_back(pairs[i]);
  }
  std::reverse(run.begin(), run.end());
  return run;
}

class Matcher {
 public:
  Matcher(const Lines& older, const Lines& newer)
      : older_(older), newer_(newer) {}

  // Each older line ends up in one copy or erase, each newer line in one copy or add.
  std::vector<Step> steps;

  // Appends the steps that turn older lines a0 up to but not including a1 into newer lines b0 up
  // to but not including b1.
  void match(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
    while (a0 < a1 && b0 < b1 && older_[a0] == newer_[b0]) {
      steps.push_back({Op::copy, 0});
      ++a0;
      ++b0;
    }
    // The equal lines at the end are only counted here; their copies must follow the steps for the
    // middle.
    std::size_t common_end = 0;
    while (a1 > a0 && b1 > b0 && older_[a1 - 1] == newer_[b1 - 1]) {
      --a1;
      --b1;
      ++common_end;
    }
    const auto anchors =
        a0 < a1 && b0 < b1 ? longest_ascending(unique_pairs(a0, a1, b0, b1))
                           : std::vector<std::pair<std::size_t, std::size_t>>{};
    // With nothing to anchor on, the rest is deleted and added whole. Equal lines that repeat may
    // be among them, which makes the diff longer but still correct.
    if (anchors.empty()) {
      for (std::size_t a = a0; a < a1; ++a) {
        steps.push_back({Op::erase, 0});
      }
      for (std::size_t b = b0; b < b1; ++b) {
        steps.push_back({Op::add, b});
      }
    } else {
      // Each gap handed on leaves out the anchor itself, so the ranges shrink and the recursion
      // ends. The call after the loop takes what lies behind the last anchor.
      for (const auto& [a, b] : anchors) {
        match(a0, a, b0, b);
        steps.push_back({Op::copy, 0});
        a0 = a + 1;
        b0 = b + 1;
      }
      match(a0, a1, b0, b1);
    }
    for (std::size_t i = 0; i < common_end; ++i) {
      steps.push_back({Op::copy, 0});
    }
  }

 private:
  // Lines that stand exactly once in each range, as (older, newer) line
  // pairs in the newer list's order.
  std::vector<std::pair<std::size_t, std::size_t>> unique_pairs(
      std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) const {
    struct Seen {
      int older_count = 0;
      int newer_count = 0;
      std::size_t older_line = 0;
    };
    std::unordered_map<std::string_view, Seen> seen;
    for (std::size_t a = a0; a < a1; ++a) {
      Seen& line = seen[older_[a]];
      ++line.older_count;
      // Holds the last place the line was seen, which is the only place when older_count is 1, the
      // one case in which it is used.
      line.older_line = a;
    }
    for (std::size_t b = b0; b < b1; ++b) {
      if (const auto it = seen.find(newer_[b]); it != seen.end()) {
        ++it->second.newer_count;
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t b = b0; b < b1; ++b) {
      const auto it = seen.find(newer_[b]);
      if (it != seen.end() && it->second.older_count == 1 &&
          it->second.newer_count == 1) {
        pairs.emplace_back(it->second.older_line, b);
      }
    }
    return pairs;
  }

  const Lines& older_;
  const Lines& newer_;
};

}  // namespace

std::vector<std::string_view> text_lines(std::string_view text) {
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t line_feed = text.find('\n');
    std::string_view line = text.substr(0, line_feed);
    text.remove_prefix(line_feed == std::string_view::npos ? text.size()
                                                           : line_feed + 1);
    while (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
  }
  return lines;
}

std::string crlf_text(const std::vector<std::string_view>& lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text.append(line);
    text += "\r\n";
  }
  return text;
}

std::string make_nodediff(std::string_view older, std::string_view newer,
                          bool closing_eof) {
  // Named variables, because Matcher keeps references to both.
  const Lines older_lines = text_lines(older);
  const Lines newer_lines = text_lines(newer);
  Matcher matcher(older_lines, newer_lines);
  matcher.match(0, older_lines.size(), 0, newer_lines.size());

  std::string diff(older_lines.empty() ? std::string_view{} : older_lines[0]);
  diff += "\r\n";
  const std::vector<Step>& steps = matcher.steps;
  for (std::size_t i = 0; i < steps.size();) {
    std::size_t run = i;
    // Steps copy, copy, erase, add, add become C2, D1 and A2, the last followed by its two lines.
    while (run < steps.size() && steps[run].op == steps[i].op) {
      ++run;
    }
    diff += static_cast<char>(steps[i].op);
    diff += std::to_string(run - i);
    diff += "\r\n";
    if (steps[i].op == Op::add) {
      for (std::size_t j = i; j < run; ++j) {
        diff.append(newer_lines[steps[j].newer_line]);
        diff += "\r\n";
      }
    }
    i = run;
  }
  if (closing_eof) {
    diff += '\x1a';
  }
  return diff;
}

}  // namespace vork::lists::testing
