#pragma once

#include <sys/stat.h>

namespace vork {

// Whether a file of this type can be read only once, in turn: a pipe, a
// FIFO, a socket, a terminal or any other device. Only a regular file reads
// the same bytes again and at any offset. A directory is read not at all,
// so it is not read once either.
//
// The one test for it: wherever vork decides between reading a file again
// and keeping what it read, it asks this.
bool is_read_once(const struct stat& status);

}  // namespace vork
