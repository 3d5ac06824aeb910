#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diffs/line_sink.h"
#include "text/byte_source.h"

namespace vork::lists {

// A weekly diff (a NODEDIFF) turns one week's list into the next. Its first
// line is the older list's first line; every line after it is a command,
// alone on its line: `Annn` adds the nnn lines that follow it in the diff,
// `Cnnn` copies the next nnn lines of the older list, `Dnnn` passes over
// them. The commands account for every line of the older list, its first
// line included.

// Whether a file that begins with `head` is a diff, by its content: a first
// line that begins ";A", then a line of a command letter and digits alone.
// `head` is the file's first bytes, as many as were read (a few hundred are
// enough for any real diff).
bool is_nodediff(std::string_view head);

// A diff's command line: a letter and its count.
struct DiffCommand {
  char letter = 0;  // 'A', 'C' or 'D'
  std::uint64_t count = 0;
};

// The command a line of a diff (without its line end) holds; null when the
// line is no command.
std::optional<DiffCommand> parse_diff_command(std::string_view line);

// A line of a list for a message: in quotes, control bytes shown as '?',
// cut with "..." after 80 bytes.
std::string quote_line(std::string_view line);

// How applying a diff ended.
struct ApplyResult {
  // Empty when the diff was applied; else why not, for a message.
  std::string reason;
  // The diff's line where applying stopped: the command that could not be
  // carried out, or the diff's last line for what was found at its end.
  std::uint64_t diff_line = 0;
  std::uint64_t lines_written = 0;

  bool ok() const { return reason.empty(); }
  // "line 12: ..." for a message; empty when the diff was applied.
  std::string describe() const;
};

// Applies `diff` to `older`, writing the newer list's lines to `newer`, each
// ended CR LF, with no byte 26 after them. Both sources are read once,
// through fixed buffers: neither list is held, only the older list's first
// line (a command may still copy it after it was compared), and of that at
// most 4096 bytes.
//
// Applying fails when the diff's first line is not the older list's (line
// ends aside), when the older list's first line is longer than that, when a
// line after it is no command, when a command runs past the end of the older
// list or of the diff, when lines of the older list are left after the last
// command (the diff would drop them unsaid: it is most likely cut short, or
// made for another list), or when reading or writing fails. On a failure
// `newer` holds only what came before it.
ApplyResult apply_nodediff(ByteSource& older, ByteSource& diff,
                           LineSink& newer);

}  // namespace vork::lists
