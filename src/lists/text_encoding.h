#pragma once

#include <string>
#include <string_view>

namespace vork::lists {

// A list's own text, read as ISO-8859-1, in UTF-8.
std::string latin1_to_utf8(std::string_view text);

// A file name in UTF-8: kept where it is valid UTF-8, each other byte
// U+FFFD.
std::string name_to_utf8(std::string_view name);

}  // namespace vork::lists
