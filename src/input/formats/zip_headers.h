#pragma once

#include <string>

#include "input/input_file.h"

namespace vork::lists {

// Whether every member's header in a zip archive says what the central
// directory says of it: its name, its method and, where the header holds
// them, its CRC and sizes. libarchive reads a member's name from the
// directory and checks its data against the header, so a change to either
// alone would pass unseen. False, with `reason`, on a member they disagree
// on; an archive this cannot follow (zip64, a directory cut short) is left
// to libarchive.
bool zip_headers_agree(const InputFile& input, std::string& reason);

}  // namespace vork::lists
