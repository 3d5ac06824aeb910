#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vork::lists {

// `text` as it may stand in SVG character data or a quoted attribute: the
// five markup characters escaped, and every byte that is not part of a
// character XML allows (a control byte, a broken or overlong UTF-8
// sequence) replaced by U+FFFD. Names and headers come from lists and file
// systems of any age and code page, and one stray byte would make the
// whole picture unreadable.
std::string xml_escaped(std::string_view text);

// `value` with exactly `decimals` digits after the point, whatever the
// locale: "12.34567".
std::string fixed_decimal(double value, int decimals);

// `value` with commas between groups of three digits: "33,583".
std::string grouped_integer(std::uint64_t value);

}  // namespace vork::lists
