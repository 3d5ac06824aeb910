#pragma once

// How the sliced readers lay a slice's bytes out in memory, shared by the
// reader in turn and the window reader.

#include <cstddef>
#include <cstdint>

#include "register/allocator.h"
#include "text/text_cutter.h"

namespace vork {

// Room behind a slice's text: the zero byte that ends it and the bytes the
// cutter may read past it.
inline constexpr std::size_t kTextRoom = TextCutter::kSlack + 1;

// The largest real lists hold a distinct phone number for every 95 bytes
// or so: the register makes room for that many at the start, so that its
// index need not grow (and rehash) on the way.
inline constexpr std::uint64_t kBytesPerNumber = 96;

// Bytes are read to a place in memory at the same offset in its page as
// they stand at in the file: the kernel copies them from the page cache
// several times faster than to a place a few bytes off.
inline constexpr std::size_t kPage = 4096;

// The place in `block`, within its first page and the next, that stands at
// the same offset in its page as `offset` does.
inline char* matching_page_offset(const AllocatedBlock& block,
                                  std::uint64_t offset) {
  char* const start = block.as<char>();
  const std::size_t into_page =
      static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(start) % kPage);
  return start + (kPage - into_page) % kPage + offset % kPage;
}

}  // namespace vork
