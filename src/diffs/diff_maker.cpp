#include "diffs/diff_maker.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace vork::lists {
namespace {

using LineId = std::uint32_t;
constexpr std::int64_t kUnmatched = -1;

// Myers' diff in linear space: the middle snake of each range splits it in
// two ranges of half the differences each, so the time is O((N + M) D) and
// the memory two diagonals' worth of positions. `match_of_a[x]` ends up the
// position in `b` that `a[x]` is kept as, or kUnmatched.
class MyersMatcher {
 public:
  MyersMatcher(const std::vector<LineId>& a, const std::vector<LineId>& b)
      : a_(a), b_(b), match_of_a_(a.size(), kUnmatched) {
    const std::size_t most = (a.size() + b.size() + 1) / 2;
    forward_.assign(2 * most + 2, -1);
    backward_.assign(2 * most + 2, -1);
  }

  const std::vector<std::int64_t>& run() {
    compare(0, static_cast<std::int64_t>(a_.size()), 0,
            static_cast<std::int64_t>(b_.size()));
    return match_of_a_;
  }

 private:
  void compare(std::int64_t a0, std::int64_t a1, std::int64_t b0,
               std::int64_t b1) {
    while (a0 < a1 && b0 < b1 && a_[a0] == b_[b0]) {
      match_of_a_[a0++] = b0++;
    }
    while (a0 < a1 && b0 < b1 && a_[a1 - 1] == b_[b1 - 1]) {
      match_of_a_[--a1] = --b1;
    }
    if (a0 == a1 || b0 == b1) {
      return;
    }
    std::int64_t x = 0;
    std::int64_t y = 0;
    if (!middle_snake(a0, a1, b0, b1, x, y)) {
      return;  // nothing in common: all of one deleted, all of the other added
    }
    compare(a0, a0 + x, b0, b0 + y);
    compare(a0 + x, a1, b0 + y, b1);
  }

  // Finds where a shortest path through the range crosses its middle: the
  // end (x, y) of the forward snake that meets a backward one, relative to
  // (a0, b0). False when the ranges have no line in common.
  bool middle_snake(std::int64_t a0, std::int64_t a1, std::int64_t b0,
                    std::int64_t b1, std::int64_t& split_x,
                    std::int64_t& split_y) {
    const std::int64_t n = a1 - a0;
    const std::int64_t m = b1 - b0;
    const std::int64_t most = (n + m + 1) / 2;
    const std::int64_t offset = most;
    const std::int64_t length = 2 * most + 2;
    std::fill(forward_.begin(), forward_.begin() + length, -1);
    std::fill(backward_.begin(), backward_.begin() + length, -1);
    forward_[offset + 1] = 0;
    backward_[offset + 1] = 0;
    const std::int64_t delta = n - m;
    // With an odd delta the forward paths meet the backward ones first.
    const bool forward_meets = (delta % 2) != 0;
    std::int64_t k1_start = 0;
    std::int64_t k1_end = 0;
    std::int64_t k2_start = 0;
    std::int64_t k2_end = 0;
    const LineId* a = a_.data() + a0;
    const LineId* b = b_.data() + b0;
    for (std::int64_t d = 0; d < most; ++d) {
      for (std::int64_t k1 = -d + k1_start; k1 <= d - k1_end; k1 += 2) {
        const std::int64_t k1_at = offset + k1;
        std::int64_t x1 =
            (k1 == -d || (k1 != d && forward_[k1_at - 1] < forward_[k1_at + 1]))
                ? forward_[k1_at + 1]
                : forward_[k1_at - 1] + 1;
        std::int64_t y1 = x1 - k1;
        while (x1 < n && y1 < m && a[x1] == b[y1]) {
          ++x1;
          ++y1;
        }
        forward_[k1_at] = x1;
        if (x1 > n) {
          k1_end += 2;  // off the right edge
        } else if (y1 > m) {
          k1_start += 2;  // off the bottom edge
        } else if (forward_meets) {
          const std::int64_t k2_at = offset + delta - k1;
          if (k2_at >= 0 && k2_at < length && backward_[k2_at] != -1 &&
              x1 >= n - backward_[k2_at]) {
            split_x = x1;
            split_y = y1;
            return true;
          }
        }
      }
      for (std::int64_t k2 = -d + k2_start; k2 <= d - k2_end; k2 += 2) {
        const std::int64_t k2_at = offset + k2;
        std::int64_t x2 = (k2 == -d || (k2 != d && backward_[k2_at - 1] <
                                                       backward_[k2_at + 1]))
                              ? backward_[k2_at + 1]
                              : backward_[k2_at - 1] + 1;
        std::int64_t y2 = x2 - k2;
        while (x2 < n && y2 < m && a[n - x2 - 1] == b[m - y2 - 1]) {
          ++x2;
          ++y2;
        }
        backward_[k2_at] = x2;
        if (x2 > n) {
          k2_end += 2;
        } else if (y2 > m) {
          k2_start += 2;
        } else if (!forward_meets) {
          const std::int64_t k1_at = offset + delta - k2;
          if (k1_at >= 0 && k1_at < length && forward_[k1_at] != -1) {
            const std::int64_t x1 = forward_[k1_at];
            const std::int64_t y1 = offset + x1 - k1_at;
            if (x1 >= n - x2) {
              split_x = x1;
              split_y = y1;
              return true;
            }
          }
        }
      }
    }
    return false;
  }

  const std::vector<LineId>& a_;
  const std::vector<LineId>& b_;
  std::vector<std::int64_t> match_of_a_;
  std::vector<std::int64_t> forward_;
  std::vector<std::int64_t> backward_;
};

// Each line as a number, equal lines the same number, so that lines are
// compared once each.
struct InternedLines {
  std::vector<LineId> older;
  std::vector<LineId> newer;
  std::vector<std::uint8_t> in_older;  // by id: the line is in `older`
  std::vector<std::uint8_t> in_newer;
};

// A hash of a line, sixteen bytes at a time in two lanes that do not wait
// for each other: lists are many short lines, and hashing them is most of
// numbering them.
std::uint64_t line_hash(std::string_view line) {
  constexpr std::uint64_t kFirst = 0x9e3779b97f4a7c15ULL;
  constexpr std::uint64_t kSecond = 0xc2b2ae3d27d4eb4fULL;
  std::uint64_t one = line.size() * kFirst;
  std::uint64_t two = line.size() ^ kSecond;
  std::size_t at = 0;
  for (; at + 16 <= line.size(); at += 16) {
    std::uint64_t words[2];
    std::memcpy(words, line.data() + at, 16);
    one = (one ^ words[0]) * kFirst;
    two = (two ^ words[1]) * kSecond;
    one ^= one >> 29;
    two ^= two >> 31;
  }
  std::uint64_t tail[2] = {0, 0};
  std::memcpy(tail, line.data() + at, line.size() - at);
  one = (one ^ tail[0]) * kFirst;
  two = (two ^ tail[1]) * kSecond;
  const std::uint64_t hash = (one ^ (two >> 17) ^ (two << 47)) * kFirst;
  return hash ^ (hash >> 32);
}

// The numbers of the lines seen so far: an open-addressing table of each
// distinct line's number, found by the line's hash.
class LineNumbers {
 public:
  explicit LineNumbers(std::size_t most_lines) {
    // At most two thirds full.
    std::size_t size = 16;
    while (size < most_lines + most_lines / 2) {
      size *= 2;
    }
    slots_.assign(size, Slot{});
  }

  // Asks the memory for the slot of a line looked up soon: lines fall in
  // the table at random, and waiting for each slot in turn would take most
  // of the time.
  void prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // The number of the line of `hash`, a new one when it was not seen;
  // `added` says so.
  LineId number_of(std::string_view line, std::uint64_t hash, bool& added) {
    for (std::size_t at = hash & (slots_.size() - 1);;
         at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.number == 0) {
        lines_.push_back(line);
        slot = {static_cast<std::uint32_t>(hash >> 32),
                static_cast<LineId>(lines_.size())};
        added = true;
        return slot.number - 1;
      }
      if (slot.tag == static_cast<std::uint32_t>(hash >> 32) &&
          lines_[slot.number - 1] == line) {
        added = false;
        return slot.number - 1;
      }
    }
  }

 private:
  struct Slot {
    std::uint32_t tag = 0;  // the high half of the line's hash
    LineId number = 0;      // the line's number + 1; 0: empty
  };
  std::vector<Slot> slots_;
  std::vector<std::string_view> lines_;  // each number's line
};

InternedLines intern(const HeldLines& older, const HeldLines& newer) {
  InternedLines lines;
  LineNumbers numbers(older.size() + newer.size());
  // Each text's hashes first, so that the slots can be asked for ahead.
  constexpr std::size_t kAhead = 16;
  const auto number_all = [&](const HeldLines& text, std::vector<LineId>& ids,
                              std::vector<std::uint8_t>& in_this) {
    std::vector<std::uint64_t> hashes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      hashes[i] = line_hash(text[i]);
    }
    ids.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i + kAhead < text.size()) {
        numbers.prefetch(hashes[i + kAhead]);
      }
      bool added = false;
      const LineId id = numbers.number_of(text[i], hashes[i], added);
      if (added) {
        lines.in_older.push_back(0);
        lines.in_newer.push_back(0);
      }
      ids.push_back(id);
      in_this[id] = 1;
    }
  };
  number_all(older, lines.older, lines.in_older);
  number_all(newer, lines.newer, lines.in_newer);
  return lines;
}

// For each older line, the newer line it is kept as, or kUnmatched. A line
// found on one side only can be in no common subsequence: leaving such
// lines out before matching keeps the script as short and makes unrelated
// lists cheap, whose differences would otherwise cost N times D.
std::vector<std::int64_t> match_lines(const HeldLines& older,
                                      const HeldLines& newer) {
  const InternedLines lines = intern(older, newer);
  std::vector<LineId> a;
  std::vector<std::size_t> a_at;
  for (std::size_t i = 0; i < lines.older.size(); ++i) {
    if (lines.in_newer[lines.older[i]] != 0) {
      a.push_back(lines.older[i]);
      a_at.push_back(i);
    }
  }
  std::vector<LineId> b;
  std::vector<std::size_t> b_at;
  for (std::size_t j = 0; j < lines.newer.size(); ++j) {
    if (lines.in_older[lines.newer[j]] != 0) {
      b.push_back(lines.newer[j]);
      b_at.push_back(j);
    }
  }
  MyersMatcher matcher(a, b);
  const std::vector<std::int64_t>& kept = matcher.run();
  std::vector<std::int64_t> match(older.size(), kUnmatched);
  for (std::size_t x = 0; x < kept.size(); ++x) {
    if (kept[x] != kUnmatched) {
      match[a_at[x]] = static_cast<std::int64_t>(b_at[kept[x]]);
    }
  }
  return match;
}

void add_run(std::vector<DiffCommand>& commands, char letter,
             std::uint64_t count) {
  if (count == 0) {
    return;
  }
  if (!commands.empty() && commands.back().letter == letter) {
    commands.back().count += count;
    return;
  }
  commands.push_back({letter, count});
}

std::vector<DiffCommand> split_long_runs(const std::vector<DiffCommand>& runs) {
  std::vector<DiffCommand> commands;
  for (const DiffCommand& run : runs) {
    for (std::uint64_t left = run.count; left > 0;) {
      const std::uint64_t count = std::min(left, kLongestCommand);
      commands.push_back({run.letter, count});
      left -= count;
    }
  }
  return commands;
}

}  // namespace

bool HeldLines::read(ByteSource& source, std::string& reason) {
  try {
    constexpr std::size_t kReadSize = std::size_t{256} * 1024;
    if (PositionalSource* file = source.positional()) {
      // A file's size, to take the memory for its text once.
      text_.reserve(static_cast<std::size_t>(file->size_at_open()) + 1);
    }
    // The bytes whole, up to a byte 26, which ends the text.
    for (;;) {
      // Into the room taken, while there is any: growing past it would
      // copy the text and touch twice its memory.
      const std::size_t held = text_.size();
      const std::size_t room = text_.capacity() - held;
      const std::size_t size = room > 0 ? std::min(room, kReadSize) : kReadSize;
      text_.resize(held + size);
      const long got = source.read(text_.data() + held, size);
      if (got < 0) {
        reason = source.failure_reason();
        return false;
      }
      text_.resize(held + static_cast<std::size_t>(got));
      const std::size_t close = text_.find('\x1a', held);
      if (close != std::string::npos) {
        text_.resize(close);
        break;
      }
      if (got == 0) {
        break;
      }
    }
    cut_lines();
    return true;
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
    return false;
  }
}

void HeldLines::cut_lines() {
  // Each line moved down over the line ends before it: a line ends at a
  // line feed, the carriage returns just before it are no part of it, and
  // bytes after the last line feed are a line.
  constexpr std::size_t kShortestLine = 32;
  ends_.reserve(text_.size() / kShortestLine);
  std::size_t kept = 0;
  std::size_t begin = 0;
  while (begin < text_.size()) {
    std::size_t end = text_.find('\n', begin);
    const bool fed = end != std::string::npos;
    if (!fed) {
      end = text_.size();
    }
    std::size_t text_end = end;
    while (fed && text_end > begin && text_[text_end - 1] == '\r') {
      --text_end;
    }
    if (kept != begin) {
      std::memmove(text_.data() + kept, text_.data() + begin, text_end - begin);
    }
    kept += text_end - begin;
    ends_.push_back(kept);
    begin = fed ? end + 1 : end;
  }
  text_.resize(kept);
}

std::vector<DiffCommand> line_diff_commands(const HeldLines& older,
                                            const HeldLines& newer) {
  const std::vector<std::int64_t> match = match_lines(older, newer);
  const std::size_t n = older.size();
  const std::size_t m = newer.size();
  std::vector<DiffCommand> runs;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && match[i] == static_cast<std::int64_t>(j)) {
      add_run(runs, 'C', 1);
      ++i;
      ++j;
      continue;
    }
    std::size_t next_i = i;
    while (next_i < n && match[next_i] == kUnmatched) {
      ++next_i;
    }
    const std::size_t next_j =
        next_i < n ? static_cast<std::size_t>(match[next_i]) : m;
    add_run(runs, 'D', next_i - i);
    add_run(runs, 'A', next_j - j);
    i = next_i;
    j = next_j;
  }
  return split_long_runs(runs);
}

bool write_nodediff(const HeldLines& older, const HeldLines& newer,
                    const std::vector<DiffCommand>& commands, LineSink& out) {
  constexpr std::string_view kLineEnd = "\r\n";
  if (!(out.write(older[0]) && out.write(kLineEnd))) {
    return false;
  }
  std::size_t next_newer = 0;
  for (const DiffCommand& command : commands) {
    char line[32];
    const int length =
        std::snprintf(line, sizeof line, "%c%llu\r\n", command.letter,
                      static_cast<unsigned long long>(command.count));
    if (!out.write(std::string_view(line, static_cast<std::size_t>(length)))) {
      return false;
    }
    if (command.letter == 'D') {
      continue;
    }
    if (command.letter == 'A') {
      for (std::uint64_t k = 0; k < command.count; ++k) {
        if (!(out.write(newer[next_newer + k]) && out.write(kLineEnd))) {
          return false;
        }
      }
    }
    next_newer += command.count;
  }
  return true;
}

}  // namespace vork::lists
