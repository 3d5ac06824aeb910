#pragma once

// The tests the modem tally runs on every field from the speed on, and the
// modem types their capability bits add up to: one table for every way of
// counting.

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "count/modem_tally.h"

namespace vork::modem_tests {

// Bits of an entry's capability mask.
inline constexpr int kHstBit = 1;
inline constexpr int kPepBit = 2;
inline constexpr int kV32Bit = 4;
inline constexpr int kV32bBit = 8;

// The slot that counts an entry of each capability mask; 0 counts none.
// Masks 8 to 11 cannot arise: a field that begins with V32B begins with V32.
inline constexpr std::array<int, 16> kModemTypeSlot = {
    0,                   // none
    kOnlyHst,            // HST
    kOnlyPep,            // PEP
    kCombinationErrors,  // HST PEP
    kOnlyV32,            // V32
    kOldUsrDs,           // HST V32
    kV32AndPep,          // PEP V32
    kCombinationErrors,  // HST PEP V32
    0,
    0,
    0,
    0,
    kV32AndV32bis,       // V32 V32B
    kNewUsrDs,           // HST V32 V32B
    kCombinationErrors,  // PEP V32 V32B
    kCombinationErrors,  // HST PEP V32 V32B
};

using Word = FieldHead;
using Bytes = std::array<char, sizeof(Word)>;

// A prefix test of at most four characters, done as one comparison of the
// field's first four bytes. Letters of a letter-case-blind literal are
// compared with bit 0x20 forced on both sides, which makes a capital and its
// small letter equal and nothing else.
struct PrefixTest {
  Word literal;  // with its letters small where case is ignored
  Word fold;     // 0x20 in every byte that holds such a letter
  Word mask;     // 0xff in every byte the literal has

  constexpr PrefixTest(std::string_view text, bool ignore_case)
      : literal(0), fold(0), mask(0) {
    Bytes literal_bytes{}, fold_bytes{}, mask_bytes{};
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      fold_bytes[i] = ignore_case && letter ? 0x20 : 0;
      literal_bytes[i] = static_cast<char>(c | fold_bytes[i]);
      mask_bytes[i] = static_cast<char>(0xff);
    }
    literal = std::bit_cast<Word>(literal_bytes);
    fold = std::bit_cast<Word>(fold_bytes);
    mask = std::bit_cast<Word>(mask_bytes);
  }

  bool matches(Word head) const { return ((head | fold) & mask) == literal; }
};

// What a matching field counts: a slot once per field, or a capability bit,
// which counts its slot once per entry.
struct FieldTest {
  PrefixTest test;
  int slot;
  int bit;
};

inline constexpr bool kExact = false;
inline constexpr bool kIgnoreCase = true;

inline constexpr FieldTest kFieldTests[] = {
    {{"300", kExact}, k300, 0},
    {{"1200", kExact}, k1200, 0},
    {{"2400", kExact}, k2400, 0},
    {{"4800", kExact}, k4800, 0},
    {{"9600", kExact}, k9600, 0},
    {{"MNP", kIgnoreCase}, kMnp, 0},
    {{"V32", kIgnoreCase}, kV32, kV32Bit},
    {{"V42", kIgnoreCase}, kV42, 0},
    {{"V32B", kIgnoreCase}, kV32bis, kV32bBit},
    {{"V42B", kIgnoreCase}, kV42bis, 0},
    {{"PEP", kIgnoreCase}, kPep, kPepBit},
    {{"HST", kIgnoreCase}, kHst, kHstBit},
};

}  // namespace vork::modem_tests
