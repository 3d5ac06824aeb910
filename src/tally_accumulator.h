#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "modem_tally.h"
#include "modem_tests.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vork {
namespace tally_lanes {

inline constexpr std::size_t kTests = std::size(modem_tests::kFieldTests);

// One figure of every test, in test order: the literal, the fold, the mask,
// or whether the test counts once per entry.
constexpr std::array<std::uint32_t, kTests> figures(int which) {
  std::array<std::uint32_t, kTests> values{};
  for (std::size_t i = 0; i < kTests; ++i) {
    const modem_tests::PrefixTest& test = modem_tests::kFieldTests[i].test;
    values[i] = which == 0   ? test.literal
                : which == 1 ? test.fold
                : which == 2
                    ? test.mask
                    : (modem_tests::kFieldTests[i].bit != 0 ? 0xffffffffU : 0U);
  }
  return values;
}
inline constexpr std::array<std::uint32_t, kTests> kLiterals = figures(0);
inline constexpr std::array<std::uint32_t, kTests> kFolds = figures(1);
inline constexpr std::array<std::uint32_t, kTests> kMasks = figures(2);
inline constexpr std::array<std::uint32_t, kTests> kOncePerEntry = figures(3);

}  // namespace tally_lanes

// Counts the tally of many entries, a field head at a time, to the same
// counts as tally_heads gives each entry: the twelve tests of a head run
// at once, in vector lanes where the machine has them.
class TallyAccumulator {
 public:
  TallyAccumulator() { clear(); }

  // A head of the entry in progress, from field 6 on.
  void add_head(FieldHead head);
  // The entry in progress is a counted one: its heads are all in.
  void end_entry();
  // Adds every counted entry to `ctrs` and starts again from none.
  void move_into(Counters& ctrs);

 private:
  static constexpr std::size_t kTests = tally_lanes::kTests;
  static_assert(kTests == 12, "three vectors of four tests");

  // Bit i set: the entry has a field that passes test i.
  unsigned entry_tests() const;
  void clear();

  static constexpr auto& kLiterals = tally_lanes::kLiterals;
  static constexpr auto& kFolds = tally_lanes::kFolds;
  static constexpr auto& kMasks = tally_lanes::kMasks;
  static constexpr auto& kOncePerEntry = tally_lanes::kOncePerEntry;

  // Entries counted, by the capability bits they add up to.
  std::array<std::int64_t, 16> modem_types_{};

#if defined(__SSE2__)
  static __m128i lanes(const std::array<std::uint32_t, kTests>& values,
                       std::size_t vector) {
    return _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(values.data() + 4 * vector));
  }
  __m128i entry_[3];    // fields of the entry in progress passing each test
  __m128i counted_[3];  // what the counted entries add to each test's slot
#else
  std::array<std::uint32_t, kTests> entry_{};
  std::array<std::uint32_t, kTests> counted_{};
#endif
};

#if defined(__SSE2__)

inline void TallyAccumulator::clear() {
  for (std::size_t v = 0; v < 3; ++v) {
    entry_[v] = _mm_setzero_si128();
    counted_[v] = _mm_setzero_si128();
  }
  modem_types_ = {};
}

inline void TallyAccumulator::add_head(FieldHead head) {
  const __m128i heads = _mm_set1_epi32(static_cast<int>(head));
  for (std::size_t v = 0; v < 3; ++v) {
    const __m128i folded =
        _mm_and_si128(_mm_or_si128(heads, lanes(kFolds, v)), lanes(kMasks, v));
    // A passing lane is all ones, minus one.
    entry_[v] =
        _mm_sub_epi32(entry_[v], _mm_cmpeq_epi32(folded, lanes(kLiterals, v)));
  }
}

inline unsigned TallyAccumulator::entry_tests() const {
  unsigned zero = 0;
  for (std::size_t v = 0; v < 3; ++v) {
    const __m128i none = _mm_cmpeq_epi32(entry_[v], _mm_setzero_si128());
    zero |= static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(none)))
            << (4 * v);
  }
  return ~zero & ((1U << kTests) - 1);
}

inline void TallyAccumulator::end_entry() {
  const unsigned passed = entry_tests();
  const __m128i one = _mm_set1_epi32(1);
  for (std::size_t v = 0; v < 3; ++v) {
    const __m128i once = lanes(kOncePerEntry, v);
    const __m128i none = _mm_cmpeq_epi32(entry_[v], _mm_setzero_si128());
    // A test that counts once per entry adds one if any field passed it.
    const __m128i adds =
        _mm_or_si128(_mm_andnot_si128(once, entry_[v]),
                     _mm_and_si128(once, _mm_andnot_si128(none, one)));
    counted_[v] = _mm_add_epi32(counted_[v], adds);
    entry_[v] = _mm_setzero_si128();
  }
  int modem_type = 0;
  for (std::size_t i = 0; i < kTests; ++i) {
    if ((passed >> i & 1U) != 0) {
      modem_type |= modem_tests::kFieldTests[i].bit;
    }
  }
  ++modem_types_[static_cast<std::size_t>(modem_type)];
}

inline void TallyAccumulator::move_into(Counters& ctrs) {
  std::array<std::uint32_t, kTests> counted;
  for (std::size_t v = 0; v < 3; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(counted.data() + 4 * v),
                     counted_[v]);
  }
  for (std::size_t i = 0; i < kTests; ++i) {
    ctrs[static_cast<std::size_t>(modem_tests::kFieldTests[i].slot)] +=
        counted[i];
  }
  for (std::size_t type = 0; type < modem_types_.size(); ++type) {
    if (const int slot = modem_tests::kModemTypeSlot[type]; slot != 0) {
      ctrs[static_cast<std::size_t>(slot)] += modem_types_[type];
    }
  }
  clear();
}

#else

inline void TallyAccumulator::clear() {
  entry_ = {};
  counted_ = {};
  modem_types_ = {};
}

inline void TallyAccumulator::add_head(FieldHead head) {
  for (std::size_t i = 0; i < kTests; ++i) {
    entry_[i] += ((head | kFolds[i]) & kMasks[i]) == kLiterals[i] ? 1 : 0;
  }
}

inline unsigned TallyAccumulator::entry_tests() const {
  unsigned passed = 0;
  for (std::size_t i = 0; i < kTests; ++i) {
    passed |= (entry_[i] != 0 ? 1U : 0U) << i;
  }
  return passed;
}

inline void TallyAccumulator::end_entry() {
  const unsigned passed = entry_tests();
  int modem_type = 0;
  for (std::size_t i = 0; i < kTests; ++i) {
    const bool once = kOncePerEntry[i] != 0;
    counted_[i] += once ? (passed >> i & 1U) : entry_[i];
    if (once && (passed >> i & 1U) != 0) {
      modem_type |= modem_tests::kFieldTests[i].bit;
    }
  }
  entry_ = {};
  ++modem_types_[static_cast<std::size_t>(modem_type)];
}

inline void TallyAccumulator::move_into(Counters& ctrs) {
  for (std::size_t i = 0; i < kTests; ++i) {
    ctrs[static_cast<std::size_t>(modem_tests::kFieldTests[i].slot)] +=
        counted_[i];
  }
  for (std::size_t type = 0; type < modem_types_.size(); ++type) {
    if (const int slot = modem_tests::kModemTypeSlot[type]; slot != 0) {
      ctrs[static_cast<std::size_t>(slot)] += modem_types_[type];
    }
  }
  clear();
}

#endif

}  // namespace vork
