/*
 * Tests a byte source that first gives bytes already held, the head, and then goes on with another
 * source, the rest. The table drains it in reads of several sizes and compares the bytes, the way
 * it ended and the reason for a failure. Two further tests cover a borrowed head and rest, and
 * when the rest's positional access is passed on to the caller.
 */
#include "text/byte_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vork {
namespace {

// Everything a source gives, read `piece` bytes at a time, and how it ended.
struct Drained {
  std::string bytes;
  long last = 0;  // 0 at the end, -1 on failure
};

// Reads until a result of zero or less and keeps what came before it, so a source that fails
// midway still shows the bytes it gave: "ab" with last at -1.
Drained drain(ByteSource& source, std::size_t piece) {
  Drained drained;
  std::vector<char> buffer(piece);
  for (;;) {
    const long got = source.read(buffer.data(), buffer.size());
    if (got <= 0) {
      drained.last = got;
      return drained;
    }
    drained.bytes.append(buffer.data(), static_cast<std::size_t>(got));
  }
}

// A source whose every read fails, with a reason of its own.
class FailingSource final : public ByteSource {
 public:
  long read(char*, std::size_t) override { return -1; }
  std::string failure_reason() const override { return "the rest's reason"; }
};

struct HeadCase {
  const char* what;
  std::string head;
  std::string rest;
  // Decides what a reader meets once the head is used up: the rest's bytes, a plain end, or a
  // failure with the reason handed to the constructor. In the last two cases the rest's "never"
  // must not appear.
  HeadThenRest::After after;
  bool rest_fails;
  std::string bytes;  // what the source gives
  long last;
  // Compared only when last is negative; rows that end well leave it empty.
  std::string reason;  // after a failure
};

class HeadThenRestCases : public ::testing::TestWithParam<HeadCase> {};

TEST_P(HeadThenRestCases, GivesTheHeadThenWhatFollowsIt) {
  const HeadCase& row = GetParam();
  // One byte at a time, a size that does not divide the two-byte heads, and one larger than any
  // whole text here.
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
    // Made anew for each piece size, because the source takes ownership of it and draining uses it
    // up.
    std::unique_ptr<ByteSource> rest;
    if (row.rest_fails) {
      rest = std::make_unique<FailingSource>();
    } else {
      rest = std::make_unique<MemorySource>(row.rest);
    }
    // The head's reason is passed in every row, so the row whose rest fails also shows that the
    // rest's own reason wins over it.
    HeadThenRest source(row.head, std::move(rest), HeadThenRest::Offsets::none,
                        row.after, "the head's reason");
    const Drained drained = drain(source, piece);
    EXPECT_EQ(drained.bytes, row.bytes) << row.what << ", piece " << piece;
    EXPECT_EQ(drained.last, row.last) << row.what << ", piece " << piece;
    if (row.last < 0) {
      EXPECT_EQ(source.failure_reason(), row.reason) << row.what;
    }
  }
}

using After = HeadThenRest::After;
// Cases are named by index because the row descriptions hold spaces and punctuation, which
// GoogleTest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadThenRestCases,
    ::testing::Values(
        HeadCase{"head and rest", "ab", "cdefg", After::rest, false, "abcdefg",
                 0, ""},
        HeadCase{"no head", "", "cdefg", After::rest, false, "cdefg", 0, ""},
        HeadCase{"no rest", "abcde", "", After::rest, false, "abcde", 0, ""},
        HeadCase{"the text ended in the head: the rest is not read", "ab",
                 "never", After::end, false, "ab", 0, ""},
        HeadCase{"the head's reading failed", "ab", "never", After::failure,
                 false, "ab", -1, "the head's reason"},
        HeadCase{"the rest fails", "ab", "", After::rest, true, "ab", -1,
                 "the rest's reason"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(HeadThenRest, BorrowsHeldBytesAndGoesOnInTheSameSource) {
  MemorySource whole("line one\nline two\n");
  char first[5];
  // These five bytes are "line ", so the next read of whole starts at "one". The joined source
  // must put them back in front without rewinding it.
  ASSERT_EQ(whole.read(first, sizeof first), 5);
  const std::string held(first, sizeof first);
  // Built from a view and a source that stays with the caller: held and whole must both outlive
  // it.
  HeadThenRest source(std::string_view(held), whole);
  EXPECT_EQ(drain(source, 2).bytes, "line one\nline two\n");
  EXPECT_EQ(source.positional(), nullptr);
}

TEST(HeadThenRest, OffersOffsetsOnlyWhileTheHeadIsTheRestsOwnStart) {
  const std::string text = "abcdef";
  struct Row {
    const char* what;
    HeadThenRest::Offsets offsets;
    After after;
    bool read_first;
    bool offered;
  };
  const std::vector<Row> rows = {
      {"the rest's start, nothing read", HeadThenRest::Offsets::of_rest,
       After::rest, false, true},
      {"the rest's start, the text ended in the head",
       HeadThenRest::Offsets::of_rest, After::end, false, true},
      {"read in turn already", HeadThenRest::Offsets::of_rest, After::rest,
       true, false},
      {"the head's reading failed", HeadThenRest::Offsets::of_rest,
       After::failure, false, false},
      {"not the rest's start", HeadThenRest::Offsets::none, After::rest, false,
       false},
  };
  for (const Row& row : rows) {
    auto rest = std::make_unique<MemorySource>(text, MemorySource::kNeverFails,
                                               MemorySource::kNeverFails, true);
    // Taken before rest is moved away. Moving the unique_ptr leaves the object where it is, so the
    // address still serves for the comparison below.
    PositionalSource* const offsets = rest->positional();
    // The head is the true start of the text in every row, so the row with Offsets::none is
    // refused for what the caller declared, not for differing bytes.
    HeadThenRest source("abc", std::move(rest), row.offsets, row.after);
    // One byte read in turn is enough to withdraw the offer, even with two bytes of the head still
    // to come.
    if (row.read_first) {
      char byte;
      ASSERT_EQ(source.read(&byte, 1), 1);
    }
    EXPECT_EQ(source.positional(), row.offered ? offsets : nullptr) << row.what;
  }
}

}  // namespace
}  // namespace vork
