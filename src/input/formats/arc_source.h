#pragma once

#include <memory>

#include "input/input_file.h"
#include "input/member_walker.h"

namespace vork::lists {

// A pass through an ARC archive, the format most nodelists of 1985 to 1991
// came in, which libarchive does not read. Members are stored (methods 1
// and 2), packed (3: runs of a byte), squeezed (4: Huffman codes, then
// runs), crunched (5 to 7: 12-bit LZW with a hashed string table; 8: LZW of
// 9 to 12 bits, then runs) or squashed (9: LZW of 9 to 13 bits); arc_methods
// unpacks them. Each member's unpacked data must match its length and
// CRC-16. Null when there is no memory for it.
std::unique_ptr<MemberWalker> make_arc_walker(
    std::shared_ptr<const InputFile> input);

}  // namespace vork::lists
