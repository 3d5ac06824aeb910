// The node rows against the line reader the counts are made with: the same
// entries, the same fields (as far as the reader keeps them), the same
// duplicates; and the addresses as the nodelist standard sets them.

#include "nodes/node_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "count/analysis.h"
#include "list_samples.h"
#include "nodes/entry_fields.h"
#include "nodes/entry_lines.h"
#include "nodes/node_address.h"
#include "register/allocator.h"
#include "register/phone_register.h"
#include "text/byte_source.h"
#include "text/nodelist_reader.h"

namespace vork::nodes {
namespace {

using testing_support::ListSample;

std::vector<ListSample> all_samples() {
  std::vector<ListSample> samples = testing_support::every_sample_list();
  using namespace std::string_literals;
  // The s suffix builds a std::string from the literal's full length, so the zero byte after Zone
  // and what follows it stay in the sample. A plain character pointer would end the list at that
  // byte.
  samples.push_back({"keyword forms",
                     "Hostx,5,a,b,c,1-1,300\nHUB,7,a,b,c,1-2,300\n"
                     "Pvt\n,8,a,b,c,1-3\nDown,9,x\nHold,\nZone\0,3,a\n"s});
  return samples;
}

// A field as the reader keeps it: its first 39 characters, and the line feed
// when the field ends the line and there is room for it.
std::string as_kept(std::string_view field, bool ends_line) {
  // Cutting comes first, and the line feed is added only if there is still room. So "300" at the
  // end of a line becomes "300\n", while a field of kFieldCapacity characters or more is kept
  // without a line feed.
  std::string kept(field.substr(0, kFieldCapacity));
  if (ends_line && kept.size() < kFieldCapacity) {
    kept.push_back('\n');
  }
  return kept;
}

TEST(NodeRows, TakeTheReadersEntriesAndFields) {
  for (const ListSample& sample : all_samples()) {
    SCOPED_TRACE(sample.name);
    // Each reading consumes its source, so the same bytes are wrapped anew for the reader, the
    // lines, the counts and the rows.
    MemorySource for_reader(sample.bytes);
    NodelistReader reader(for_reader);
    MemorySource for_lines(sample.bytes);
    EntryLines lines(for_lines);
    std::string line;
    std::size_t entries = 0;
    while (reader.next_line()) {
      const LineClass kind = reader.classify_line();
      // A new table for each line, so that no field of an earlier line can pass for one of this
      // line.
      FieldTable table;
      if (kind.is_entry) {
        reader.split_fields(table, kind.figure);
      }
      reader.finish_line();
      // Both readings move one line per turn. They have to stay in step, or the comparisons below
      // would hold different lines to each other.
      ASSERT_TRUE(lines.next(line));
      const EntryFields fields = split_entry(line);
      ASSERT_EQ(fields.is_entry, kind.is_entry) << "line " << lines.number();
      if (!kind.is_entry) {
        continue;
      }
      ++entries;
      // A line with a zero byte is expected to give the reader no line feed in its last field,
      // even when a line feed ended the line.
      const bool cut = line.find('\0') != std::string::npos;
      const bool ends = lines.had_line_feed() && !cut;
      const std::string_view whole[] = {fields.number, fields.name,
                                        fields.location, fields.sysop,
                                        fields.phone};
      // The table counts its fields from 1 after the keyword, the array from 0, hence n - 1. The
      // loop stops at the last field the reader found. When that lies beyond the fifth, none of
      // the fields compared here is expected to hold the line feed.
      for (int n = 1; n <= 5 && n <= table.last_field; ++n) {
        EXPECT_EQ(table.field(n),
                  as_kept(whole[n - 1], ends && n == table.last_field))
            << "field " << n << " of line " << lines.number();
      }
      Feilds room;
      EXPECT_EQ(phone_as_compared(line, lines.had_line_feed(), room),
                table.field(5))
          << "line " << lines.number();
    }
    // The reader has ended, so the lines must end here too. Without this check, extra lines at the
    // end would go unnoticed.
    EXPECT_FALSE(lines.next(line));
    // And the rows: as many as the list's entries, the duplicates those of
    // the counts.
    MemorySource for_analysis(sample.bytes);
    NodelistReader counting(for_analysis);
    HeapAllocator heap;
    PhoneRegister phones(heap, 1);
    // The register has to be set up before analyse may use it. If this fails, the test stops
    // instead of counting with an unready register.
    ASSERT_TRUE(phones.init_register());
    Analysis analysis;
    ASSERT_EQ(analyse(counting, phones, nullptr, {}, analysis),
              AnalysisEnd::complete);
    MemorySource for_rows(sample.bytes);
    NodeRows rows(for_rows, heap, 2);
    NodeRow row;
    std::uint64_t count = 0;
    std::int64_t duplicates = 0;
    while (rows.next(row)) {
      ++count;
      duplicates += row.duplicate ? 1 : 0;
    }
    // end() is asked after next() has returned false. A reading that broke off early is told apart
    // here from one that reached the end of the list.
    EXPECT_EQ(rows.end(), NodeRows::End::complete);
    EXPECT_EQ(count, analysis.entries);
    EXPECT_EQ(count, entries);
    EXPECT_EQ(duplicates, analysis.dup_numbers);
  }
}

// Every row as text, to hold one reading of a list to another.
std::vector<std::string> all_rows(NodeRows& rows) {
  std::vector<std::string> out;
  NodeRow row;
  while (rows.next(row)) {
    const EntryFields& f = row.fields;
    std::string text = std::to_string(row.line);
    // The address is kept in a named string because the loop below only views it. A view of the
    // temporary returned by address() would dangle.
    const std::string address = row.place.address();
    for (const std::string_view field :
         {row.keyword, std::string_view(address),
          std::string_view(row.duplicate ? "dup" : ""), f.number, f.name,
          f.location, f.sysop, f.phone, f.speed, f.flags}) {
      text.push_back('|');
      text.append(field);
    }
    out.push_back(text);
  }
  // Checked here for both readings a caller compares. Two readings that stopped early at the same
  // row would otherwise look equal.
  EXPECT_EQ(rows.end(), NodeRows::End::complete);
  return out;
}

TEST(NodeRows, FromATextInMemoryTheSameAsFromASource) {
  for (const ListSample& sample : all_samples()) {
    HeapAllocator heap;
    MemorySource source(sample.bytes);
    NodeRows streamed(source, heap, 4);
    NodeRows in_memory(std::string_view(sample.bytes), heap, 4);
    EXPECT_EQ(all_rows(in_memory), all_rows(streamed)) << sample.name;
  }
}

TEST(NodeRows, ALineCutShortByAFailedReadIsNoRow) {
  const std::string text = ",1,a,b,c,1-1,300\n,2,a,b,c,1-2,300\n";
  // Each line is 17 bytes and the text 34, so the loop runs from 0 to 35. The last value lies past
  // the end of the text and is the one reading without a failure.
  for (std::size_t fail_after = 0; fail_after <= text.size() + 1;
       ++fail_after) {
    MemorySource source(text, fail_after, 5);
    HeapAllocator heap;
    NodeRows rows(source, heap, 3);
    NodeRow row;
    std::size_t count = 0;
    while (rows.next(row)) {
      ++count;
    }
    // With 16 bytes delivered, the first line lacks just its line feed and still gives no row.
    // From 17 there is one row, from 34 there are two.
    const std::size_t whole = fail_after >= text.size() ? 2
                              : fail_after >= 17        ? 1
                                                        : 0;
    EXPECT_EQ(count, whole) << fail_after;
    // At exactly 34 both rows are delivered, but the read that would find the end of the text
    // fails, so the end is a read failure. Only 35 gives a complete reading.
    EXPECT_EQ(rows.end(), fail_after > text.size()
                              ? NodeRows::End::complete
                              : NodeRows::End::read_failure);
  }
}

TEST(NodeRows, NoMemoryForTheRegisterIsSaid) {
  const std::string text = ",1,a,b,c,1-1,300\n";
  MemorySource source(text);
  FailingAllocator none(0);
  NodeRows rows(source, none, 3);
  NodeRow row;
  // The constructor reports nothing. The lack of memory shows at the first next(), which gives no
  // row although the list holds an entry, and end() then names the cause.
  EXPECT_FALSE(rows.next(row));
  EXPECT_EQ(rows.end(), NodeRows::End::out_of_memory);
}

TEST(EntryFields, KeywordsAndFieldsAsWritten) {
  struct Case {
    const char* line;
    bool entry;
    const char* keyword;  // as spelled in the row
    const char* number;
    const char* phone;
    const char* flags;
  };
  // Known keywords are matched in any of these letter cases and come back in one spelling, as ZONE
  // gives Zone. Hostx counts as an entry and keeps its spelling, while Zonk does not. The flags
  // are the whole rest of the line after the speed, commas included.
  const Case cases[] = {
      {",5,Name,Place,Op,1-2-3,9600,CM,XA", true, "", "5", "1-2-3", "CM,XA"},
      {"ZONE,2,Europe,Place,Op,1-2,9600", true, "Zone", "2", "1-2", ""},
      {"region,24,R,P,O,-Unpublished-,300,", true, "Region", "24",
       "-Unpublished-", ""},
      {"Hub,100,a,b,c,1,2400,V32B,V42B", true, "Hub", "100", "1", "V32B,V42B"},
      {"Hostx,5,a,b,c,1,300", true, "Hostx", "5", "1", ""},
      {"Pvt,7,a,b,c", true, "Pvt", "7", "", ""},
      {";S a comment, with commas", false, "", "", "", ""},
      {"Down", false, "", "", "", ""},
      {"", false, "", "", "", ""},
      {"Zonk,1,a", false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const EntryFields fields = split_entry(c.line);
    EXPECT_EQ(fields.is_entry, c.entry);
    // For a line that is no entry the other columns are mere fillers and are not compared.
    if (!c.entry) {
      continue;
    }
    EXPECT_EQ(keyword_spelling(fields.keyword), c.keyword);
    EXPECT_EQ(fields.number, c.number);
    EXPECT_EQ(fields.phone, c.phone);
    EXPECT_EQ(fields.flags, c.flags);
  }
}

TEST(NodeAddress, AsTheStandardSetsThem) {
  struct Step {
    const char* keyword;
    const char* number;
    const char* address;
  };
  // One list, line after line.
  const Step steps[] = {
      {"", "1", ""},             // a node before any net has no address
      {"Host", "100", "100/0"},  // before any Zone line: net/node
      {"", "5", "100/5"},
      {"Zone", "2", "2:2/0"},
      {"", "1", "2:2/1"},
      {"Region", "24", "2:24/0"},
      {"Hub", "10", "2:24/10"},
      {"Host", "2402", "2:2402/0"},
      {"Pvt", " 7 ", "2:2402/7"},
      {"", "7a", ""},  // a number that is not all digits
      {"", "-3", ""},
      {"", "99999999999", ""},
      {"Down", "0008", "2:2402/8"},
      {"Host", "x", ""},  // a net that cannot be read: its nodes unknown
      {"", "3", ""},
      {"Zone", "3", "3:3/0"},
      {"", "4", "3:3/4"},
  };
  // One tracker takes the steps in order, since each address depends on the lines before it.
  // Region 24 makes the net 24, Hub 10 leaves it so and becomes 2:24/10, and Host 2402 replaces
  // it. Unreadable node numbers do not disturb the net: after 7a, -3 and 99999999999, node 0008 is
  // still 2:2402/8. An unreadable Host number does, until Zone 3 sets a new net.
  AddressTracker tracker;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.keyword) + "," + step.number);
    EXPECT_EQ(tracker.place(step.keyword, step.number).address(), step.address);
  }
}

TEST(NodeAddress, FiguresOfEachKeyword) {
  AddressTracker tracker;
  // A Zone line also opens a net of the same number, with itself as node 0.
  NodePlace zone = tracker.place("Zone", "1");
  EXPECT_EQ(zone.zone, 1U);
  EXPECT_EQ(zone.region, std::nullopt);
  EXPECT_EQ(zone.net, 1U);
  EXPECT_EQ(zone.node, 0U);
  NodePlace region = tracker.place("Region", "17");
  EXPECT_EQ(region.region, 17U);
  EXPECT_EQ(region.net, 17U);
  NodePlace host = tracker.place("Host", "343");
  // A Host line changes the net but stays in the region, so region 17 holds for it and for the
  // nodes after it.
  EXPECT_EQ(host.region, 17U);
  EXPECT_EQ(host.net, 343U);
  EXPECT_EQ(host.node, 0U);
  NodePlace node = tracker.place("", "12");
  EXPECT_EQ(node.zone, 1U);
  EXPECT_EQ(node.region, 17U);
  EXPECT_EQ(node.net, 343U);
  EXPECT_EQ(node.node, 12U);
  // A new zone leaves its region behind.
  EXPECT_EQ(tracker.place("Zone", "2").region, std::nullopt);
}

}  // namespace
}  // namespace vork::nodes
