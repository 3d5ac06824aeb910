#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "count/modem_tally.h"
#include "count/modem_tests.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vork {
namespace tally_lanes {

inline constexpr std::size_t kTests = std::size(modem_tests::kFieldTests);

// The tests in lane order: those that count every passing field first, then
// those that count an entry once, by their capability bit, lowest first.
// A head's passed lanes then split into a field part and the entry's
// capability mask as it is.
constexpr std::array<std::size_t, kTests> lane_order() {
  std::array<std::size_t, kTests> order{};
  std::size_t lane = 0;
  for (std::size_t i = 0; i < kTests; ++i) {
    if (modem_tests::kFieldTests[i].bit == 0) {
      order[lane++] = i;
    }
  }
  for (int bit = 1; bit <= 8; bit <<= 1) {
    for (std::size_t i = 0; i < kTests; ++i) {
      if (modem_tests::kFieldTests[i].bit == bit) {
        order[lane++] = i;
      }
    }
  }
  return order;
}
inline constexpr std::array<std::size_t, kTests> kLaneTest = lane_order();
inline constexpr std::size_t kFieldLanes = 8;

constexpr bool lanes_split_as_assumed() {
  for (std::size_t lane = 0; lane < kTests; ++lane) {
    const int bit = modem_tests::kFieldTests[kLaneTest[lane]].bit;
    const int expected =
        lane < kFieldLanes ? 0 : 1 << static_cast<int>(lane - kFieldLanes);
    if (bit != expected) {
      return false;
    }
  }
  return true;
}
static_assert(lanes_split_as_assumed(),
              "eight tests count fields, four count entries by bits 1 to 8");

// One figure of every test, in lane order: the literal, the fold or the
// mask.
constexpr std::array<std::uint32_t, kTests> figures(int which) {
  std::array<std::uint32_t, kTests> values{};
  for (std::size_t lane = 0; lane < kTests; ++lane) {
    const modem_tests::PrefixTest& test =
        modem_tests::kFieldTests[kLaneTest[lane]].test;
    values[lane] = which == 0   ? test.literal
                   : which == 1 ? test.fold
                                : test.mask;
  }
  return values;
}
inline constexpr std::array<std::uint32_t, kTests> kLiterals = figures(0);
inline constexpr std::array<std::uint32_t, kTests> kFolds = figures(1);
inline constexpr std::array<std::uint32_t, kTests> kMasks = figures(2);

// Bit `lane` set: the head passes that lane's test.
inline unsigned passed_lanes(FieldHead head) {
#if defined(__SSE2__)
  const __m128i heads = _mm_set1_epi32(static_cast<int>(head));
  unsigned passed = 0;
  for (std::size_t v = 0; v < 3; ++v) {
    const auto lanes = [v](const std::array<std::uint32_t, kTests>& values) {
      return _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(values.data() + 4 * v));
    };
    const __m128i folded =
        _mm_and_si128(_mm_or_si128(heads, lanes(kFolds)), lanes(kMasks));
    passed |= static_cast<unsigned>(_mm_movemask_ps(
                  _mm_castsi128_ps(_mm_cmpeq_epi32(folded, lanes(kLiterals)))))
              << (4 * v);
  }
  return passed;
#else
  unsigned passed = 0;
  for (std::size_t lane = 0; lane < kTests; ++lane) {
    passed |=
        (((head | kFolds[lane]) & kMasks[lane]) == kLiterals[lane] ? 1U : 0U)
        << lane;
  }
  return passed;
#endif
}

}  // namespace tally_lanes

// Counts the tally of many entries, a field head at a time, to the same
// counts as tally_heads gives each entry. The twelve tests of a head run
// at once; what passed is kept as how many fields passed each combination
// of the field tests, and how many entries have each combination of
// capabilities, and only turned into counts at the end.
class TallyAccumulator {
 public:
  // A head of the entry in progress, from field 6 on.
  void add_head(FieldHead head) {
    const unsigned passed = passed_lanes(head);
    ++fields_[passed & (kFieldCombinations - 1)];
    entry_capabilities_ |= passed >> tally_lanes::kFieldLanes;
  }
  // The entry in progress is a counted one: its heads are all in.
  void end_entry() {
    ++entries_[entry_capabilities_];
    entry_capabilities_ = 0;
  }
  // Adds every counted entry to `ctrs` and starts again from none.
  void move_into(Counters& ctrs) {
    using modem_tests::kFieldTests;
    for (std::size_t combination = 1; combination < fields_.size();
         ++combination) {
      if (fields_[combination] == 0) {
        continue;  // most are never seen
      }
      for (std::size_t lane = 0; lane < tally_lanes::kFieldLanes; ++lane) {
        if ((combination >> lane & 1U) != 0) {
          ctrs[static_cast<std::size_t>(
              kFieldTests[tally_lanes::kLaneTest[lane]].slot)] +=
              fields_[combination];
        }
      }
    }
    for (std::size_t capabilities = 1; capabilities < entries_.size();
         ++capabilities) {
      const std::int64_t entries = entries_[capabilities];
      if (entries == 0) {
        continue;
      }
      for (std::size_t lane = tally_lanes::kFieldLanes;
           lane < tally_lanes::kTests; ++lane) {
        if ((capabilities >> (lane - tally_lanes::kFieldLanes) & 1U) != 0) {
          ctrs[static_cast<std::size_t>(
              kFieldTests[tally_lanes::kLaneTest[lane]].slot)] += entries;
        }
      }
      // The capability mask is the modem type.
      if (const int slot = modem_tests::kModemTypeSlot[capabilities];
          slot != 0) {
        ctrs[static_cast<std::size_t>(slot)] += entries;
      }
    }
    fields_ = {};
    entries_ = {};
  }

 private:
  static constexpr std::size_t kFieldCombinations = std::size_t{1}
                                                    << tally_lanes::kFieldLanes;

  // What the tests make of a head, remembered: the heads of a list are few
  // (9600, V32B, CM, ...), so a look in a small table of the last head
  // seen at each place most often spares the twelve tests. Each thread has
  // its table; a slot starts as head 0, whose tests all fail.
  struct KnownHead {
    FieldHead head = 0;
    unsigned passed = 0;
  };
  static constexpr unsigned kKnownBits = 10;

  static unsigned passed_lanes(FieldHead head) {
    thread_local std::array<KnownHead, std::size_t{1} << kKnownBits> known{};
    KnownHead& slot = known[static_cast<std::uint32_t>(head * 0x9e3779b1U) >>
                            (32 - kKnownBits)];
    if (slot.head != head) [[unlikely]] {
      slot = {head, tally_lanes::passed_lanes(head)};
    }
    return slot.passed;
  }

  std::array<std::int64_t, kFieldCombinations> fields_{};
  std::array<std::int64_t, 16> entries_{};
  unsigned entry_capabilities_ = 0;
};

}  // namespace vork
