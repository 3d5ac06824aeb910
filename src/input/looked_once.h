#pragma once

#include <mutex>
#include <string>

#include "input/file_look.h"

// Inputs that can be read only once: which they are, and what the one look
// at each found, kept for every later use in the process.
namespace vork::lists {

// Whether the file named `path` can be read only once: one that is no
// regular file (a pipe, a FIFO, a device). A name that cannot be looked up
// is not: its opening fails.
bool file_reads_once(const std::string& path);

// The same for a list argument, where "-" is standard input: that is read
// once whatever it is redirected from, since it is read in turn through
// its one descriptor.
bool reads_once(const std::string& argument);

// Held while a file that can be read only once is looked at and taken
// from: the batch reads lists on many threads.
std::mutex& read_once_mutex();

// What the first look at a file that can be read only once found: standard
// input when `standard_input`, else the file at `path`. Kept for every
// later use in the process; call with read_once_mutex held.
LookedAt& look_once(const std::string& path, bool standard_input);

}  // namespace vork::lists
