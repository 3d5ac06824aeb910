/*
 * Feeds tally_modem field tables built in memory and compares the counters it raises. The tally
 * helper gives each entry the same five leading fields, appends the flags under test behind them,
 * and counts all entries of a case into one set of counters. It returns a map of the nonzero
 * slots, so a case fails on a surplus counter as well as on a missing one.
 */
#include "count/modem_tally.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "test_fields.h"

namespace vork {
namespace {

using testing_support::make_fields;

// Tallies entries whose fields 6 onward are given, and returns the nonzero
// counters by slot.
std::map<int, std::int64_t> tally(
    const std::vector<std::vector<std::string_view>>& entries) {
  Counters ctrs{};
  for (const std::vector<std::string_view>& flags : entries) {
    FieldTable table = make_fields({"1", "Name", "Place", "Op", "1-2-3"});
    for (std::string_view flag : flags) {
      // last_field is advanced before it is used as the index, so with five fields made the first
      // flag lands in field 6.
      Feilds& field = table.f[++table.last_field];
      field.length = static_cast<std::uint8_t>(flag.size());
      flag.copy(field.text.data(), flag.size());
    }
    tally_modem(table, ctrs);
  }
  // Slot 0 and slots 21 to 29 must stay zero whatever the flags are.
  EXPECT_EQ(ctrs[0], 0);
  for (int slot = 21; slot < 30; ++slot) {
    EXPECT_EQ(ctrs[slot], 0) << "slot " << slot;
  }
  std::map<int, std::int64_t> counted;
  for (int slot = 0; slot < 30; ++slot) {
    if (ctrs[slot] != 0) {
      counted[slot] = ctrs[slot];
    }
  }
  return counted;
}

using Counts = std::map<int, std::int64_t>;

TEST(ModemTally, SpeedsArePrefixTestsOnEveryField) {
  EXPECT_EQ(tally({{"3000"}}), (Counts{{k300, 1}}));
  // "3000" counts as 300 because its first characters match; these three begin with none of the
  // speeds.
  EXPECT_EQ(tally({{"14400"}, {"19200"}, {"28800"}}), Counts{});
  EXPECT_EQ(tally({{"2400", "9600"}}), (Counts{{k2400, 1}, {k9600, 1}}));
  EXPECT_EQ(tally({{"9600", "9600"}}), (Counts{{k9600, 2}}));
  EXPECT_EQ(tally({{"1200\n"}, {"4800"}}), (Counts{{k1200, 1}, {k4800, 1}}));
  EXPECT_EQ(tally({{"30"}, {"960"}, {""}}), Counts{});
}

TEST(ModemTally, CapabilitiesIgnoreLetterCaseOnly) {
  EXPECT_EQ(tally({{"v32b"}}),
            (Counts{{kV32, 1}, {kV32bis, 1}, {kV32AndV32bis, 1}}));
  EXPECT_EQ(tally({{"hst"}}), (Counts{{kHst, 1}, {kOnlyHst, 1}}));
  // 0xC8 is 'H' (0x48) with its top bit set, so a comparison that drops more than the case bit
  // would accept it.
  EXPECT_EQ(tally({{"V.32"}, {"H5T"}, {"\xc8ST"}}), Counts{});
  EXPECT_EQ(tally({{"mnp", "MNP5"}}), (Counts{{kMnp, 2}}));
  EXPECT_EQ(tally({{"V42", "V42B"}}), (Counts{{kV42, 2}, {kV42bis, 1}}));
  // HST counts once per entry however many fields hold it, whereas MNP and V42 above count once
  // per matching field.
  EXPECT_EQ(tally({{"HST", "hst\n"}}), (Counts{{kHst, 1}, {kOnlyHst, 1}}));
}

TEST(ModemTally, ClassifiesModemTypes) {
  struct Row {
    std::vector<std::string_view> flags;
    Counts expected;
  };
  // V32B implies V32, so HST with V32B is kNewUsrDs and HST with plain V32 is kOldUsrDs. PEP goes
  // with V32 alone; beside HST or V32B it is a combination error.
  const std::vector<Row> rows = {
      {{"9600"}, {{k9600, 1}}},
      {{"V32"}, {{kV32, 1}, {kOnlyV32, 1}}},
      {{"PEP"}, {{kPep, 1}, {kOnlyPep, 1}}},
      {{"V32", "V32B"}, {{kV32, 1}, {kV32bis, 1}, {kV32AndV32bis, 1}}},
      {{"HST", "V32"}, {{kHst, 1}, {kV32, 1}, {kOldUsrDs, 1}}},
      {{"HST", "V32B"}, {{kHst, 1}, {kV32, 1}, {kV32bis, 1}, {kNewUsrDs, 1}}},
      {{"PEP", "V32"}, {{kPep, 1}, {kV32, 1}, {kV32AndPep, 1}}},
      {{"HST", "PEP"}, {{kHst, 1}, {kPep, 1}, {kCombinationErrors, 1}}},
      {{"PEP", "V32B"},
       {{kPep, 1}, {kV32, 1}, {kV32bis, 1}, {kCombinationErrors, 1}}},
      {{"HST", "PEP", "V32"},
       {{kHst, 1}, {kPep, 1}, {kV32, 1}, {kCombinationErrors, 1}}},
      {{"HST", "PEP", "V32", "V32B"},
       {{kHst, 1},
        {kPep, 1},
        {kV32, 1},
        {kV32bis, 1},
        {kCombinationErrors, 1}}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(tally({row.flags}), row.expected)
        << "flags starting " << row.flags[0];
  }
}

// If the first entry's HST were still set, the second would count as kOldUsrDs instead of
// kOnlyV32.
TEST(ModemTally, TheMaskNeverCarriesOver) {
  EXPECT_EQ(tally({{"HST"}, {"V32"}}),
            (Counts{{kHst, 1}, {kV32, 1}, {kOnlyHst, 1}, {kOnlyV32, 1}}));
}

TEST(ModemTally, FieldsOneToFiveAreNeverTested) {
  Counters ctrs{};
  tally_modem(make_fields({"9600", "HST", "V32", "MNP", "PEP"}), ctrs);
  EXPECT_EQ(ctrs, Counters{});
}

}  // namespace
}  // namespace vork
