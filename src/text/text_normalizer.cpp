#include "text/text_normalizer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "text/block_scanner.h"

namespace vork {
namespace {

// Bits for the first `count` bytes of a block.
std::uint64_t first_bits(std::size_t count) {
  return count >= kBlockSize ? ~std::uint64_t{0}
                             : (std::uint64_t{1} << count) - 1;
}

}  // namespace

NormalizedText normalize_text(char* bytes, std::size_t count) {
  // Most lists hold no byte 26, or one at the very end, and many no
  // carriage return at all: the library's search finds that fastest.
  NormalizedText text{count, false};
  if (const void* end = std::memchr(bytes, '\x1a', count)) {
    text = {static_cast<std::size_t>(static_cast<const char*>(end) - bytes),
            true};
  }
  const void* first_return = std::memchr(bytes, '\r', text.size);
  if (first_return == nullptr) {
    return text;
  }
  const std::size_t start =
      static_cast<std::size_t>(static_cast<const char*>(first_return) - bytes);
  std::size_t kept = start;       // text already in its place
  std::size_t run_start = start;  // bytes from here on still have to move
  const auto keep_run = [&](std::size_t run_end) {
    const std::size_t length = run_end - run_start;
    if (kept != run_start && length > 0) {
      std::memmove(bytes + kept, bytes + run_start, length);
    }
    kept += length;
  };
  for (std::size_t base = start & ~(kBlockSize - 1); base < text.size;
       base += kBlockSize) {
    const std::size_t left = text.size - base;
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
    std::uint64_t returns =
        masks.returns & first_bits(left) &
        ~first_bits(run_start > base ? run_start - base : 0);
    for (; returns != 0; returns &= returns - 1) {
      const std::size_t at =
          base + static_cast<std::size_t>(std::countr_zero(returns));
      keep_run(at);
      run_start = at + 1;
    }
  }
  keep_run(text.size);
  text.size = kept;
  return text;
}

}  // namespace vork
