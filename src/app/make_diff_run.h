#pragma once

#include <string>
#include <vector>

namespace vork::lists {

// `vork --make-diff OLD NEW`: writes to `out_fd` the weekly diff that turns
// OLD into NEW, a shortest line diff. OLD and NEW open as any list does (a
// file, an archive's list, a compressed file, "-" for standard input), and
// their lines are compared without their line ends. A list that cannot be
// read is a message on `err_fd`, status 1 and nothing written; a NEW whose
// first line is OLD's makes a valid diff all the same, with a word on
// `err_fd`. Other than two paths is the usage line and status 2.
int run_make_diff(const std::vector<std::string>& paths, int out_fd,
                  int err_fd);

}  // namespace vork::lists
