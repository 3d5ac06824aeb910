// Applying weekly diffs: what a diff is, what applying one writes, every way
// a diff can be wrong, and round trips through made diffs on generated and
// real lists.

#include "diffs/nodediff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diffs/line_stream.h"
#include "nodediff_maker.h"
#include "weekly_lists.h"

namespace vork::lists {
namespace {

using testing::crlf_text;
using testing::make_nodediff;
using testing::text_lines;

// The outcome of one application, with the bytes the sink took, also when the diff failed partway.
struct Applied {
  ApplyResult result;
  std::string newer;
};

// largest_read caps each read of both sources. With 1, every line, line end and command is spread
// over several reads.
Applied apply_diff(std::string_view older, std::string_view diff,
                   std::size_t largest_read = MemorySource::kNeverFails) {
  MemorySource older_source(older, MemorySource::kNeverFails, largest_read);
  MemorySource diff_source(diff, MemorySource::kNeverFails, largest_read);
  Applied applied;
  // The sink is given applied.newer itself, so the rebuilt list is in place when applied is
  // returned.
  StringSink sink(applied.newer);
  applied.result = apply_nodediff(older_source, diff_source, sink);
  return applied;
}

// The newer list as the applier writes it: its lines, each ended CR LF.
std::string as_written(std::string_view list) {
  return crlf_text(text_lines(list));
}

// The first two lines decide: the first has to begin with ";A", the second has to be A, C or D
// followed by one to nine digits. Nine digits pass in C123456789 and ten fail in C1234567890. An
// empty line or a byte 26 where the command should stand makes the text no diff.
TEST(Nodediff, IsToldByItsContent) {
  struct Row {
    std::string head;
    bool is_diff;
  };
  const std::vector<Row> rows = {
      {";A FidoNet Nodelist for Friday -- Day number 003 : 12345\r\nD1\r\n",
       true},
      {";A x\nA12\n", true},
      {";A x\r\nC3", true},  // the head ends inside the command's line
      {";A x\r\nC123456789\r\n", true},
      {";A x\r\nC1234567890\r\n", false},  // too many digits
      {";A x\r\n;A more of the list\r\n", false},
      {";A x\r\n,1,Node,Place,Op,1-2-3,9600\r\n", false},
      {";A x\r\nA\r\n", false},
      {";A x\r\nA1x\r\n", false},
      {";A x\r\na1\r\n", false},
      {";A x\r\n\r\nA1\r\n", false},
      {";A x\r\n\x1a"
       "A1\r\n",
       false},
      // A byte 26 ends the text after the command, as the applier reads it.
      {";A x\r\nD1\x1a", true},
      {";A x", false},
      {";S x\r\nA1\r\n", false},
      {"A1\r\n", false},
      {"", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(is_nodediff(row.head), row.is_diff) << row.head;
  }
}

TEST(Nodediff, CarriesOutItsCommands) {
  const std::string long_line(150000, 'q');
  struct Row {
    const char* name;
    std::string older;
    std::string diff;
    std::string newer;
  };
  // The diff's first line is only compared, so the commands must still account for the older first
  // line. In the row with deletions and additions in any order, C1 copies ";A L", A1 adds n, D2
  // drops a and b, A2 adds o and p, C1 copies c and D1 drops d. Lines after an A command are taken
  // by its count, not by their look, so an added "C5" stays text.
  const std::vector<Row> rows = {
      {"the header replaced, the rest copied", ";A L : 1\r\nx\r\ny\r\n\x1a",
       ";A L : 1\r\nD1\r\nA1\r\n;A M : 2\r\nC2\r\n\x1a",
       ";A M : 2\r\nx\r\ny\r\n"},
      {"the older first line copied after it was compared", ";A L\r\nx\r\n",
       ";A L\r\nC1\r\nD1\r\nA1\r\nz\r\n", ";A L\r\nz\r\n"},
      {"deletions and additions in any order", ";A L\r\na\r\nb\r\nc\r\nd\r\n",
       ";A L\r\nC1\r\nA1\r\nn\r\nD2\r\nA2\r\no\r\np\r\nC1\r\nD1\r\n",
       ";A L\r\nn\r\no\r\np\r\nc\r\n"},
      {"counts of zero and leading zeros", ";A L\r\na\r\n",
       ";A L\r\nA0\r\nD0\r\nC0\r\nC002\r\n", ";A L\r\na\r\n"},
      {"line feeds alone, no byte 26", ";A L\na\nb", ";A L\nD1\nA1\n;A M\nC2\n",
       ";A M\r\na\r\nb\r\n"},
      {"the first lines differ only in their line ends", ";A L\r\r\na\n",
       ";A L\nC2\n", ";A L\r\na\r\n"},
      {"nothing after the diff's byte 26 counts", ";A L\r\na\r\n",
       ";A L\r\nC2\r\n\x1a"
       "D5\r\ngarbage",
       ";A L\r\na\r\n"},
      {"added lines that look like commands", ";A L\r\n",
       ";A L\r\nC1\r\nA2\r\nC5\r\n;A L\r\n", ";A L\r\nC5\r\n;A L\r\n"},
      {"empty lines added and copied", ";A L\r\n\r\n",
       ";A L\r\nC2\r\nA1\r\n\r\n", ";A L\r\n\r\n\r\n"},
      {"lines longer than the buffer", ";A L\r\n" + long_line + "\r\n",
       ";A L\r\nC2\r\nA1\r\n" + long_line + "x\r\n",
       ";A L\r\n" + long_line + "\r\n" + long_line + "x\r\n"},
      {"returns inside lines kept", ";A L\r\na\rb\r\n",
       ";A L\r\nC2\r\nA1\r\nc\rd\r\r\n", ";A L\r\na\rb\r\nc\rd\r\n"},
  };
  for (const Row& row : rows) {
    // Each row runs with whole reads and again a byte at a time, since the result must not depend
    // on where a read ends.
    for (const std::size_t largest_read :
         {MemorySource::kNeverFails, std::size_t{1}}) {
      const Applied got = apply_diff(row.older, row.diff, largest_read);
      EXPECT_EQ(got.result.describe(), "") << row.name;
      EXPECT_EQ(got.newer, row.newer) << row.name;
      // Added and copied lines both count as written; deleted ones do not.
      EXPECT_EQ(got.result.lines_written, text_lines(row.newer).size())
          << row.name;
    }
  }
}

TEST(Nodediff, AWrongDiffIsAFailureWithItsLineAndWhy) {
  const std::string older = ";A L : 1\r\nx\r\ny\r\nz\r\n\x1a";
  // The shared end of the messages for a line that stands where a command is due but cannot be
  // read as one.
  const std::string no_command =
      " is no command: a command is A, C or D and a count";
  struct Row {
    std::string older;
    std::string diff;
    std::string failure;
  };
  // The line number belongs to the diff: the line of the command that cannot be carried out, or
  // the last line read when the diff ends too early. An older list of four lines is used up by C2
  // and then two lines of C5, hence "after 2 of them". Quoted text stops at 80 characters, here 9
  // of ";A L : 1 " and 71 of x, and a tab is shown as a question mark. C0000000004 is refused for
  // its ten digits although its value is small.
  const std::vector<Row> rows = {
      {older, ";A Other : 1\r\nC4\r\n",
       "line 1: the diff is for the list \";A Other : 1\", not for \";A L : "
       "1\""},
      {older, ";A L : 12\r\nC4\r\n",
       "line 1: the diff is for the list \";A L : 12\", not for \";A L : 1\""},
      {older, ";A L\r\nC4\r\n",
       "line 1: the diff is for the list \";A L\", not for \";A L : 1\""},
      {older, ";A L : 1 " + std::string(100, 'x') + "\r\nC4\r\n",
       "line 1: the diff is for the list \";A L : 1 " + std::string(71, 'x') +
           "...\", not for \";A L : 1\""},
      {"", ";A L : 1\r\nC4\r\n",
       "line 1: the diff is for the list \";A L : 1\", but the older list is "
       "empty"},
      {older, "", "line 1: the diff is empty"},
      {older, "\x1a;A L : 1\r\n", "line 1: the diff is empty"},
      {older, ";A L : 1\r\nC2\r\nC5\r\n",
       "line 3: C5 copies 5 lines, but the older list ends after 2 of them"},
      {older, ";A L : 1\r\nD9\r\n",
       "line 2: D9 deletes 9 lines, but the older list ends after 4 of them"},
      {";A L\r\na\r\n", ";A L\r\nC999999999\r\n",
       "line 2: C999999999 copies 999999999 lines, but the older list ends "
       "after 2 of them"},
      {";A L\r\na\r\n", ";A L\r\nD1\r\nC999999999\r\n",
       "line 3: C999999999 copies 999999999 lines, but the older list ends "
       "after 1 of them"},
      {older, ";A L : 1\r\nD4\r\nA3\r\none\r\n",
       "line 3: A3 adds 3 lines, but the diff ends after 1 of them"},
      {older, ";A L : 1\r\nD4\r\nA3\r\none\r\n\x1atwo\r\nthree\r\n",
       "line 3: A3 adds 3 lines, but the diff ends after 1 of them"},
      {older, ";A L : 1\r\nC2\r\n",
       "line 2: the diff ends with 2 lines of the older list unaccounted for "
       "(is it cut short?)"},
      {older, ";A L : 1\r\nD1\r\nA1\r\n;A M\r\n",
       "line 4: the diff ends with 3 lines of the older list unaccounted for "
       "(is it cut short?)"},
      {older, ";A L : 1\r\nC3\r\n",
       "line 2: the diff ends with 1 line of the older list unaccounted for "
       "(is it cut short?)"},
      {older, ";A L : 1\r\nX1\r\n", "line 2: \"X1\"" + no_command},
      {older, ";A L : 1\r\nc4\r\n", "line 2: \"c4\"" + no_command},
      {older, ";A L : 1\r\nC\r\n", "line 2: \"C\"" + no_command},
      {older, ";A L : 1\r\nC4 \r\n", "line 2: \"C4 \"" + no_command},
      {older, ";A L : 1\r\nC+4\r\n", "line 2: \"C+4\"" + no_command},
      {older, ";A L : 1\r\nC2\r\n\r\nC2\r\n", "line 3: \"\"" + no_command},
      {older, ";A L : 1\r\nC0000000004\r\n",
       "line 2: \"C0000000004\"" + no_command},
      {older, ";A L : 1\r\nC1\tx\r\n", "line 2: \"C1?x\"" + no_command},
      {older, ";A L : 1\r\n" + std::string(500, 'C') + "\r\n",
       "line 2: \"" + std::string(80, 'C') + "...\"" + no_command},
  };
  for (const Row& row : rows) {
    // The messages too have to be the same for whole reads and for single bytes, including the
    // line number and the quoted text.
    for (const std::size_t largest_read :
         {MemorySource::kNeverFails, std::size_t{1}}) {
      const Applied got = apply_diff(row.older, row.diff, largest_read);
      EXPECT_FALSE(got.result.ok()) << row.diff;
      EXPECT_EQ(got.result.describe(), row.failure) << row.diff;
    }
  }
}

TEST(Nodediff, EveryReadFailureIsAFailure) {
  const std::string older = ";A L\r\na\r\nb\r\nc\r\n";
  const std::string diff = ";A L\r\nC2\r\nA1\r\nn\r\nD1\r\nC1\r\n";
  // Shows that the pair applies when nothing fails, so that the failures below come from the reads
  // alone.
  ASSERT_TRUE(apply_diff(older, diff).result.ok());
  // The last round fails after the whole text was delivered, in place of its end. Taking that
  // failure for the end would give a list that looks complete.
  for (std::size_t at = 0; at <= older.size(); ++at) {
    MemorySource older_source(older, at, 2);
    MemorySource diff_source(diff);
    std::string newer;
    StringSink sink(newer);
    const ApplyResult result = apply_nodediff(older_source, diff_source, sink);
    EXPECT_NE(result.reason.find("reading the older list failed: read error"),
              std::string::npos)
        << "after " << at << ": " << result.describe();
  }
  // The same for the diff. A failure right after its last command also has to be reported, though
  // by then the older list is accounted for.
  for (std::size_t at = 0; at <= diff.size(); ++at) {
    MemorySource older_source(older);
    MemorySource diff_source(diff, at, 2);
    std::string newer;
    StringSink sink(newer);
    const ApplyResult result = apply_nodediff(older_source, diff_source, sink);
    EXPECT_NE(result.reason.find("reading the diff failed: read error"),
              std::string::npos)
        << "after " << at << ": " << result.describe();
  }
}

// Takes `room` bytes, then fails.
class FullSink final : public LineSink {
 public:
  explicit FullSink(std::size_t room) : room_(room) {}
  bool write(std::string_view bytes) override {
    // A write that does not fit is refused whole, and the room drops to zero so that a shorter
    // write later cannot slip in after the lost one.
    if (bytes.size() > room_) {
      room_ = 0;
      return false;
    }
    room_ -= bytes.size();
    return true;
  }
  std::string failure_reason() const override { return "disk full"; }

 private:
  std::size_t room_;
};

TEST(Nodediff, EveryWriteFailureIsAFailure) {
  const std::string older = ";A L\r\na\r\nb\r\n";
  const std::string diff = ";A L\r\nC2\r\nA1\r\nn\r\nC1\r\n";
  const Applied whole = apply_diff(older, diff);
  ASSERT_TRUE(whole.result.ok());
  // Stops one short of the full size, as a sink with room for all the bytes would not fail. The
  // last round lacks room for a single byte, so a failure in the final write must be reported as
  // well.
  for (std::size_t room = 0; room < whole.newer.size(); ++room) {
    MemorySource older_source(older);
    MemorySource diff_source(diff);
    FullSink sink(room);
    const ApplyResult result = apply_nodediff(older_source, diff_source, sink);
    EXPECT_NE(
        result.reason.find("the rebuilt list could not be written: disk full"),
        std::string::npos)
        << "room " << room << ": " << result.describe();
  }
}

// Four weeks in a row, a diff is made from the last list to the next and applied to the last one.
// The fourth week is read 7 bytes at a time at most, which puts read boundaries inside lines and
// commands.
TEST(Nodediff, MadeDiffsRebuildGeneratedListsByteForByte) {
  testing::WeeklyLists weeks(3000, 7);
  std::string older = weeks.list();
  for (int week = 1; week <= 4; ++week) {
    weeks.next_week();
    const std::string newer = weeks.list();
    const std::string diff = make_nodediff(older, newer);
    // Also checks that a made diff is recognised as one by its content.
    ASSERT_TRUE(is_nodediff(diff)) << "week " << week;
    const Applied got =
        apply_diff(older, diff, week == 4 ? 7 : MemorySource::kNeverFails);
    ASSERT_EQ(got.result.describe(), "") << "week " << week;
    // The list as distributed, but for its closing byte 26.
    EXPECT_EQ(got.newer + "\x1a", newer) << "week " << week;
    // A week's changes make a diff of a few dozen commands, not one that
    // deletes and adds everything.
    std::size_t commands = 0;
    // Goes by the first letter, so an added line that begins with C or D counts as well; A
    // commands are left out.
    for (const std::string_view line : text_lines(diff)) {
      commands += line.size() > 1 && (line[0] == 'C' || line[0] == 'D');
    }
    EXPECT_GT(commands, 10U) << "week " << week;
    // A diff that deleted and added everything would carry the whole newer list and be longer than
    // it.
    EXPECT_LT(diff.size(), newer.size() / 10) << "week " << week;
    // The next diff is made against the list just rebuilt, as a reader following the weeks would
    // apply it.
    older = newer;
  }
}

TEST(Nodediff, ADiffCutShortAtAnyLineFails) {
  testing::WeeklyLists weeks(300, 3);
  const std::string older = weeks.list();
  weeks.next_week();
  // Made without the closing byte 26. With it, the cut after the last line feed would leave a
  // whole diff, which rightly applies.
  const std::string diff = make_nodediff(older, weeks.list(), false);
  // Cuts after each line feed but the last, where the diff would be whole. A cut shows either as
  // older lines left over or as an A command with too few lines behind it.
  for (std::size_t end = diff.find('\n'); end + 1 < diff.size();
       end = diff.find('\n', end + 1)) {
    const Applied got = apply_diff(older, diff.substr(0, end + 1));
    EXPECT_FALSE(got.result.ok()) << "cut after byte " << end;
  }
}

// Binary mode keeps carriage returns and a byte 26 as they are in the file. A file that cannot be
// opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Nodediff, MadeDiffsRebuildRealListsFromEachOther) {
  const std::filesystem::path folder = VORK_REAL_NODELISTS;
  const std::vector<std::string> names = {"nodelist.txt", "NODELIST.122",
                                          "nodelist.216", "nodelist.003",
                                          "tqwnet.233"};
  std::vector<std::string> lists;
  for (const std::string& name : names) {
    // One missing file skips the whole test, before any pair is tried.
    if (!std::filesystem::is_regular_file(folder / name)) {
      GTEST_SKIP() << "no real nodelists at " << folder << " (" << name
                   << " is missing)";
    }
    lists.push_back(read_file(folder / name));
  }
  // All 25 ordered pairs, each list with itself included. Lists with little in common make diffs
  // that are mostly deletions and additions.
  for (std::size_t from = 0; from < lists.size(); ++from) {
    for (std::size_t to = 0; to < lists.size(); ++to) {
      const std::string diff = make_nodediff(lists[from], lists[to]);
      const Applied got = apply_diff(lists[from], diff);
      EXPECT_EQ(got.result.describe(), "")
          << names[from] << " to " << names[to];
      // Compared inside EXPECT_TRUE so that a mismatch prints the two names and not two whole
      // lists.
      EXPECT_TRUE(got.newer == as_written(lists[to]))
          << names[from] << " to " << names[to];
    }
  }
  // The same list with other line ends is one command: copy everything.
  EXPECT_EQ(make_nodediff(lists[0], lists[1]),
            std::string(text_lines(lists[0])[0]) + "\r\nC3587\r\n\x1a");
}

// An older list that is one line without a line feed, `size` bytes of 'x'
// made as they are read, counting what was read of it.
class EndlessLine final : public ByteSource {
 public:
  explicit EndlessLine(std::size_t size) : left_(size) {}
  long read(char* buffer, std::size_t capacity) override {
    // Once the bytes are used up the count is 0, which is how a source tells the end of the text.
    const std::size_t count = std::min(capacity, left_);
    std::memset(buffer, 'x', count);
    left_ -= count;
    given_ += count;
    return static_cast<long>(count);
  }
  std::string failure_reason() const override { return {}; }
  std::size_t given() const { return given_; }

 private:
  std::size_t left_;
  std::size_t given_ = 0;
};

TEST(Nodediff, AnOlderFirstLineWithoutEndIsNotHeldWhole) {
  // 64 MiB, far more than the buffers, so a reader that gathered the line would show in given().
  constexpr std::size_t kLineBytes = std::size_t{64} << 20;
  const struct {
    const char* what;
    std::string diff;
    std::string failure;
  } rows[] = {
      {"the diff is for that line", std::string(10000, 'x') + "\r\nC1\r\n",
       "line 1: the older list's first line is longer than 4096 bytes, more "
       "than a diff is made for"},
      {"the diff is for another line", ";A L\r\nC1\r\n",
       "line 1: the diff is for the list \";A L\", not for \"" +
           std::string(80, 'x') + "...\""},
  };
  for (const auto& row : rows) {
    EndlessLine older(kLineBytes);
    MemorySource diff(row.diff);
    std::string newer;
    StringSink sink(newer);
    const ApplyResult result = apply_nodediff(older, diff, sink);
    EXPECT_EQ(result.describe(), row.failure) << row.what;
    // At most two buffers' worth may be read before the failure is settled.
    EXPECT_LE(older.given(), 2 * LineStream::kBufferSize) << row.what;
    // The first lines are compared before anything is written, so a refused diff leaves the sink
    // empty.
    EXPECT_EQ(newer, "") << row.what;
  }
  // A first line of 4096 bytes is still held whole, and copied.
  const std::string line(4096, 'x');
  // The limit counts the line without its end: 4096 bytes and a CR LF behind them still pass.
  const Applied applied = apply_diff(line + "\r\n", line + "\r\nC1\r\n");
  EXPECT_TRUE(applied.result.ok()) << applied.result.describe();
  EXPECT_EQ(applied.newer, line + "\r\n");
}

}  // namespace
}  // namespace vork::lists
