// The history faces read lines and places by shortcuts of their own: the
// lines where they lie in the text, and only the lines that can matter to
// one address. Each is held here to the plain reading the rows use, over
// the rule lists, the seed and real lists and a generated one.

#include "history/list_scan.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "history/periods.h"
#include "list_samples.h"
#include "nodes/entry_lines.h"
#include "text/byte_source.h"

namespace vork::history {
namespace {

using testing_support::ListSample;

std::vector<ListSample> all_samples() {
  std::vector<ListSample> samples = testing_support::every_sample_list();
  using namespace std::string_literals;
  // Carriage returns wherever they stand, a byte 26, lines at the end with
  // and without their line feed, and pieces that are carriage returns alone.
  for (const std::string& text :
       {"a\r\nb\rc\r\n\r\n,1,x\r"s, "\r"s, "\r\r"s, "x\n\r"s, "x\n\r\r\n"s,
        "x"s, "\n"s, "\n\n"s, ",1\x1a,2\n"s, ",1\n\x1a"s, "\x1a,1\n"s,
        "Zone,1\r\r\n,2\r,3\n"s, ""s}) {
    samples.push_back({"line rules", text});
  }
  return samples;
}

std::vector<std::string> entry_lines(const std::string& text) {
  MemorySource source(text);
  nodes::EntryLines lines(source);
  std::vector<std::string> out;
  std::string line;
  while (lines.next(line)) {
    out.push_back(line + "#" + std::to_string(lines.number()));
  }
  return out;
}

std::vector<std::string> text_lines(const std::string& text) {
  TextLines lines(text);
  std::vector<std::string> out;
  std::string_view line;
  while (lines.next(line)) {
    out.push_back(std::string(line) + "#" + std::to_string(lines.number()));
  }
  return out;
}

TEST(TextLines, GiveTheLinesAndNumbersTheRowsReaderGives) {
  for (const ListSample& sample : all_samples()) {
    EXPECT_EQ(text_lines(sample.bytes), entry_lines(sample.bytes))
        << sample.name;
  }
}

TEST(HistoryPayload, FindsTheFirstEntryOfEachAddressAsAFullReadingDoes) {
  for (const ListSample& sample : all_samples()) {
    // Every address of the list (its first entry), and one that is not in
    // it, against the one the shortcut finds.
    std::vector<std::pair<Address, std::string>> first;
    std::set<Address> seen;
    AddressedEntries entries(sample.bytes);
    while (entries.next()) {
      if (seen.insert(entries.address()).second) {
        first.emplace_back(entries.address(),
                           std::string(entries.fields().name));
      }
    }
    std::size_t checked = 0;
    for (const auto& [address, name] : first) {
      if (checked++ % 31 != 0 && first.size() > 500) {
        continue;  // a spread of a big list's addresses
      }
      const std::optional<EntryTexts> found =
          listed_at(history_payload(sample.bytes, address));
      ASSERT_TRUE(found.has_value()) << sample.name << " " << address.text();
      EXPECT_EQ((*found)[kName], utf8_texts({"", name})[kName])
          << sample.name << " " << address.text();
    }
    EXPECT_FALSE(listed_at(history_payload(sample.bytes, {7, 65000, 65000})))
        << sample.name;
  }
}

// The entries --changes compares, each as the plain reading of the list
// places it, with its digest and where its line lies; in list order.
std::vector<std::string> placed_entries(const std::string& text) {
  std::vector<std::string> out;
  AddressedEntries entries(text);
  while (entries.next()) {
    const std::string_view line = entries.written_line();
    out.push_back(entries.address().text() + " r" +
                  std::to_string(entries.place().region.value_or(99999)) + " " +
                  std::to_string(entry_digest(entries.fields())) + " @" +
                  std::to_string(line.data() - text.data()) + "+" +
                  std::to_string(line.size()));
  }
  return out;
}

std::vector<std::string> compared(const std::string& text) {
  std::vector<std::string> out;
  for (const ComparedEntry& entry : compared_entries(text).entries) {
    out.push_back(entry.address().text() + " r" +
                  std::to_string(entry.region_number().value_or(99999)) + " " +
                  std::to_string(entry.digest) + " @" +
                  std::to_string(entry.offset) + "+" +
                  std::to_string(entry.length));
  }
  return out;
}

TEST(ComparedEntries, PlaceEveryEntryAsThePlainReadingDoesInStretchesToo) {
  std::vector<ListSample> samples = all_samples();
  // Lists large enough to be taken apart in stretches, the keyword lines
  // falling anywhere in them.
  for (const ListSample& large : testing_support::generated_lists(60000)) {
    samples.push_back(large);
  }
  for (const ListSample& sample : samples) {
    const std::vector<std::string> expected = placed_entries(sample.bytes);
    EXPECT_EQ(compared(sample.bytes), expected) << sample.name;
    EXPECT_EQ(compared_entries(sample.bytes).all_entries, [&] {
      AddressedEntries entries(sample.bytes);
      while (entries.next()) {
      }
      return entries.entries();
    }()) << sample.name;
  }
}

TEST(Periods, RunsOfEqualFieldsWithTheirGaps) {
  const EntryTexts a{"", "A", "Place", "Op", "1-2", "9600", "CM"};
  EntryTexts b = a;
  b[kSysop] = "Other";
  // Missing, a, a, missing, missing, a, b, b, missing.
  const History history = history_of({{"1990-01-01", std::nullopt},
                                      {"1990-01-08", a},
                                      {"1990-01-15", a},
                                      {"1990-01-22", std::nullopt},
                                      {"1990-01-29", std::nullopt},
                                      {"1990-02-05", a},
                                      {"1990-02-12", b},
                                      {"1990-02-19", b},
                                      {"1990-02-26", std::nullopt}});
  ASSERT_EQ(history.periods.size(), 3U);
  const Period& first = history.periods[0];
  EXPECT_EQ(first.first, "1990-01-08");
  EXPECT_EQ(first.last, "1990-01-15");
  EXPECT_EQ(first.lists, 2U);
  EXPECT_TRUE(first.gap_before);
  EXPECT_EQ(first.gap_lists, 1U);
  // The same fields after a gap make a new period, with nothing changed.
  const Period& second = history.periods[1];
  EXPECT_EQ(second.first, "1990-02-05");
  EXPECT_TRUE(second.gap_before);
  EXPECT_EQ(second.gap_lists, 2U);
  EXPECT_EQ(second.gap_first, "1990-01-22");
  EXPECT_EQ(second.gap_last, "1990-01-29");
  EXPECT_EQ(second.changed, (std::array<bool, kFieldCount>{}));
  // Other fields end a period with no gap, and are marked.
  const Period& third = history.periods[2];
  EXPECT_EQ(third.first, "1990-02-12");
  EXPECT_EQ(third.lists, 2U);
  EXPECT_FALSE(third.gap_before);
  EXPECT_TRUE(third.changed[kSysop]);
  EXPECT_FALSE(third.changed[kName]);
  EXPECT_EQ(history.missing_after, 1U);
  EXPECT_EQ(history.missing_after_first, "1990-02-26");
}

TEST(ParseAddress, TakesTheTwoFormsAndNothingElse) {
  const struct {
    const char* text;
    std::optional<Address> address;
  } cases[] = {
      {"2:5020/1", Address{2, 5020, 1}},
      {"100/1", Address{std::nullopt, 100, 1}},
      {"0:0/0", Address{0, 0, 0}},
      {"1:0100/007", Address{1, 100, 7}},
      {"4294967295:1/1", Address{4294967295U, 1, 1}},
      {"4294967296:1/1", std::nullopt},
      {"", std::nullopt},
      {"1:2", std::nullopt},
      {"1:2/", std::nullopt},
      {":2/3", std::nullopt},
      {"1:2/3.4", std::nullopt},
      {"1:2/3@fidonet", std::nullopt},
      {"1:2:3/4", std::nullopt},
      {"1:2/3/4", std::nullopt},
      {" 1:2/3", std::nullopt},
      {"+1:2/3", std::nullopt},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(parse_address(each.text), each.address) << each.text;
  }
}

}  // namespace
}  // namespace vork::history
