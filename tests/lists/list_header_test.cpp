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

TEST(HeaderLine, OnlyALineBeginningSemicolonAIsAHeader) {
  for (const char* line : {"", ";S FidoNet Nodelist", " ;A FidoNet", ";a x",
                           ",1,Node,Place,Sysop,1-2-3,9600,CM"}) {
    EXPECT_FALSE(parse_header_line(line)) << line;
  }
}

}  // namespace
}  // namespace vork::lists
