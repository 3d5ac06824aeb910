// The numbers the libarchive walker hands libarchive: skips, and the
// dictionary size of an LZMA-alone stream.

#include "input/formats/libarchive_walker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vork::lists {
namespace {

TEST(LibarchiveWalker, SkipsNoFurtherThanTheEndAndNeverBack) {
  // Each row expects the smaller of the request and what is left, size - position, with zero as
  // the floor: 10 from 95 of 100 gives 5, while 10 from 150 gives 0, where the bare subtraction
  // would give -50 and move backwards.
  struct Row {
    std::int64_t request;
    std::int64_t position;
    std::int64_t size;
    std::int64_t skipped;
  };
  const std::vector<Row> rows = {
      {10, 0, 100, 10},  {100, 0, 100, 100}, {101, 0, 100, 100},
      {10, 95, 100, 5},  {10, 100, 100, 0},  {0, 50, 100, 0},
      {10, 150, 100, 0},  // after a seek past the end
      {1, 1000, 0, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(skippable_bytes(row.request, row.position, row.size), row.skipped)
        << row.request << " from " << row.position << " of " << row.size;
  }
}

TEST(LibarchiveWalker, GivesLibarchiveADictionarySizeItTakes) {
  constexpr std::uint32_t kKiB = 1024;
  constexpr std::uint32_t kMiB = 1024 * kKiB;
  struct Row {
    std::uint32_t dictionary;
    std::uint32_t given;
  };
  // The expected size is the next power of two at or above the one asked for, held between 4 KiB
  // and 128 MiB: 1536 KiB becomes 2 MiB, and 1 byte becomes 4 KiB. The 0xffffffff row matters
  // because its next power of two, 2^32, does not fit in 32 bits.
  const std::vector<Row> rows = {
      {4 * kKiB, 4 * kKiB},      {6 * kKiB, 8 * kKiB},
      {12 * kKiB, 16 * kKiB},    {64 * kKiB, 64 * kKiB},
      {1536 * kKiB, 2 * kMiB},   {8 * kMiB, 8 * kMiB},
      {96 * kMiB, 128 * kMiB},   {128 * kMiB, 128 * kMiB},
      {256 * kMiB, 128 * kMiB},  {1024 * kMiB, 128 * kMiB},
      {0xffffffffU, 128 * kMiB}, {1, 4 * kKiB},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(libarchive_lzma_dictionary(row.dictionary), row.given)
        << row.dictionary;
  }
}

}  // namespace
}  // namespace vork::lists
