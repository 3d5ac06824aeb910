// Rows written into blocks of memory, given back one list at a time, hold
// the same bytes as rows appended to a string.

#include "nodes/row_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vork::nodes {
namespace {

// Writes `rows` into `sink`, each row in room made a little larger than
// it, as the row writer makes it.
void write_rows(RowSink& sink, const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    char* room = sink.room(row.size() + 40);
    std::memcpy(room, row.data(), row.size());
    sink.wrote(room + row.size());
  }
}

std::string joined(const RowBlocks& blocks) {
  std::string out;
  for (const std::string_view piece : blocks.pieces()) {
    out.append(piece);
  }
  return out;
}

TEST(RowBlocks, HoldTheRowsAStringWouldWhateverTheirSizes) {
  const std::size_t block = RowBlocks::kBlockSize;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"one row\r\n"},
      // Rows that fill blocks to their last bytes and past them.
      std::vector<std::string>(3000, std::string(997, 'r') + "\r\n"),
      // A row longer than a block, between short ones.
      {"a\r\n", std::string(block + 5, 'l') + "\r\n", "b\r\n"},
      {std::string(block - 40, 'e'), "next\r\n"}};
  for (std::size_t round = 0; round < 2; ++round) {  // blocks used again
    for (const std::vector<std::string>& rows : cases) {
      std::string expected;
      StringSink string_sink(expected);
      write_rows(string_sink, rows);
      RowBlocks blocks;
      write_rows(blocks, rows);
      EXPECT_EQ(blocks.bytes(), expected.size());
      EXPECT_EQ(joined(blocks), expected) << rows.size() << " rows";
      blocks.clear();
      EXPECT_EQ(blocks.bytes(), 0U);
      EXPECT_TRUE(blocks.pieces().empty());
    }
  }
}

}  // namespace
}  // namespace vork::nodes
