#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "check/problem.h"
#include "check/raw_lines.h"

namespace vork::lists {

// The rules that a list and a diff share, each adding what it finds to
// `problems`.

// The longest line the standard lets a list have, its line end aside.
inline constexpr std::size_t kLongestLine = 157;

// line_end, line_length and non_ascii: the bytes of any line.
void check_line_bytes(const RawLine& line, std::vector<Problem>& problems);

// header: the first line is a ";A" header with a day number and, after its
// last colon, a CRC.
void check_header_line(const RawLine& line, std::vector<Problem>& problems);

// eof: how the text ended, after `lines` lines. A list is closed by one
// byte 26 with nothing after it; a diff has no byte 26.
void check_text_end(const RawLineCutter& cutter, bool is_diff,
                    std::vector<Problem>& problems);

}  // namespace vork::lists
