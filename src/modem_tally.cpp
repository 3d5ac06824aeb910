#include "modem_tally.h"

#include <bit>
#include <cstring>
#include <string_view>

namespace vork {
namespace {

// Bits of an entry's capability mask.
constexpr int kHstBit = 1;
constexpr int kPepBit = 2;
constexpr int kV32Bit = 4;
constexpr int kV32bBit = 8;

// The slot that counts an entry of each capability mask; 0 counts none.
// Masks 8 to 11 cannot arise: a field that begins with V32B begins with V32.
constexpr std::array<int, 16> kModemTypeSlot = {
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

using Word = std::uint32_t;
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

constexpr bool kExact = false;
constexpr bool kIgnoreCase = true;

constexpr FieldTest kFieldTests[] = {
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

}  // namespace

void tally_modem(const FieldTable& table, Counters& ctrs) {
  std::array<FieldHead, kMaxFields> heads;
  std::size_t count = 0;
  for (int number = 6; number <= table.last_field; ++number) {
    const Feilds& field = table.f[number];
    heads[count++] = field_head(field.text.data(), field.length);
  }
  tally_heads({heads.data(), count}, ctrs);
}

void tally_heads(std::span<const FieldHead> heads, Counters& ctrs) {
  // Every test runs on every field from the speed on, without branching on
  // the field's text: the flags of real lists are too varied to predict.
  std::array<Word, std::size(kFieldTests)> matched{};
  for (const FieldHead head : heads) {
    for (std::size_t i = 0; i < matched.size(); ++i) {
      matched[i] += kFieldTests[i].test.matches(head) ? 1 : 0;
    }
  }
  int modem_type = 0;
  for (std::size_t i = 0; i < matched.size(); ++i) {
    const FieldTest& field_test = kFieldTests[i];
    if (field_test.bit == 0) {
      ctrs[field_test.slot] += matched[i];
    } else if (matched[i] != 0) {
      // A capability counts once for the entry, however many fields carry it.
      ++ctrs[field_test.slot];
      modem_type |= field_test.bit;
    }
  }
  if (const int slot = kModemTypeSlot[modem_type]; slot != 0) {
    ++ctrs[slot];
  }
}

}  // namespace vork
