#include "text_normalizer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "block_scanner.h"

namespace vork {
namespace {

// Bits for the first `count` bytes of a block.
std::uint64_t first_bits(std::size_t count) {
  return count >= kBlockSize ? ~std::uint64_t{0}
                             : (std::uint64_t{1} << count) - 1;
}

}  // namespace

NormalizedText normalize_text(char* bytes, std::size_t count) {
  std::size_t kept = 0;       // text already in its place
  std::size_t run_start = 0;  // bytes from here on still have to move
  const auto keep_run = [&](std::size_t run_end) {
    const std::size_t length = run_end - run_start;
    if (kept != run_start && length > 0) {
      std::memmove(bytes + kept, bytes + run_start, length);
    }
    kept += length;
  };
  for (std::size_t base = 0; base < count; base += kBlockSize) {
    const std::size_t left = count - base;
    BlockMasks masks;
    if (left >= kBlockSize) {
      masks = scan_block(bytes + base);
    } else {
      // The last piece of a block is examined in a copy, so that nothing
      // past the bytes is read.
      char tail[kBlockSize] = {};
      std::memcpy(tail, bytes + base, left);
      masks = scan_block(tail);
    }
    const std::uint64_t valid = first_bits(left);
    const std::uint64_t ends = masks.text_ends & valid;
    std::uint64_t returns = masks.returns & valid;
    if (ends != 0) {
      returns &= first_bits(static_cast<std::size_t>(std::countr_zero(ends)));
    }
    for (; returns != 0; returns &= returns - 1) {
      const std::size_t at =
          base + static_cast<std::size_t>(std::countr_zero(returns));
      keep_run(at);
      run_start = at + 1;
    }
    if (ends != 0) {
      keep_run(base + static_cast<std::size_t>(std::countr_zero(ends)));
      return {kept, true};
    }
  }
  keep_run(count);
  return {kept, false};
}

}  // namespace vork
