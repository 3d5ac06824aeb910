/*
 * Tests the census of a node list: how many entries carry each flag, speed and zone, and how many
 * have an internet flag. Two ways of taking it are held to the same expectations: take_census, fed
 * one field table per entry, and CensusCounter, which adds or takes back cut entries and hands
 * over its totals at the end through move_into. The second test fills the tables past
 * kCensusTextsKept to see what is kept, what is left out and whether the census says so.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "count/analysis.h"
#include "count/census_counter.h"
#include "test_fields.h"

namespace vork {
namespace {

using testing_support::make_fields;

// The census of entries whose fields 6 onward are given, one entry a row.
Census census_of(const std::vector<std::vector<std::string_view>>& entries) {
  Census census;
  for (const std::vector<std::string_view>& fields : entries) {
    FieldTable table = make_fields({"1", "Name", "Place", "Op", "1-2-3"});
    for (std::string_view text : fields) {
      // make_fields fills the first five fields, so the first text of a row becomes field 6, the
      // speed, and the flags follow from field 7. The length is held in eight bits and the copy
      // writes no terminator, so a text must be short enough for both the length and the field's
      // array.
      Feilds& field = table.f[++table.last_field];
      field.length = static_cast<std::uint8_t>(text.size());
      text.copy(field.text.data(), text.size());
    }
    take_census(table, 1, census);
  }
  return census;
}

TEST(Census, InternetEntriesCountEachEntryOnce) {
  struct Row {
    const char* name;
    std::vector<std::vector<std::string_view>> entries;
    std::uint64_t internet;
  };
  // A flag's name ends at the colon, so "IFC:60179" counts as IFC, and it must match whole:
  // neither IBNX nor XIBN is IBN. Letter case and a trailing line feed make no difference. However
  // many such flags an entry has, it adds one.
  const std::vector<Row> rows = {
      {"each flag alone",
       {{"9600", "IBN"},
        {"9600", "IFC:60179"},
        {"9600", "ITN"},
        {"9600", "IVM"},
        {"9600", "IFT"},
        {"9600", "INA:node.example"}},
       6},
      {"several in one entry",
       {{"300", "IBN:24554", "INA:a.example", "ITN"}},
       1},
      {"letter case and line end", {{"300", "ibn\n"}, {"300", "Ina:x"}}, 2},
      {"look-alikes are not internet flags",
       {{"300", "IBNX"}, {"300", "IN"}, {"300", "XIBN"}, {"300", "CM", "XA"}},
       0},
      {"the speed field is no flag", {{"IBN"}, {"INA", "CM"}}, 0},
      {"mixed entries",
       {{"300", "CM", "IBN"}, {"300", "CM"}, {"300", "IFC", "IFC"}},
       2},
  };
  for (const Row& row : rows) {
    const Census census = census_of(row.entries);
    EXPECT_EQ(census.internet_entries, row.internet) << row.name;
  }
  // The flag counts stay per flag: two flags of one entry count once each.
  const Census both = census_of({{"300", "IBN", "INA"}});
  EXPECT_EQ(both.flags.at("IBN"), 1u);
  EXPECT_EQ(both.flags.at("INA"), 1u);
  EXPECT_EQ(both.internet_entries, 1u);
}

// An entry as the census sees it: its zone, speed and flag fields.
struct CensusEntry {
  std::int32_t zone = 1;
  std::string speed = "9600";
  std::vector<std::string> flags;
};

// The census of `entries` as the line-by-line reading takes it.
Census reference_census(const std::vector<CensusEntry>& entries) {
  Census census;
  for (const CensusEntry& entry : entries) {
    FieldTable table = make_fields({"1", "Name", "Place", "Op", "1-2-3"});
    Feilds& speed = table.f[++table.last_field];
    speed.length = static_cast<std::uint8_t>(entry.speed.size());
    entry.speed.copy(speed.text.data(), entry.speed.size());
    for (const std::string& flag : entry.flags) {
      Feilds& field = table.f[++table.last_field];
      field.length = static_cast<std::uint8_t>(flag.size());
      flag.copy(field.text.data(), flag.size());
    }
    take_census(table, entry.zone, census);
  }
  return census;
}

// The census of `entries` as the sliced reading counts it; with
// `taken_back`, every entry is counted twice and once taken back, as a
// duplicate found later is.
Census counted_census(const std::vector<CensusEntry>& entries,
                      bool taken_back) {
  // The counter reads 40 bytes from each field's start.
  std::deque<std::string> texts;
  // The zeros after the text make those 40 bytes readable even for an empty field, while the view
  // covers the text alone. A deque does not move its elements when it grows at the end, so views
  // handed out earlier stay valid.
  const auto held = [&texts](const std::string& text) {
    texts.push_back(text + std::string(48, '\0'));
    return std::string_view(texts.back().data(), text.size());
  };
  CensusCounter counter;
  for (const CensusEntry& entry : entries) {
    EntryCut cut;
    cut.last_field = 6;
    cut.fields[6] = held(entry.speed);
    for (const std::string& flag : entry.flags) {
      // The index is raised before use, so the first flag lands in field 7, right after the speed.
      cut.fields[static_cast<std::size_t>(++cut.last_field)] = held(flag);
    }
    counter.count(cut, entry.zone, 1);
    // One, one more and one less leave a count of one, so the result must equal that of the plain
    // way, even where a table is full.
    if (taken_back) {
      counter.count(cut, entry.zone, 1);
      counter.count(cut, entry.zone, -1);
    }
    // The cut's views point into these strings, so they may go only after the last count of this
    // entry.
    texts.clear();
  }
  Census census;
  counter.move_into(census);
  return census;
}

TEST(Census, KeepsABoundedNumberOfTextsAndSaysWhenItLeftSomeOut) {
  constexpr std::size_t kKept = kCensusTextsKept;
  const auto numbered = [](const char* stem, std::size_t n) {
    return stem + std::to_string(n);
  };
  struct Row {
    const char* name;
    // Makes the entry for an index that runs from 0 to entries - 1.
    std::function<CensusEntry(std::size_t)> entry;
    std::size_t entries;
    bool truncated;
    // Flags that must be kept, with their whole counts.
    std::vector<std::pair<std::string, std::uint64_t>> whole_flags;
    std::uint64_t internet_entries;
  };
  const std::vector<Row> rows = {
      {"as many flags as are kept",
       [&](std::size_t n) {
         // Exactly at the bound: kKept - 1 entries give the flags X0 to X(kKept - 2), and CM makes
         // kKept in all, so nothing is left out.
         return CensusEntry{1, "9600", {"CM", numbered("X", n)}};
       },
       kKept - 1,
       false,
       {{"CM", kKept - 1}, {"X0", 1}, {numbered("X", kKept - 2), 1}},
       0},
      {"a new flag on every entry",
       [&](std::size_t n) {
         // CM and IBN are met in the first entry, while there is room, so their counts stay whole
         // although later X flags find the table full.
         return CensusEntry{1, "9600", {"CM", numbered("X", n), "IBN"}};
       },
       kKept + 50,
       true,
       {{"CM", kKept + 50}, {"IBN", kKept + 50}},
       kKept + 50},
      {"internet flags first met past the bound",
       [&](std::size_t n) {
         CensusEntry entry{1, "9600", {numbered("X", n)}};
         // By now the X flags have filled the table. The indexes kKept + 11 to kKept + 39 carry
         // internet flags, which makes 29 entries, and each of them must still be counted.
         if (n > kKept + 10) {
           entry.flags.push_back("INA:" + numbered("host", n));
           entry.flags.push_back("IFC:60179");
         }
         return entry;
       },
       kKept + 40,
       true,
       {{"INA", 29}, {"IFC", 29}},
       29},
      {"a new field on every entry, all one flag",
       [&](std::size_t n) {
         // The bound is on flag names, not on field texts: 3 * kKept different INA fields are
         // still one flag, so with CM there are two and nothing is cut off.
         return CensusEntry{1, "9600", {numbered("INA:h", n), "CM"}};
       },
       3 * kKept,
       false,
       {{"INA", 3 * kKept}, {"CM", 3 * kKept}},
       3 * kKept},
      {"a new speed on every entry",
       [&](std::size_t n) {
         // The speeds have a bound of their own. An entry whose speed is left out still has its
         // flags counted, so CM reaches the full number of entries.
         return CensusEntry{1, numbered("S", n), {"CM"}};
       },
       kKept + 50,
       true,
       {{"CM", kKept + 50}},
       0},
      {"a new zone on every entry",
       [&](std::size_t n) {
         // The same for the zones, which start at 0 here: the surplus ones are left out while CM
         // is counted for every entry.
         return CensusEntry{static_cast<std::int32_t>(n), "9600", {"CM"}};
       },
       kKept + 50,
       true,
       {{"CM", kKept + 50}},
       0},
  };
  for (const Row& row : rows) {
    std::vector<CensusEntry> entries;
    for (std::size_t n = 0; n < row.entries; ++n) {
      entries.push_back(row.entry(n));
    }
    // 0 takes the census line by line, 1 through the counter, and 2 through the counter with each
    // entry counted twice and taken back once. All three must meet the same row.
    for (const int way : {0, 1, 2}) {
      const Census census = way == 0 ? reference_census(entries)
                                     : counted_census(entries, way == 2);
      const std::string where =
          std::string(row.name) + (way == 0   ? ", by line"
                                   : way == 1 ? ", counted"
                                              : ", taken back");
      // One mark serves all the tables: too many flags, speeds or zones each set it.
      EXPECT_EQ(census.truncated, row.truncated) << where;
      // The internet flags may stand beside a full table.
      EXPECT_LE(census.flags.size(), kKept + 6) << where;
      EXPECT_LE(census.speeds.size(), kKept) << where;
      EXPECT_LE(census.zones.size(), kKept) << where;
      for (const auto& [flag, count] : row.whole_flags) {
        const auto found = census.flags.find(flag);
        // Must end the test when the flag is absent, since the next line reads through the
        // iterator.
        ASSERT_NE(found, census.flags.end()) << where << ": " << flag;
        EXPECT_EQ(found->second, count) << where << ": " << flag;
      }
      EXPECT_EQ(census.internet_entries, row.internet_entries) << where;
      // Every entry has one speed and one zone: they add up to the entries
      // when nothing was left out, and never to more.
      std::uint64_t speed_total = 0;
      for (const auto& [speed, count] : census.speeds) {
        speed_total += count;
      }
      std::uint64_t zone_total = 0;
      for (const auto& [zone, count] : census.zones) {
        zone_total += count;
      }
      if (!row.truncated) {
        EXPECT_EQ(speed_total, row.entries) << where;
        EXPECT_EQ(zone_total, row.entries) << where;
      }
      EXPECT_LE(speed_total, row.entries) << where;
      EXPECT_LE(zone_total, row.entries) << where;
    }
  }
}

}  // namespace
}  // namespace vork
