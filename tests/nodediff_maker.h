#pragma once

// Makes weekly diffs for the tests and the benchmark: any correct diff will
// do, and this one keeps in common the lines that patience matching finds
// (lines that stand once in each list anchor the rest), so that real lists
// give diffs of copies, deletions and additions as the network's own do.

#include <string>
#include <string_view>
#include <vector>

namespace vork::lists::testing {

// The lines of a text as the applier reads them: a line ends at a line
// feed, carriage returns just before it are dropped, and a byte 26 or the
// end of the text ends the text; bytes after the last line feed are a line.
std::vector<std::string_view> text_lines(std::string_view text);

// The text made of `lines`, each ended CR LF.
std::string crlf_text(const std::vector<std::string_view>& lines);

// A diff that turns `older` into `newer`: the older list's first line, then
// the commands, every line ended CR LF, and a closing byte 26 when
// `closing_eof` is set.
std::string make_nodediff(std::string_view older, std::string_view newer,
                          bool closing_eof = true);

}  // namespace vork::lists::testing
