#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "diffs/line_sink.h"
#include "diffs/nodediff.h"
#include "text/byte_source.h"

namespace vork::lists {

// A list's lines held in memory, as the applier (LineStream) reads them: a
// line ends at a line feed, the carriage returns just before it are no part
// of it, a byte 26 or the end of the bytes ends the text, and bytes after
// the last line feed are a line. For the diff between two lists.
class HeldLines {
 public:
  // Reads all of `source`; false, with `reason`, when reading failed or
  // memory ran out.
  bool read(ByteSource& source, std::string& reason);

  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }

 private:
  void cut_lines();

  std::string text_;               // the lines, one after another
  std::vector<std::size_t> ends_;  // where each line ends in `text_`
};

// The longest run one command of a diff may count.
inline constexpr std::uint64_t kLongestCommand = 32767;

// The commands of a shortest edit script that turns `older` into `newer`:
// as few lines deleted and added as any script has (Myers' O(ND) diff over
// the lines, in linear space). Between two copies the deletions come before
// the additions; no command counts more than kLongestCommand, a longer run
// being several commands of the same letter. Identical lists give copies
// only; every line of `older` is accounted for.
std::vector<DiffCommand> line_diff_commands(const HeldLines& older,
                                            const HeldLines& newer);

// Writes the weekly diff that turns `older` into `newer`: `older`'s first
// line, then `commands` (from line_diff_commands), each `A` followed by the
// lines it adds, every line ended CR LF and no byte 26 after them. False
// when writing failed. `older` has at least one line.
bool write_nodediff(const HeldLines& older, const HeldLines& newer,
                    const std::vector<DiffCommand>& commands, LineSink& out);

}  // namespace vork::lists
