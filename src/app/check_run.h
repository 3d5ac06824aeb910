#pragma once

#include <string>
#include <vector>

namespace vork::lists {

// `vork --check [--json] LIST...`: checks each list (each list of an
// archive) against the nodelist standard and writes to `out_fd` each
// problem with its line, then a summary line for the list; a weekly diff is
// checked as a diff. Plain lines for a person, `FILE:LINE: error: RULE:
// message`, or with `json` one JSON object a problem and one a list.
// Status 0 when no list has an error, 1 when one has or cannot be read
// (its message on `err_fd`), 2 when no list is named.
int run_check(const std::vector<std::string>& paths, bool json, int out_fd,
              int err_fd);

}  // namespace vork::lists
