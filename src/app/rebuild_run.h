#pragma once

#include <string>
#include <vector>

#include "text/byte_source.h"

namespace vork::lists {

// `vork --rebuild LIST DIFF...`: applies each diff in turn, the first to
// LIST, each later one to the list the one before it rebuilt, and writes the
// last list to `out_fd` as the network's tools write a list: CR LF line ends
// and a closing byte 26. `paths` are the arguments after "--rebuild".
//
// A step whose rebuilt text does not have the CRC its first line states is
// a message on `err_fd` and status 1, and the chain goes on: the text is
// written all the same. A diff that cannot be applied, or a file that
// cannot be opened, is a message and status 1 with nothing written. Fewer
// than two paths is the usage line and status 2.
//
// Only the list a step reads and the one it writes are in memory at once;
// the files are read through fixed buffers.
int run_rebuild(const std::vector<std::string>& paths, SourceOpener& opener,
                int out_fd, int err_fd);

// The same on the files of the file system, each opened as the other faces
// open a list: an archive or a compressed file as the list it holds, "-"
// as standard input.
int run_rebuild(const std::vector<std::string>& paths, int out_fd, int err_fd);

}  // namespace vork::lists
