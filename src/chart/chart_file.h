#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where the chart of --chart goes: a name typed among the names of the
// lists, so a slip of the hand must not cost a list.
namespace vork::lists {

// Why the chart may not be written to `path`, or empty when it may: `path`
// names one of `lists` (or the same file under another name), or a file
// that holds something other than an SVG (an empty file holds nothing to
// lose), or something that is no file at all. A pipe or a terminal may be
// written to; "-" is standard output.
std::string chart_target_refusal(const std::string& path,
                                 const std::vector<std::string>& lists);

// Whether `head`, the first bytes of a file, begin an SVG picture: an <svg>
// element after what may stand before it (a byte order mark, white space,
// the XML declaration, comments, a document type).
bool looks_like_svg(std::string_view head);

// Writes `svg` to the file `path`: to a temporary file beside it first, put
// in its place only when written whole, so that a failure leaves what was
// there before untouched. A new file is made as the process's umask allows;
// a replaced one keeps its permission bits. A pipe or a terminal is written
// to straight. The reason when it failed, else empty.
std::string write_chart_file(const std::string& path, std::string_view svg);

}  // namespace vork::lists
