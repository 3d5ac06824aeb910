// The lines of a text as a list's CRC counts them, read in pieces through a
// fixed buffer, whatever size the reads come in.

#include "diffs/line_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vork::lists {
namespace {

struct Lines {
  std::vector<std::string> lines;
  // The value that stopped the reading, so a test can tell a text that ended from a read that
  // failed.
  LineStream::Start end = LineStream::Start::end;
  std::string reason;
};

// Drains the source through one LineStream. An empty piece marks the end of a line, so an empty
// line skips the inner loop and is still recorded as an empty string.
Lines read_all(ByteSource& source) {
  LineStream stream(source);
  Lines result;
  LineStream::Start start;
  while ((start = stream.next_line()) == LineStream::Start::line) {
    // The current line is not stored yet, so the count so far plus one is its number, starting
    // from 1.
    EXPECT_EQ(stream.line_number(), result.lines.size() + 1);
    std::string line;
    for (std::string_view piece = stream.piece(); !piece.empty();
         piece = stream.piece()) {
      // Half a piece at a time, so that taking part of one is covered.
      const std::size_t half = (piece.size() + 1) / 2;
      // Rounding up keeps the loop moving: a piece of 5 bytes gives 3, and a piece of 1 gives 1,
      // where rounding down would take nothing and never finish.
      line.append(piece.substr(0, half));
      stream.take(half);
    }
    result.lines.push_back(line);
  }
  result.end = start;
  result.reason = stream.failure_reason();
  return result;
}

TEST(LineStream, ReadsLinesAsTheCrcCountsThem) {
  const std::string long_line(200000, 'x');
  // Whether a run of returns is dropped or kept depends on the byte after it, so a run longer than
  // the buffer must be remembered across refills.
  const std::string returns(70000, '\r');
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Row> rows = {
      {"empty", "", {}},
      {"only a byte 26", "\x1a", {}},
      {"CR LF", "a\r\nbc\r\n", {"a", "bc"}},
      {"LF", "a\nbc\n", {"a", "bc"}},
      {"no last line feed", "a\nbc", {"a", "bc"}},
      {"a last line of one return", "a\n\r", {"a", ""}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"returns before a line feed all go", "a\r\r\r\nb", {"a", "b"}},
      {"returns inside a line stay", "a\rb\r\rc\n", {"a\rb\r\rc"}},
      {"returns at the end of the text go", "a\nb\r\r", {"a", "b"}},
      {"byte 26 ends the text", "a\r\nb\x1a\r\nc\r\n", {"a", "b"}},
      {"byte 26 after the last line", "a\r\n\x1a", {"a"}},
      {"zero bytes are text",
       std::string("a\0b\n", 4),
       {std::string("a\0b", 3)}},
      {"a line longer than the buffer", long_line + "\r\nz", {long_line, "z"}},
      {"returns longer than the buffer, then a line feed",
       "a" + returns + "\nb",
       {"a", "b"}},
      {"returns longer than the buffer, then text",
       "a" + returns + "b\n",
       {"a" + returns + "b"}},
  };
  for (const Row& row : rows) {
    // kNeverFails as a read size sets no practical limit; reads of 1 and 3 bytes let a line end or
    // a run of returns fall across two reads.
    for (const std::size_t largest_read :
         {MemorySource::kNeverFails, std::size_t{1}, std::size_t{3}}) {
      MemorySource source(row.text, MemorySource::kNeverFails, largest_read);
      const Lines got = read_all(source);
      EXPECT_EQ(got.lines, row.lines)
          << row.name << ", reads of " << largest_read;
      EXPECT_EQ(got.end, LineStream::Start::end)
          << row.name << ", reads of " << largest_read;
    }
  }
}

TEST(LineStream, AReadFailureIsNeverTheEnd) {
  const std::string text = "one\r\ntwo\r\nthree";
  // The bound is inclusive: with all 15 bytes delivered, the failure comes where the end would be,
  // and must still be reported as a failure, even though "three" has no line feed.
  for (std::size_t fail_after = 0; fail_after <= text.size(); ++fail_after) {
    MemorySource source(text, fail_after, 2);
    const Lines got = read_all(source);
    EXPECT_EQ(got.end, LineStream::Start::failed) << "after " << fail_after;
    EXPECT_EQ(got.reason, "read error") << "after " << fail_after;
  }
}

TEST(LineStream, ALineLeftUnfinishedIsPassed) {
  MemorySource source("first line\r\nsecond\r\n");
  LineStream stream(source);
  ASSERT_EQ(stream.next_line(), LineStream::Start::line);
  ASSERT_EQ(stream.piece(), "first line");
  stream.take(3);  // the rest is never asked for
  // Seven bytes, "st line", are still untaken here; next_line has to drop them and the line end,
  // and count the line once.
  ASSERT_EQ(stream.next_line(), LineStream::Start::line);
  EXPECT_EQ(stream.piece(), "second");
  EXPECT_EQ(stream.line_number(), 2U);
}

}  // namespace
}  // namespace vork::lists
