// The one reader of little-endian numbers that every archive format here
// uses.

#include "input/formats/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vork::lists {
namespace {

using namespace std::string_literals;

TEST(LittleEndian, ReadsTheLowestByteFirstAtEveryWidth) {
  const std::string bytes = "\x01\x02\x03\x04\x05\x06\x07\x08\xff"s;
  struct Row {
    std::size_t offset;
    std::size_t width;
    std::optional<std::uint64_t> value;
  };
  const std::vector<Row> rows = {
      {0, 0, 0},
      {0, 1, 0x01},
      {0, 2, 0x0201},
      {1, 2, 0x0302},
      {0, 4, 0x04030201},
      {5, 4, 0xff080706},  // the top byte above 127 stays unsigned
      {0, 8, 0x0807060504030201},
      {1, 8, 0xff08070605040302},
      {8, 1, 0xff},
      {9, 0, 0},
      {2, 8, std::nullopt},  // one byte past the end
      {9, 1, std::nullopt},
      {10, 0, std::nullopt},
      {0, 9, std::nullopt},  // wider than the number
  };
  for (const Row& row : rows) {
    EXPECT_EQ(little_endian::at(bytes, row.offset, row.width), row.value)
        << row.offset << " " << row.width;
  }
  EXPECT_EQ(little_endian::u16(bytes.data() + 7), 0xff08);
  EXPECT_EQ(little_endian::u32(bytes.data() + 5), 0xff080706U);
  const unsigned char raw[] = {0xfe, 0xff, 0xff, 0xff};
  EXPECT_EQ(little_endian::u32(raw), 0xfffffffeU);
}

}  // namespace
}  // namespace vork::lists
