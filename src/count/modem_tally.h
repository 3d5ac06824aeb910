#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "text/nodelist_reader.h"

namespace vork {

// The run's counters. Slots 1 to 20 carry counts; 0 and 21 to 29 stay zero.
using Counters = std::array<std::int64_t, 30>;

// Slots of `Counters`.
enum Slot : int {
  kNewUsrDs = 1,
  kOldUsrDs = 2,
  kV32 = 3,
  kV32bis = 4,
  k300 = 5,
  k1200 = 6,
  k2400 = 7,
  k4800 = 8,
  k9600 = 9,
  kMnp = 10,
  kV42 = 11,
  kV42bis = 12,
  kPep = 13,
  kHst = 14,
  kOnlyHst = 15,
  kOnlyPep = 16,
  kOnlyV32 = 17,
  kV32AndV32bis = 18,
  kV32AndPep = 19,
  kCombinationErrors = 20,
};

// Counts the speeds and capabilities in fields 6 to `last_field` of one
// entry that is not a duplicate, and its modem type.
void tally_modem(const FieldTable& table, Counters& ctrs);

// All the tally looks at of a field: its first four bytes, zero where the
// field is shorter.
using FieldHead = std::uint32_t;

// The head of a field of `length` bytes at `text`. Four bytes are read
// whatever the length, so they must all be readable.
inline FieldHead field_head(const char* text, std::size_t length) {
  FieldHead head;
  std::memcpy(&head, text, sizeof head);
  // Keep the bytes that come first in memory; all four from four on.
  const unsigned bits = 8 * static_cast<unsigned>(length < 4 ? length : 4);
  const auto ones = static_cast<FieldHead>((std::uint64_t{1} << bits) - 1);
  if constexpr (std::endian::native == std::endian::little) {
    return head & ones;
  } else {
    return head & ~static_cast<FieldHead>(~std::uint64_t{0} >> bits);
  }
}

// The same count as `tally_modem`, from the heads of fields 6 to the last.
void tally_heads(std::span<const FieldHead> heads, Counters& ctrs);

}  // namespace vork
