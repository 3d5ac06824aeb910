// vork --make-diff: every diff it makes is held to the standard's own form
// and applied twice, by an applier written here from the standard and by
// vork --rebuild, on the real lists (every ordered pair), on generated
// weekly series and on the inputs a user meets (archives, standard input,
// line feeds alone); its edit scripts are held to the shortest there are;
// and each way of going wrong has its status and message.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "diffs/diff_maker.h"
#include "keeper/standard_applier.h"
#include "nodediff_maker.h"
#include "scratch_run.h"
#include "text/byte_source.h"
#include "weekly_lists.h"

namespace {

namespace fs = std::filesystem;
using vork::lists::testing::apply_as_the_standard_says;
using vork::lists::testing::ProcessRun;
using vork::lists::testing::read_file;
using vork::lists::testing::run_program;
using vork::lists::testing::ScratchFolder;
using vork::lists::testing::standard_lines;

// Made on the first call and shared by the tests of this program until it ends. Fixed names such
// as made.dif are written over by each use, so a file has to be used before the next one of its
// name is put.
const fs::path& scratch() {
  static const ScratchFolder folder("vork-make-diff");
  return folder.path();
}

// Gives back the path, so that a caller can name the file to the program straight away.
fs::path put(const std::string& name, const std::string& bytes) {
  vork::lists::testing::write_file(scratch() / name, bytes);
  return scratch() / name;
}

ProcessRun run_vork(const std::vector<std::string>& arguments,
                    const vork::lists::testing::Input& input = {}) {
  return run_program(VORK_BINARY, arguments, scratch(), input);
}

// No byte 26 is added; a caller that compares with a whole list adds it.
std::string crlf_list(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// The form the standard gives a diff: the older list's first line, then
// commands of 1 to 32767 with the lines they add, every line ended CR LF
// and no byte 26. Empty when the diff has that form, else what breaks it.
std::string form_fault(const std::string& diff, const std::string& older) {
  // Looked for first, because a diff that ends in a byte 26 would otherwise be reported by the
  // next test as lacking its last CR LF.
  if (diff.find('\x1a') != std::string::npos) {
    return "a byte 26";
  }
  // Past this point the diff has at least one line, which the look at its first line below relies
  // on.
  if (diff.empty() || !diff.ends_with("\r\n")) {
    return "no CR LF at the end";
  }
  for (std::size_t at = diff.find('\n'); at != std::string::npos;
       at = diff.find('\n', at + 1)) {
    // A line feed at 0 has no byte before it, so that case is settled before diff[at - 1] is read.
    if (at == 0 || diff[at - 1] != '\r') {
      return "a line feed without a carriage return";
    }
  }
  // Compared as lines without their ends, so an older list with line feeds alone can still match a
  // diff written with CR LF.
  if (standard_lines(diff)[0] != standard_lines(older)[0]) {
    return "another first line";
  }
  return "";
}

// The lines a diff deletes and adds.
std::size_t edit_size(const std::string& diff) {
  const std::vector<std::string> lines = standard_lines(diff);
  std::size_t edits = 0;
  for (std::size_t at = 1; at < lines.size(); ++at) {
    const std::size_t count = std::stoul(lines[at].substr(1));
    if (lines[at][0] != 'C') {
      edits += count;
    }
    if (lines[at][0] == 'A') {
      at += count;
    }
  }
  return edits;
}

// Makes the diff from `older` to `newer` (files written under the names
// given), and holds it to the form and to both appliers. The diff's text.
std::string make_and_check(const std::string& older_name,
                           const std::string& older,
                           const std::string& newer_name,
                           const std::string& newer) {
  const fs::path older_path = put(older_name, older);
  const fs::path newer_path = put(newer_name, newer);
  const std::string trace = older_name + " -> " + newer_name;
  const ProcessRun made =
      run_vork({"--make-diff", older_path.string(), newer_path.string()});
  EXPECT_EQ(made.status, 0) << trace << ": " << made.err;
  const std::vector<std::string> expected = standard_lines(newer);
  // The program speaks up when both lists start with the same line. That is the one message
  // expected from a good run, so it has to be there in that case and absent in all others. A list
  // compared with itself is such a case.
  const bool same_first_line =
      !expected.empty() && expected[0] == standard_lines(older)[0];
  EXPECT_EQ(made.err.empty(), !same_first_line) << trace << ": " << made.err;
  EXPECT_EQ(form_fault(made.out, older), "") << trace;

  std::string why;
  const auto applied = apply_as_the_standard_says(older, made.out, why);
  EXPECT_TRUE(applied.has_value()) << trace << ": " << why;
  // The checks above do not stop the test, so `applied` may still be empty here and is asked
  // before it is read. As a plain truth test it also keeps a failure from printing two whole
  // lists.
  EXPECT_TRUE(applied && *applied == expected) << trace;

  const fs::path diff_path = put("made.dif", made.out);
  const ProcessRun rebuilt =
      run_vork({"--rebuild", older_path.string(), diff_path.string()});
  EXPECT_EQ(rebuilt.status, 0) << trace << ": " << rebuilt.err;
  // The rebuilt list has CR LF after each line and one byte 26, whatever ends the newer list had,
  // so it is compared with the lines written out again and not with the newer file's own bytes.
  EXPECT_TRUE(rebuilt.out == crlf_list(expected) + "\x1a") << trace;
  return made.out;
}

const char* const kRealLists[] = {"NODELIST.122", "nodelist.003",
                                  "nodelist.216", "nodelist.txt", "tqwnet.233"};

TEST(MakeDiff, EveryOrderedPairOfTheRealListsRoundTrips) {
  const fs::path folder = VORK_REAL_NODELISTS;
  for (const char* name : kRealLists) {
    // One list missing skips the whole test before any pair is run.
    if (!fs::is_regular_file(folder / name)) {
      GTEST_SKIP() << "no real nodelists at " << folder << " (" << name
                   << " is missing)";
    }
  }
  // Five lists by five, so each is also compared with itself, and each two are taken in both
  // directions.
  for (const char* from : kRealLists) {
    for (const char* to : kRealLists) {
      const std::string older = read_file(folder / from);
      const std::string newer = read_file(folder / to);
      // The prefixes keep the two files apart when both are the same list.
      const std::string diff = make_and_check(std::string("old-") + from, older,
                                              std::string("new-") + to, newer);
      // The patience diff of the tests' maker is a correct diff, so no
      // shortest one deletes and adds more lines than it.
      EXPECT_LE(edit_size(diff),
                edit_size(vork::lists::testing::make_nodediff(older, newer)))
          << from << " -> " << to;
    }
  }
}

TEST(MakeDiff, GeneratedWeeksRoundTripForwardBackAndAcrossWeeks) {
  struct Series {
    int entries;
    std::uint64_t seed;
  };
  // The last series has more entries than the 32767 that one command can count.
  for (const Series series :
       {Series{300, 1}, Series{3000, 7}, Series{33600, 1997}}) {
    vork::lists::testing::WeeklyLists weeks(series.entries, series.seed);
    // Five lists in all: the first as generated, then one for each of the four weeks after it.
    std::vector<std::string> lists = {weeks.list()};
    for (int week = 1; week <= 4; ++week) {
      weeks.next_week();
      lists.push_back(weeks.list());
    }
    const auto check = [&](std::size_t from, std::size_t to) {
      const std::string diff =
          make_and_check("week" + std::to_string(from), lists[from],
                         "week" + std::to_string(to), lists[to]);
      EXPECT_LE(edit_size(diff), edit_size(vork::lists::testing::make_nodediff(
                                     lists[from], lists[to])))
          << series.entries << " entries, week " << from << " -> " << to;
    };
    // Four weeks forward and four back, then one step across all of them, makes nine diffs for
    // each series.
    for (std::size_t week = 1; week < lists.size(); ++week) {
      check(week - 1, week);
      check(week, week - 1);
    }
    check(0, lists.size() - 1);
  }
}

TEST(MakeDiff, LinesAreComparedWithoutTheirLineEnds) {
  const std::string crlf = ";A Week 1\r\n,1,A,B,C,1-2,300\r\n\x1a";
  const std::string lf = ";A Week 1\n,1,A,B,C,1-2,300\n";
  const std::string diff = make_and_check("crlf", crlf, "lf", lf);
  // No line is deleted or added although each line differs in its bytes. The C2 counts the first
  // line among the two copied.
  EXPECT_EQ(diff, ";A Week 1\r\nC2\r\n");
}

// The lines of `count` lines numbered from `first`, after a first line.
std::string numbered_list(const std::string& first_line, int first, int count) {
  std::string text = first_line + "\r\n";
  for (int i = 0; i < count; ++i) {
    text += "," + std::to_string(first + i) + ",N,P,S,1-2-3,300\r\n";
  }
  return text + "\x1a";
}

TEST(MakeDiff, RunsLongerThanACommandCountsAreSeveralCommands) {
  struct Row {
    int old_first, old_count, new_first, new_count;
    std::vector<std::string> commands;
  };
  // The counts follow from the lines. In the first row 70001 lines are copied: 32767 twice is
  // 65534, and 4467 are left. In the second, 40000 is 32767 and 7233, with the deletions ahead of
  // the additions. In the third, 32768 lines are new, one more than a single command holds.
  const std::vector<Row> rows = {
      // The same lines: copies only, the first line among them.
      {1, 70000, 1, 70000, {"C32767", "C32767", "C4467"}},
      // Nothing in common but the first line.
      {1, 40000, 50001, 40000, {"C1", "D32767", "D7233", "A32767", "A7233"}},
      // A long run added at the end.
      {1, 10, 1, 32778, {"C11", "A32767", "A1"}},
  };
  for (const Row& row : rows) {
    const std::string diff = make_and_check(
        "long-old", numbered_list(";A L", row.old_first, row.old_count),
        "long-new", numbered_list(";A L", row.new_first, row.new_count));
    std::vector<std::string> commands;
    const std::vector<std::string> lines = standard_lines(diff);
    for (std::size_t at = 1; at < lines.size(); ++at) {
      commands.push_back(lines[at]);
      // The added lines are passed over, so that `commands` holds the commands alone.
      if (lines[at][0] == 'A') {
        at += std::stoul(lines[at].substr(1));
      }
    }
    EXPECT_EQ(commands, row.commands);
  }
}

TEST(MakeDiff, ArchivesCompressedListsAndStandardInputAreRead) {
  if (std::system("command -v gzip >/dev/null && command -v zip >/dev/null") !=
      0) {
    GTEST_SKIP() << "no gzip or zip (Debian: gzip, zip)";
  }
  // The older list has the numbers 1 to 300 and the newer 5 to 304, so the diff has to copy,
  // delete and add.
  const std::string older = numbered_list(";A Old : 00000", 1, 300);
  const std::string newer = numbered_list(";A New : 00000", 5, 300);
  put("NODELIST.001", older);
  put("NODELIST.008", newer);
  const std::string at = "cd '" + scratch().string() + "' && ";
  // gzip is told to keep the plain file, which the second run reads, and to write over an earlier
  // result.
  ASSERT_EQ(std::system((at + "gzip -kf NODELIST.001 && zip -q NODELIST.Z08 "
                              "NODELIST.008")
                            .c_str()),
            0);
  // Compressed older list and newer list from a pipe; the run after it takes a plain older list
  // and a zipped newer one. The same two lists must give the same diff by either way.
  const ProcessRun made = run_vork({"--make-diff", "NODELIST.001.gz", "-"},
                                   vork::lists::testing::from_pipe(newer));
  EXPECT_EQ(made.status, 0) << made.err;
  const ProcessRun from_zip =
      run_vork({"--make-diff", "NODELIST.001", "NODELIST.Z08"});
  EXPECT_EQ(from_zip.status, 0) << from_zip.err;
  EXPECT_EQ(made.out, from_zip.out);
  // Two equal diffs could still both be wrong, so one of them is also applied.
  std::string why;
  const auto applied = apply_as_the_standard_says(older, made.out, why);
  EXPECT_TRUE(applied && *applied == standard_lines(newer)) << why;
}

TEST(MakeDiff, AListThatCannotBeReadIsItsMessageAndNothingWritten) {
  put("good", numbered_list(";A Good : 00000", 1, 3));
  fs::create_directories(scratch() / "folder");
  struct Row {
    std::vector<std::string> arguments;
    int status;
    // Only the start is fixed. Where it ends in a colon and a blank, the reason that follows is
    // left open.
    std::string message_start;
  };
  // A wrong command line, with too few or too many names or standard input named twice, has status
  // 2; a list that cannot be read has status 1. The files named here are made further down, before
  // the first run.
  const std::vector<Row> rows = {
      {{"missing", "good"}, 1, "vork:  missing: cannot be opened: "},
      {{"good", "missing"}, 1, "vork:  missing: cannot be opened: "},
      {{"folder", "good"}, 1, "vork:  folder: "},
      {{"good"}, 2, "usage: vork --make-diff OLD NEW"},
      {{"good", "good", "good"}, 2, "usage: vork --make-diff OLD NEW"},
      {{"-", "-"}, 2, "vork:  OLD and NEW cannot both be standard input"},
      {{"empty", "good"}, 1, "vork:  empty: is empty"},
      {{"good", "damaged.gz"}, 1, "vork:  damaged.gz: cannot be read: "},
  };
  put("empty", "");
  // A gzip stream cut short opens, and fails as it is read.
  put("whole", numbered_list(";A Whole : 00000", 1, 2000));
  // This needs the compressed list to be longer than 3000 bytes, or nothing would be cut off. The
  // shell returns the status of head, the last command of the pipe, so a failure of gzip itself
  // would not be seen here.
  ASSERT_EQ(std::system(("cd '" + scratch().string() +
                         "' && gzip -c whole | head -c 3000 > damaged.gz")
                            .c_str()),
            0);
  for (const Row& row : rows) {
    std::vector<std::string> arguments = {"--make-diff"};
    arguments.insert(arguments.end(), row.arguments.begin(),
                     row.arguments.end());
    const ProcessRun run = run_vork(arguments);
    const std::string trace = ::testing::PrintToString(row.arguments);
    EXPECT_EQ(run.status, row.status) << trace;
    // Holds for the damaged list too, which fails only after part of it has been read: no
    // beginning of a diff may have been written by then.
    EXPECT_EQ(run.out, "") << trace;
    EXPECT_EQ(run.err.rfind(row.message_start, 0), 0U) << trace << run.err;
  }
}

TEST(MakeDiff, ASameFirstLineIsSaidAndTheDiffStillValid) {
  const std::string older = numbered_list(";A Same : 00000", 1, 5);
  const std::string newer = numbered_list(";A Same : 00000", 2, 5);
  put("same-old", older);
  put("same-new", newer);
  const ProcessRun run = run_vork({"--make-diff", "same-old", "same-new"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "vork:  same-new: its first line is the same as same-old's (the "
            "diff is valid all the same)\n");
  // The older list has the numbers 1 to 5, the newer 2 to 6. C1 copies the first line, D1 drops
  // number 1, C4 keeps 2 to 5 and A1 adds 6.
  EXPECT_EQ(
      run.out,
      ";A Same : 00000\r\nC1\r\nD1\r\nC4\r\nA1\r\n,6,N,P,S,1-2-3,300\r\n");
}

// The length of the longest common subsequence, the slow sure way.
std::size_t common_length(const std::vector<std::string>& a,
                          const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> table(
      a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Equal last lines lengthen the best answer without them by one; otherwise one of the two
      // lines is given up, whichever costs less.
      table[i][j] = a[i - 1] == b[j - 1]
                        ? table[i - 1][j - 1] + 1
                        : std::max(table[i - 1][j], table[i][j - 1]);
    }
  }
  return table[a.size()][b.size()];
}

TEST(LineDiff, TheScriptIsAsShortAsAnyOnRandomLists) {
  // Few distinct lines, so that lines repeat and many scripts compete.
  std::mt19937 random(20);
  for (int round = 0; round < 400; ++round) {
    // The generator is captured by reference so that its state moves on; with a copy of it, both
    // lists of a round would start from the same numbers.
    const auto random_lines = [&random](std::size_t most) {
      std::vector<std::string> lines = {";A header"};
      // From 0 to most - 1 lines after the header, so a list of the header alone comes up too, and
      // none is longer than `most` lines.
      const std::size_t count = random() % most;
      for (std::size_t i = 0; i < count; ++i) {
        lines.push_back(std::string(1, static_cast<char>('a' + random() % 4)));
      }
      return lines;
    };
    const std::vector<std::string> a = random_lines(round < 200 ? 12 : 60);
    const std::vector<std::string> b = random_lines(round < 200 ? 12 : 60);
    const std::string a_text = crlf_list(a);
    const std::string b_text = crlf_list(b);
    vork::MemorySource a_source(a_text);
    vork::MemorySource b_source(b_text);
    vork::lists::HeldLines older;
    vork::lists::HeldLines newer;
    std::string reason;
    ASSERT_TRUE(older.read(a_source, reason) && newer.read(b_source, reason));
    std::size_t edits = 0;
    std::size_t copies = 0;
    for (const vork::lists::DiffCommand& command :
         vork::lists::line_diff_commands(older, newer)) {
      (command.letter == 'C' ? copies : edits) += command.count;
    }
    const std::size_t common = common_length(a, b);
    // The copied lines are a common subsequence of both lists, so a shortest script copies as many
    // as the longest one has.
    EXPECT_EQ(copies, common) << "round " << round;
    // Lines of `a` outside the common ones are deleted and those of `b` added. With 5 and 4 lines
    // and 3 in common that is 2 + 1 = 3 edits. The header is in both lists, so `common` is at
    // least 1.
    EXPECT_EQ(edits, a.size() + b.size() - 2 * common) << "round " << round;
  }
}

}  // namespace
