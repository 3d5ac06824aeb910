#include "records/list_header.h"

#include <gtest/gtest.h>

#include <string>

namespace vork::lists {
namespace {

TEST(HeaderLine, ReadsTheFiguresOfTheFirstLine) {
  struct Row {
    const char* line;
    const char* network;  // null: no "Nodelist for"
    const char* date;     // null: no date
    std::int64_t day;     // -1: none
    std::int64_t crc;     // -1: none
  };
  const Row rows[] = {
      {";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 "
       ": 21696",
       "FidoNet", "1996-12-27", 362, 21696},
      {";A fsxNet Nodelist for Friday, February 19, 2021 -- Day number 050 : "
       "00123",
       "fsxNet", "2021-02-19", 50, 123},
      {";A Nodelist for Friday, May 2, 2014 -- Day number 122 : 22374", "",
       "2014-05-02", 122, 22374},
      {";A  tqwnet  NODELIST FOR Friday, August 21, 2026 -- Day number 233 :"
       " 18117 ",
       "tqwnet", "2026-08-21", 233, 18117},
      // February 29 only in a leap year; no such day as June 31.
      {";A FidoNet Nodelist for Friday, February 29, 1991 -- Day number 060 : "
       "1",
       "FidoNet", nullptr, 60, 1},
      {";A FidoNet Nodelist for Saturday, February 29, 1992 : 1", "FidoNet",
       "1992-02-29", -1, 1},
      {";A FidoNet Nodelist for Friday, June 31, 1990 : 2", "FidoNet", nullptr,
       -1, 2},
      {";A FidoNet Nodelist for Fri, Jan 3, 1997 -- Day number 003 : 02616",
       "FidoNet", "1997-01-03", 3, 2616},
      {";A FidoNet Nodelist for sometime -- Day number 7 : x12", "FidoNet",
       nullptr, 7, -1},
      {";A just a comment", nullptr, nullptr, -1, -1},
      {";A", nullptr, nullptr, -1, -1},
  };
  for (const Row& row : rows) {
    const std::optional<ListHeader> header = parse_header_line(row.line);
    ASSERT_TRUE(header) << row.line;
    EXPECT_EQ(header->network.has_value(), row.network != nullptr) << row.line;
    if (row.network != nullptr && header->network) {
      EXPECT_EQ(*header->network, row.network) << row.line;
    }
    EXPECT_EQ(header->date.value_or("none"),
              row.date != nullptr ? row.date : "none")
        << row.line;
    EXPECT_EQ(header->day.value_or(-1), row.day) << row.line;
    EXPECT_EQ(header->crc_stated.value_or(-1), row.crc) << row.line;
  }
}

// First lines as lists of each decade have them: the real ones of the
// shared lists and the standard's examples word for word, then forms the
// standard allows. The standard asks no more of the line than its day
// number and CRC: the date is read wherever it stands, and the network
// only where "Nodelist for" names one.
TEST(HeaderLine, ReadsTheHeaderFormsOfEveryDecade) {
  struct Row {
    const char* line;
    const char* network;  // null: none named
    const char* date;     // null: no date
    std::int64_t day;     // -1: none
    std::int64_t crc;     // -1: none
  };
  const Row rows[] = {
      // The 1980s: no network, no "Nodelist for".
      {";A Friday, October 3, 1986 -- Day number 276 : 20179", nullptr,
       "1986-10-03", 276, 20179},
      {";A Friday, July 25, 1986 -- Day number 206 : 27712", nullptr,
       "1986-07-25", 206, 27712},
      {";A Friday, August 1, 1986 -- Day number 213 : 05060", nullptr,
       "1986-08-01", 213, 5060},
      {";A FidoNet Nodelist for Friday, July 3, 1987 -- Day number 184 : "
       "15943",
       "FidoNet", "1987-07-03", 184, 15943},
      {";A FidoNet Nodelist for Friday, August 4, 1989 -- Day number 216 : "
       "16784",
       "FidoNet", "1989-08-04", 216, 16784},
      // The 1990s to the 2020s.
      {";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003 : "
       "02616",
       "FidoNet", "1997-01-03", 3, 2616},
      {";A FidoNet Nodelist for Friday, January 7, 2000 -- Day number 007 : "
       "31337",
       "FidoNet", "2000-01-07", 7, 31337},
      {";A FidoNet Nodelist for Friday, May 2, 2014 -- Day number 122 : "
       "22374",
       "FidoNet", "2014-05-02", 122, 22374},
      {";A tqwnet Nodelist for Friday, August 21, 2026 -- Day number 233 : "
       "18117",
       "tqwnet", "2026-08-21", 233, 18117},
      // Segments and other networks word their line as they please.
      {";A Zone 2 Nodelist for Friday, March 1, 1991 -- Day number 060 : "
       "12345",
       "Zone 2", "1991-03-01", 60, 12345},
      {";A Region 17 segment, Friday, March 4, 2005 -- Day number 063 : "
       "01234",
       nullptr, "2005-03-04", 63, 1234},
      {";A Fri, Oct 3, 1986 -- Day number 276 : 20179", nullptr, "1986-10-03",
       276, 20179},
      {";A friday, october 3, 1986 : 20179", nullptr, "1986-10-03", -1, 20179},
      {";A  Friday,October 3,1986--Day number 276:20179", nullptr, "1986-10-03",
       276, 20179},
      // No date, or none that was a day.
      {";A Day number 276 : 20179", nullptr, nullptr, 276, 20179},
      {";A Friday -- Day number 276 : 20179", nullptr, nullptr, 276, 20179},
      {";A Friday, February 29, 1986 -- Day number 060 : 1", nullptr, nullptr,
       60, 1},
      {";A Friday, October 3 -- 1986 : 20179", nullptr, nullptr, -1, 20179},
      {";A Copyright 1986 by the network -- Day number 276 : 20179", nullptr,
       nullptr, 276, 20179},
  };
  for (const Row& row : rows) {
    const std::optional<ListHeader> header = parse_header_line(row.line);
    ASSERT_TRUE(header) << row.line;
    EXPECT_EQ(header->network.value_or("(null)"),
              row.network != nullptr ? row.network : "(null)")
        << row.line;
    EXPECT_EQ(header->date.value_or("(null)"),
              row.date != nullptr ? row.date : "(null)")
        << row.line;
    EXPECT_EQ(header->day.value_or(-1), row.day) << row.line;
    EXPECT_EQ(header->crc_stated.value_or(-1), row.crc) << row.line;
  }
}

TEST(HeaderLine, OnlyALineBeginningSemicolonAIsAHeader) {
  for (const char* line : {"", ";S FidoNet Nodelist", " ;A FidoNet", ";a x",
                           ",1,Node,Place,Sysop,1-2-3,9600,CM"}) {
    EXPECT_FALSE(parse_header_line(line)) << line;
  }
}

}  // namespace
}  // namespace vork::lists
