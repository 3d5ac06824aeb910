/*
 * Sorts the 64 bytes of a block into bit masks with one switch per byte; a byte that matches no
 * case leaves its bit clear in every mask.
 */
#include "text/block_scanner.h"

namespace vork {

BlockMasks scan_block_bytewise(const char* block) {
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    switch (block[i]) {
      case ',':
      case '\0':
        masks.field_stops |= bit;
        break;
      case '\n':
        // A line feed also ends a field, so it sets its bit in two masks.
        masks.field_stops |= bit;
        masks.line_feeds |= bit;
        break;
      case '\r':
        masks.returns |= bit;
        break;
      case '\x1a':
        masks.text_ends |= bit;
        break;
      default:
        break;
    }
  }
  return masks;
}

}  // namespace vork
