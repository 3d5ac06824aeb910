/*
 * Pins the printed modem report byte for byte: the rounding of one percentage, the whole layout,
 * then wide counts and the cursor move on a terminal. The report tests start from a zeroed counter
 * table, print it into a capturing console and compare the text written there, so even a moved
 * space fails them.
 */
#include "classic/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vork {
namespace {

// The width of eight is a minimum: 0 gives " 0.00000", while 100 takes nine characters. Widening
// to double adds no rounding of its own, so 2 of 3 shows the single-precision 66.66666 where a
// double would print 66.66667.
std::string shown(std::int64_t count, std::int64_t total) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.5f",
                static_cast<double>(percentage(count, total)));
  return text;
}

TEST(Percentage, IsRoundedOnceToSinglePrecisionThenPrinted) {
  struct Row {
    std::int64_t count, total;
    const char* text;
  };
  for (const Row& row : {
           Row{2, 3, "66.66666"},  // the float nearest 200/3 lies below it
           Row{1, 3, "33.33333"},
           Row{1, 6, "16.66667"},
           Row{10, 3, "333.33334"},
           Row{1, 256, " 0.39062"},  // exact ties go to the even digit
           Row{3, 6400, " 0.04688"},
           Row{0, 7, " 0.00000"},
           Row{7, 7, "100.00000"},
           Row{3, 2, "150.00000"},
           Row{5, 0, " 0.00000"},  // nothing counted at all
           Row{40000, 80000, "50.00000"},
       }) {
    EXPECT_EQ(shown(row.count, row.total), row.text)
        << row.count << " of " << row.total;
  }
}

Counters counters_with(
    std::initializer_list<std::pair<int, std::int64_t>> set) {
  // The braces zero the table, so a test names just the counters it needs; a slot named twice
  // keeps the later count.
  Counters ctrs{};
  for (const auto& [slot, count] : set) {
    ctrs[slot] = count;
  }
  return ctrs;
}

std::vector<std::string> report_lines(const Counters& ctrs,
                                      std::int64_t dup_numbers) {
  CapturingConsole console;
  print_report(ctrs, dup_numbers, console);
  std::vector<std::string> lines;
  std::string line;
  for (char c : console.text()) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // What follows the last newline counts as a line too. A report that ended in a newline would
  // yield an extra empty line and no longer match.
  lines.push_back(line);
  return lines;
}

// The percentages share one total, the sum of the speed counts: 1 + 2 + 1 = 4, so 3 entries show
// as 75%. The modulation and modem type counts do not add to it.
TEST(Report, LaysOutTwentyRowsWithTheColonsInLine) {
  const std::vector<std::string> lines =
      report_lines(counters_with({{k300, 1},
                                  {k2400, 2},
                                  {k9600, 1},
                                  {kHst, 1},
                                  {kOnlyHst, 1},
                                  {kNewUsrDs, 3}}),
                   0);
  const std::vector<std::string> expected = {
      "                              Modem Speed breakdown",
      "",
      "     300:    1 (25.00000%)  1200:    0 ( 0.00000%)  2400:    2 "
      "(50.00000%)",
      "    4800:    0 ( 0.00000%)  9600:    1 (25.00000%) 14400:    0 ( "
      "0.00000%)",
      "",
      "           Modulation, Error Correction, and Compression Breakdown",
      "",
      "            HST:    1 (25.00000%)            PEP:    0 ( 0.00000%)",
      "           v.32:    0 ( 0.00000%)        v.32bis:    0 ( 0.00000%)",
      "           v.42:    0 ( 0.00000%)        v.42bis:    0 ( 0.00000%)",
      "            MNP:    0 ( 0.00000%)",
      "",
      "                              Modem Type Breakdown",
      "",
      "           Old USR DS:    0 ( 0.00000%)      New USR DS:    3 "
      "(75.00000%)",
      "            Only v.32:    0 ( 0.00000%)        Only HST:    1 "
      "(25.00000%)",
      "       v.32 & v.32bis:    0 ( 0.00000%)      v.32 & PEP:    0 ( "
      "0.00000%)",
      "             Only PEP:    0 ( 0.00000%)       *C Errors:    0 ( "
      "0.00000%)",
      "",
      "                 Duplicate nodelist entries:    0 (Not counted)",
  };
  EXPECT_EQ(lines, expected);
  // From its colon on, a cell takes 18 characters: colon, space, a count padded to four, " (",
  // eight for the percentage and "%)". Hence 56 + 18 = 74 here and 55 + 18 = 73 for the modem
  // types.
  for (std::size_t row : {2U, 3U}) {
    EXPECT_EQ(lines[row].size(), 74U);
    EXPECT_EQ(lines[row][8], ':');
    EXPECT_EQ(lines[row][32], ':');
    EXPECT_EQ(lines[row][56], ':');
  }
  for (std::size_t row = 14; row <= 17; ++row) {
    EXPECT_EQ(lines[row].size(), 73U);
    EXPECT_EQ(lines[row][21], ':');
    EXPECT_EQ(lines[row][55], ':');
  }
}

// Nothing is cut to fit: 123456 runs two characters over its field and 100.00000 one, which moves
// the 14400 colon from column 56 to 59. The duplicate count is beyond 32 bits, so it has to stay
// 64 bits wide up to the print.
TEST(Report, WideCountsTakeTheRoomTheyNeed) {
  const std::vector<std::string> lines = report_lines(
      counters_with({{k9600, 123456}, {kMnp, 99999}}), 2'000'000'000'000);
  EXPECT_EQ(lines[3],
            "    4800:    0 ( 0.00000%)  9600: 123456 (100.00000%) 14400:    0 "
            "( 0.00000%)");
  EXPECT_EQ(lines[10], "            MNP: 99999 (80.99971%)");
  EXPECT_EQ(lines[19],
            "                 Duplicate nodelist entries: 2000000000000 (Not "
            "counted)");
}

TEST(Report, PlacesTheCursorOnRowFiveOnlyOnATerminal) {
  CapturingConsole terminal(true);
  print_report(Counters{}, 0, terminal);
  EXPECT_EQ(terminal.text().rfind("\x1b[5;1H", 0), 0U);
  CapturingConsole redirected(false);
  print_report(Counters{}, 0, redirected);
  // The cursor sequence is six bytes long; behind it both outputs must be identical.
  EXPECT_EQ(redirected.text(), terminal.text().substr(6));
}

}  // namespace
}  // namespace vork
