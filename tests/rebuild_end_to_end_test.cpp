// The built program's --rebuild on real files: chains of diffs between the
// real lists, made by the test's diff maker, must give the newest list byte
// for byte as distributed, and each way of going wrong its status and
// message on standard error.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nodediff_maker.h"
#include "packing.h"
#include "scratch_run.h"
#include "weekly_lists.h"

namespace {

namespace fs = std::filesystem;
using vork::lists::testing::from_pipe;
using vork::lists::testing::make_nodediff;
using vork::lists::testing::Packing;
using vork::lists::testing::ProcessRun;
using vork::lists::testing::read_file;
using vork::lists::testing::run_program;
using vork::lists::testing::ScratchFolder;

// Made on the first call and shared by all tests of the process, so a file written by one test
// stays until another write of the same name replaces it.
const fs::path& scratch() {
  static const ScratchFolder folder("vork-rebuild");
  return folder.path();
}

void write_file(const std::string& name, const std::string& bytes) {
  vork::lists::testing::write_file(scratch() / name, bytes);
}

// Runs vork with the arguments in the scratch folder, standard output to
// `out` (a file of the scratch folder unless named).
ProcessRun run_vork(const std::vector<std::string>& arguments,
                    fs::path out = {}) {
  // The program runs inside the scratch folder, so tests can name files there without a path and
  // the messages they expect show the bare names. The empty fourth argument leaves standard input
  // unused; the piped case below calls run_program itself.
  return run_program(VORK_BINARY, arguments, scratch(), {}, std::move(out));
}

// The real lists, read once; empty when they are not there.
class RealLists : public ::testing::Test {
 protected:
  // One missing file skips the test: GTEST_SKIP returns from SetUp, and gtest then does not run
  // the test's body.
  void SetUp() override {
    const fs::path folder = VORK_REAL_NODELISTS;
    for (const char* name : {"nodelist.txt", "NODELIST.122", "nodelist.216",
                             "nodelist.003", "tqwnet.233"}) {
      if (!fs::is_regular_file(folder / name)) {
        GTEST_SKIP() << "no real nodelists at " << folder << " (" << name
                     << " is missing)";
      }
      // The real lists are not copied into the scratch folder, so vork is given their path in the
      // folder they come from.
      paths[name] = (folder / name).string();
      lists[name] = read_file(folder / name);
    }
  }

  // Writes the diff from one real list to another into the scratch folder.
  std::string diff(const std::string& from, const std::string& to) {
    // The name returned is relative to the scratch folder and can go straight into run_vork's
    // arguments. Both names must be among those SetUp reads: operator[] would quietly make an
    // empty list for any other.
    std::string name = from + "-to-" + to + ".dif";
    write_file(name, make_nodediff(lists[from], lists[to]));
    return name;
  }

  std::map<std::string, std::string> paths;
  std::map<std::string, std::string> lists;
};

TEST_F(RealLists, AChainGivesTheNewestListByteForByte) {
  struct Row {
    std::vector<std::string> chain;  // the starting list, then the targets
  };
  const std::vector<Row> rows = {
      {{"nodelist.txt", "NODELIST.122"}},
      {{"nodelist.216", "nodelist.003", "nodelist.txt", "tqwnet.233"}},
      {{"tqwnet.233", "nodelist.216", "NODELIST.122"}},
  };
  for (const Row& row : rows) {
    // A chain of n lists becomes the first list's path and n - 1 diffs between neighbours. The
    // second row, for example, gives nodelist.216 and three diffs, the last one leading to
    // tqwnet.233.
    std::vector<std::string> arguments = {"--rebuild", paths[row.chain[0]]};
    for (std::size_t i = 1; i < row.chain.size(); ++i) {
      arguments.push_back(diff(row.chain[i - 1], row.chain[i]));
    }
    const ProcessRun run = run_vork(arguments);
    const std::string trace = ::testing::PrintToString(row.chain);
    EXPECT_EQ(run.err, "") << trace;
    EXPECT_EQ(run.status, 0) << trace;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole lists; the trace
    // names the chain instead.
    EXPECT_TRUE(run.out == lists[row.chain.back()]) << trace;
  }
}

TEST_F(RealLists, ALineFeedListIsWrittenWithCrLfAndItsCrcHolds) {
  // nodelist.003 is published with bare line feeds; rebuilt, it is the list
  // as the network wrote it, and its stated CRC holds for that text.
  const ProcessRun run = run_vork({"--rebuild", paths["nodelist.216"],
                                   diff("nodelist.216", "nodelist.003")});
  // An empty error output is what shows that the CRC holds, as a mismatch would give a message and
  // status 1.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::string expected;
  // Puts a carriage return before each line feed, so "a\n" becomes "a\r\n"; the other bytes stay
  // as they are.
  for (const char c : lists["nodelist.003"]) {
    if (c == '\n') {
      expected += '\r';
    }
    expected += c;
  }
  EXPECT_TRUE(run.out == expected);
}

TEST_F(RealLists, AnEditedEntryIsACrcMismatchAndTheListIsWrittenAllTheSame) {
  std::string edited =
      make_nodediff(lists["nodelist.216"], lists["NODELIST.122"]);
  // The inner search finds the first add command, a line starting with A, and the outer one the
  // first line after it that starts with a comma. If there is no such command, the outer search
  // starts at npos and gives npos too, which the assertion catches.
  const std::size_t entry = edited.find("\r\n,", edited.find("\r\nA"));
  ASSERT_NE(entry, std::string::npos);
  // entry + 3 steps over the carriage return, line feed and comma to the first character of the
  // next field. It becomes 7, or 8 if it was 7 already, so the text always changes but its length
  // does not.
  edited[entry + 3] = edited[entry + 3] == '7' ? '8' : '7';
  write_file("edited.dif", edited);
  const ProcessRun run =
      run_vork({"--rebuild", paths["nodelist.216"], "edited.dif"});
  EXPECT_EQ(run.status, 1);
  // rfind from position 0 can match only at the start, so this tests the message's beginning. The
  // CRC of the edited text is left open; the stated one is fixed, as the edit does not touch the
  // header.
  EXPECT_EQ(run.err.rfind("vork:  edited.dif: the rebuilt list's CRC is ", 0),
            0U)
      << run.err;
  EXPECT_NE(run.err.find(", but its first line states 22374\n"),
            std::string::npos)
      << run.err;
  // One byte was exchanged for another, so the list that is written differs but has the full
  // length.
  EXPECT_EQ(run.out.size(), lists["NODELIST.122"].size());
  EXPECT_NE(run.out, lists["NODELIST.122"]);
}

TEST_F(RealLists, ADiffThatCannotBeAppliedWritesNothing) {
  const std::string first = diff("nodelist.216", "nodelist.003");
  const std::string second = diff("nodelist.003", "tqwnet.233");
  // The diffs are given in the wrong order: the one made for nodelist.003 meets nodelist.216 and
  // is refused at its first line. Unlike a CRC mismatch, this must leave standard output empty.
  const ProcessRun run =
      run_vork({"--rebuild", paths["nodelist.216"], second, first});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vork:  " + second +
                ": line 1: the diff is for the list \";A FidoNet Nodelist for "
                "Friday, January 3, 1997 -- Day number 003 : 02616\", not for "
                "\";A FidoNet Nodelist for Friday, August 4, 1989 -- Day "
                "number 216 : 16784\"\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(RealLists, OutputThatCannotBeWrittenIsAFailure) {
  if (!fs::exists("/dev/full")) {
    GTEST_SKIP() << "no /dev/full here";
  }
  // Opening /dev/full works but writing to it fails for lack of space. The rebuild itself is sound
  // here, so only the write can cause the failing status.
  const ProcessRun run = run_vork(
      {"--rebuild", paths["nodelist.txt"], diff("nodelist.txt", "tqwnet.233")},
      "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "vork:  the rebuilt list could not be written: No space left on "
            "device\n");
}

TEST(Rebuild, UsageAndFilesThatCannotBeOpened) {
  // The smallest pair that works. The diff's first line repeats the list's first line, C2 copies
  // both lines, and the output is the same text with the byte 0x1a added. The header states no
  // CRC, and none is complained of.
  write_file("tiny.nl", ";A L\r\na\r\n");
  write_file("tiny.dif", ";A L\r\nC2\r\n");
  fs::create_directory(scratch() / "a folder");
  const std::string usage = "usage: vork --rebuild LIST DIFF... > OUT\n";
  struct Row {
    std::vector<std::string> arguments;
    int status;
    std::string err;
    std::string out;
  };
  // Status 2 means wrong usage, here fewer than one list and one diff; status 1 means that the
  // arguments were understood but a file could not be opened.
  const std::vector<Row> rows = {
      {{"--rebuild"}, 2, usage, ""},
      {{"--rebuild", "tiny.nl"}, 2, usage, ""},
      {{"--rebuild", "tiny.nl", "tiny.dif"}, 0, "", ";A L\r\na\r\n\x1a"},
      {{"--rebuild", "missing.nl", "tiny.dif"},
       1,
       "vork:  missing.nl: cannot be opened: No such file or directory\n",
       ""},
      {{"--rebuild", "tiny.nl", "a folder"},
       1,
       "vork:  a folder: cannot be opened: Is a directory\n",
       ""},
  };
  for (const Row& row : rows) {
    const ProcessRun run = run_vork(row.arguments);
    const std::string trace = ::testing::PrintToString(row.arguments);
    EXPECT_EQ(run.status, row.status) << trace;
    EXPECT_EQ(run.err, row.err) << trace;
    EXPECT_EQ(run.out, row.out) << trace;
  }
}

void write_scratch(const std::string& name, const std::string& member,
                   const std::string& text, Packing packing) {
  vork::lists::testing::write_packed(scratch() / name, member, text, packing);
}

TEST(Rebuild, ListsAndDiffsMayBeArchivesOrCompressed) {
  // Each diff joins two neighbouring weeks, so diff1 and diff2 applied in turn must lead from
  // lists[0] to lists[2].
  vork::lists::testing::WeeklyLists weeks(2000, 11);
  std::vector<std::string> lists = {weeks.list()};
  for (int week = 1; week <= 2; ++week) {
    weeks.next_week();
    lists.push_back(weeks.list());
  }
  const std::string diff1 = make_nodediff(lists[0], lists[1]);
  const std::string diff2 = make_nodediff(lists[1], lists[2]);
  // A weekly list ends in its byte 26, as the rebuilt list does.
  const std::string& expected = lists[2];
  const struct {
    const char* what;
    Packing list;
    Packing first_diff;
    Packing second_diff;
  } rows[] = {
      {"all plain", Packing::plain, Packing::plain, Packing::plain},
      {"all zipped", Packing::zip, Packing::zip, Packing::zip},
      {"all gzipped", Packing::gzip, Packing::gzip, Packing::gzip},
      {"a zipped list, plain diffs", Packing::zip, Packing::plain,
       Packing::plain},
      {"a plain list, a zipped and a gzipped diff", Packing::plain,
       Packing::zip, Packing::gzip},
  };
  for (const auto& row : rows) {
    // The file names and arguments are the same in every row, even where NODELIST.Z01 holds plain
    // text, so vork has to tell the packing from the contents and not from the name.
    write_scratch("NODELIST.Z01", "NODELIST.001", lists[0], row.list);
    write_scratch("NODEDIFF.Z08", "NODEDIFF.008", diff1, row.first_diff);
    write_scratch("NODEDIFF.Z15", "NODEDIFF.015", diff2, row.second_diff);
    const ProcessRun run =
        run_vork({"--rebuild", "NODELIST.Z01", "NODEDIFF.Z08", "NODEDIFF.Z15"});
    EXPECT_EQ(run.err, "") << row.what;
    EXPECT_EQ(run.status, 0) << row.what;
    EXPECT_TRUE(run.out == expected) << row.what;
  }
  // Standard input, zipped, as for the other faces.
  write_scratch("NODELIST.Z01", "NODELIST.001", lists[0], Packing::zip);
  // Read back as raw bytes, so the pipe carries the archive itself and not the list inside it.
  const std::string zipped = read_file(scratch() / "NODELIST.Z01");
  // The last row left the second diff gzipped, so the files are written again to have everything
  // zipped here.
  write_scratch("NODEDIFF.Z08", "NODEDIFF.008", diff1, Packing::zip);
  write_scratch("NODEDIFF.Z15", "NODEDIFF.015", diff2, Packing::zip);
  // The name - stands for standard input in the list's place.
  const ProcessRun piped = run_program(
      VORK_BINARY, {"--rebuild", "-", "NODEDIFF.Z08", "NODEDIFF.Z15"},
      scratch(), from_pipe(zipped));
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(piped.out == expected);
}

}  // namespace
