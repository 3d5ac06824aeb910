// libFuzzer target for weekly diffs: the fuzzer's bytes, split at the first
// zero byte, are an older list and a diff (all of them the list, with an
// empty diff, when there is no zero byte). Applying must never crash, and:
//
// - it succeeds exactly when a plain in-memory applier, written here from
//   the diff format alone, succeeds, and then writes the same text, whose
//   line count is what the diff's A and C commands add up to;
// - a failure has a reason and a line within the diff;
// - reading in pieces of any size gives the same outcome as whole reads;
// - a read failure of either file, anywhere before a byte 26 ends it, is a
//   failure, never a list.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diffs/nodediff.h"
#include "nodediff_maker.h"

namespace {

using namespace vork;
using namespace vork::lists;
using vork::lists::testing::text_lines;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void require(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) {
    fail(what, detail);
  }
}

struct Expected {
  std::string text;
  std::uint64_t diff_lines = 0;
  std::uint64_t added_and_copied = 0;
};

// The diff applied with both files in memory; null when it cannot be.
std::optional<Expected> apply_in_memory(std::string_view list,
                                        std::string_view diff) {
  const std::vector<std::string_view> older = text_lines(list);
  const std::vector<std::string_view> commands = text_lines(diff);
  Expected expected;
  expected.diff_lines = commands.size();
  if (older.empty() || commands.empty() || older[0] != commands[0]) {
    return std::nullopt;
  }
  std::size_t next_older = 0;
  for (std::size_t at = 1; at < commands.size();) {
    const std::string_view command = commands[at++];
    if (command.size() < 2 || command.size() > 10 ||
        command.find_first_not_of("0123456789", 1) != std::string_view::npos ||
        (command[0] != 'A' && command[0] != 'C' && command[0] != 'D')) {
      return std::nullopt;
    }
    const std::size_t count = std::stoul(std::string(command.substr(1)));
    if (command[0] == 'A') {
      if (count > commands.size() - at) {
        return std::nullopt;
      }
      for (std::size_t i = 0; i < count; ++i) {
        expected.text.append(commands[at++]);
        expected.text += "\r\n";
      }
      expected.added_and_copied += count;
      continue;
    }
    if (count > older.size() - next_older) {
      return std::nullopt;
    }
    for (std::size_t i = 0; i < count; ++i, ++next_older) {
      if (command[0] == 'C') {
        expected.text.append(older[next_older]);
        expected.text += "\r\n";
      }
    }
    if (command[0] == 'C') {
      expected.added_and_copied += count;
    }
  }
  if (next_older != older.size()) {
    return std::nullopt;
  }
  return expected;
}

struct Applied {
  ApplyResult result;
  std::string text;
};

Applied apply(std::string_view list, std::string_view diff,
              std::size_t largest_read = MemorySource::kNeverFails,
              std::size_t list_fails_after = MemorySource::kNeverFails,
              std::size_t diff_fails_after = MemorySource::kNeverFails) {
  MemorySource older(list, list_fails_after, largest_read);
  MemorySource changes(diff, diff_fails_after, largest_read);
  Applied applied;
  StringSink sink(applied.text);
  applied.result = apply_nodediff(older, changes, sink);
  return applied;
}

std::size_t count_line_ends(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string_view::npos;
       at = text.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view list = input.substr(0, split);
  const std::string_view diff = split == std::string_view::npos
                                    ? std::string_view{}
                                    : input.substr(split + 1);

  const Applied whole = apply(list, diff);
  const std::optional<Expected> expected = apply_in_memory(list, diff);
  const std::string outcome = whole.result.describe();
  require(whole.result.ok() == expected.has_value(),
          "applied exactly when the in-memory applier applies", outcome);
  if (expected) {
    require(whole.text == expected->text, "the in-memory applier's text");
    require(whole.result.lines_written == expected->added_and_copied,
            "as many lines as the A and C commands count");
    require(count_line_ends(whole.text) == whole.result.lines_written,
            "every line written ended CR LF");
    require(whole.text.find('\x1a') == std::string::npos,
            "no byte 26 in the text");
  } else {
    require(!whole.result.reason.empty(), "a failure has a reason");
    require(whole.result.diff_line >= 1 &&
                whole.result.diff_line <=
                    std::max<std::uint64_t>(1, text_lines(diff).size()),
            "a failure's line is a line of the diff", outcome);
  }

  // Pieces of one to eight bytes, the size taken from the input.
  const std::size_t piece = 1 + size % 8;
  const Applied pieces = apply(list, diff, piece);
  require(pieces.result.describe() == outcome && pieces.text == whole.text,
          "reads in pieces give what whole reads give", outcome);

  // A byte 26 ends a text, so a failure after one is never read.
  if (whole.result.ok()) {
    const std::size_t list_fails_after = size % (list.size() + 1);
    const Applied list_fails = apply(list, diff, piece, list_fails_after);
    require(
        list_fails_after > list.find('\x1a') ||
            (!list_fails.result.ok() && list_fails.result.reason.starts_with(
                                            "reading the older list failed")),
        "a failure to read the list is a failure",
        list_fails.result.describe());
    const std::size_t diff_fails_after = size % (diff.size() + 1);
    const Applied diff_fails =
        apply(list, diff, piece, MemorySource::kNeverFails, diff_fails_after);
    require(
        diff_fails_after > diff.find('\x1a') ||
            (!diff_fails.result.ok() &&
             diff_fails.result.reason.starts_with("reading the diff failed")),
        "a failure to read the diff is a failure",
        diff_fails.result.describe());
  }
  return 0;
}
