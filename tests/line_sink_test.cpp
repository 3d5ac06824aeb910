// Where rebuilt lists go: a file descriptor through a buffer, a list held in
// memory and read back, and the CRC summed on the way.

#include "diffs/line_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "records/crc16.h"

namespace vork::lists {
namespace {

std::string read_back(std::FILE* file) {
  std::string text;
  char buffer[65536];
  ::lseek(fileno(file), 0, SEEK_SET);
  for (ssize_t got; (got = ::read(fileno(file), buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

TEST(FdSink, WritesPiecesOfEverySizeInOrder) {
  // Sizes around the buffer's, so that pieces fill it, overflow it and
  // bypass it.
  const std::vector<std::vector<std::size_t>> rows = {
      {1, 2, 3},
      {65535, 1, 1},
      {65536, 5},
      {70000, 3, 65534, 2, 1},
      {40000, 40000, 40000},
      std::vector<std::size_t>(5000, 37),
  };
  for (const std::vector<std::size_t>& sizes : rows) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string expected;
    {
      FdSink sink(fileno(file));
      for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::string piece(sizes[i], static_cast<char>('a' + i % 26));
        ASSERT_TRUE(sink.write(piece));
        expected += piece;
      }
      ASSERT_TRUE(sink.flush());
    }
    EXPECT_TRUE(read_back(file) == expected) << ::testing::PrintToString(sizes);
    std::fclose(file);
  }
}

TEST(HeldList, IsReadBackWholeAsOftenAsAsked) {
  HeldList list;
  ASSERT_TRUE(list.write(";A L\r\n"));
  ASSERT_TRUE(list.write("a\r\n"));
  for (int reading = 0; reading < 2; ++reading) {
    const std::unique_ptr<ByteSource> source = list.open();
    ASSERT_NE(source, nullptr);
    char buffer[64];
    const long got = source->read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)),
              ";A L\r\na\r\n");
    EXPECT_EQ(source->read(buffer, sizeof buffer), 0);
  }
}

TEST(SummingSink, SumsWhatPassesAsTheListsCrcCountsIt) {
  std::string text;
  StringSink inner(text);
  SummingSink sink(inner);
  // In pieces that split the first line and the lines after it.
  for (const char* piece :
       {";A Net Nodelist for Friday, January 3, 1997 ",
        "-- Day number 003 : 12345\r", "\nab", "c\r\n", "d\r\n"}) {
    ASSERT_TRUE(sink.write(piece));
  }
  const std::optional<ListHeader> header = sink.header();
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->crc_stated, 12345);
  EXPECT_EQ(header->crc_computed, crc16(0, "abc\r\nd\r\n"));
  EXPECT_EQ(header->day, 3);
  EXPECT_EQ(text,
            ";A Net Nodelist for Friday, January 3, 1997 -- Day number 003 : "
            "12345\r\nabc\r\nd\r\n");
}

}  // namespace
}  // namespace vork::lists
