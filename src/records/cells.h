#pragma once

#include <string>
#include <string_view>

namespace vork::lists {

// `utf8` as a JSON string, quotes included: control characters escaped, the
// rest as it is.
void put_json_string(std::string& out, std::string_view utf8);

// `utf8` as one CSV cell (RFC 4180): quoted, with its quotes doubled, when
// it holds a comma, a quote or a line end.
void put_csv_cell(std::string& out, std::string_view utf8);

}  // namespace vork::lists
