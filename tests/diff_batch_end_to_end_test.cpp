// The built program's --json, --csv and --chart with weekly diffs among the
// lists, on files of a scratch folder: a chain gives what its full lists
// give, failures have their messages and exit status, and diffs and lists
// may come through standard input or a pipe.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "diffs/line_sink.h"
#include "diffs/nodediff.h"
#include "nodediff_maker.h"
#include "packing.h"
#include "scratch_run.h"
#include "weekly_lists.h"

namespace vork::lists {
namespace {

namespace fs = std::filesystem;
using testing::from_file;
using testing::from_pipe;
using testing::make_nodediff;
using testing::Packing;
using testing::ProcessRun;

// The chart test spells out the name of the last week, nodediff.010, so it has to change along
// with this number.
constexpr int kWeeks = 10;

// Pads the week to three digits: week 7 of "nodediff" becomes "nodediff.007".
std::string week_name(const char* stem, int week) {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, ".%03d", week);
  return stem + std::string(suffix);
}

// The records with every "rebuilt_from" made null, in JSON lines or CSV.
std::string without_rebuilt_from(std::string records) {
  // The key takes in the value's opening quote, so a record that already has null does not match
  // and is left as it is.
  const std::string key = "\"rebuilt_from\":\"";
  for (std::size_t at = records.find(key); at != std::string::npos;
       at = records.find(key, at)) {
    const std::size_t end = records.find('"', at + key.size());
    // Replaces from the key's last character, the opening quote, through the closing quote, so
    // "rebuilt_from":"x" becomes "rebuilt_from":null. The key no longer matches there, which lets
    // the loop search on from the same place.
    records.replace(at + key.size() - 1, end + 1 - (at + key.size() - 1),
                    "null");
  }
  if (records.starts_with("file,")) {
    // The third cell of each row after the header; the names before it
    // have no commas.
    for (std::size_t row = records.find('\n') + 1; row < records.size();
         row = records.find('\n', row) + 1) {
      // In "nodediff.001,,nodelist.000,ok" the second comma ends the empty member cell and the
      // third ends the base's name; erasing what lies between leaves "nodediff.001,,,ok". For a
      // cell that is already empty the length is 0 and nothing changes.
      const std::size_t second = records.find(',', records.find(',', row) + 1);
      const std::size_t third = records.find(',', second + 1);
      records.erase(second + 1, third - second - 1);
    }
  }
  return records;
}

// chain/ holds nodelist.000 and the diffs nodediff.001 ...; full/ holds
// nodelist.000 and, under the same names, the full lists the diffs make.
class DiffBatchRun : public ::testing::Test {
 protected:
  // Runs once for the whole fixture, so its tests share these files. They add their own under
  // other names, such as bad.002 and edited.001, or in folders of their own; overwriting one of
  // these would change the results of the tests that follow.
  static void SetUpTestSuite() {
    folder_ = new testing::ScratchFolder("vork-diff-batch-e2e");
    fs::create_directory(chain());
    fs::create_directory(full());
    testing::WeeklyLists lists(3000, 5);
    lists_.push_back(lists.list());
    testing::write_file(chain() / "nodelist.000", lists_[0]);
    testing::write_file(full() / "nodelist.000", lists_[0]);
    for (int week = 1; week <= kWeeks; ++week) {
      lists.next_week();
      lists_.push_back(lists.list());
      // Each diff goes from one week to the next, so it fits the list of the week just before it
      // and the chain has to be applied without gaps.
      diffs_.push_back(make_nodediff(lists_[week - 1], lists_[week]));
      testing::write_file(chain() / week_name("nodediff", week), diffs_.back());
      // The full list takes the diff's name so that both runs get the same arguments and print the
      // same file names, and their output can be compared as whole text.
      testing::write_file(full() / week_name("nodediff", week), lists_[week]);
    }
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  static fs::path chain() { return folder_->path() / "chain"; }
  static fs::path full() { return folder_->path() / "full"; }

  // Bare names such as nodelist.000 are found in `folder`, so one argument list serves both chain/
  // and full/.
  static ProcessRun vork(const std::vector<std::string>& arguments,
                         const fs::path& folder,
                         const testing::Input& input = {}) {
    return testing::run_program(VORK_BINARY, arguments, folder, input);
  }

  // nodelist.000 and the diffs up to `weeks`.
  static std::vector<std::string> names(int weeks = kWeeks) {
    std::vector<std::string> all = {"nodelist.000"};
    for (int week = 1; week <= weeks; ++week) {
      all.push_back(week_name("nodediff", week));
    }
    return all;
  }

  static std::vector<std::string> with(std::vector<std::string> options,
                                       const std::vector<std::string>& rest) {
    options.insert(options.end(), rest.begin(), rest.end());
    return options;
  }

  // The line comes without its CRLF, ready for quote_line; a text with no CRLF comes back whole,
  // since find then gives npos.
  static std::string first_line(const std::string& text) {
    return text.substr(0, text.find("\r\n"));
  }

  // Static, because gtest makes a new fixture object for each test while the folder has to last
  // from SetUpTestSuite to TearDownTestSuite.
  static testing::ScratchFolder* folder_;
  // lists_[n] is the full list of week n, so diffs_[n - 1] turns lists_[n - 1] into lists_[n].
  static std::vector<std::string> lists_;
  static std::vector<std::string> diffs_;  // diffs_[0] makes week 1
};

testing::ScratchFolder* DiffBatchRun::folder_ = nullptr;
std::vector<std::string> DiffBatchRun::lists_;
std::vector<std::string> DiffBatchRun::diffs_;

TEST_F(DiffBatchRun, AChainGivesTheRecordsOfItsFullListsForEveryJobCount) {
  for (const char* mode : {"--json", "--csv"}) {
    const ProcessRun expected = vork(with({mode}, names()), full());
    ASSERT_EQ(expected.status, 0) << mode << expected.err;
    for (const char* jobs : {"1", "8"}) {
      const ProcessRun got =
          vork(with({mode, "--jobs", jobs}, names()), chain());
      EXPECT_EQ(got.status, 0) << mode << jobs;
      EXPECT_EQ(got.err, "") << mode << jobs;
      EXPECT_EQ(without_rebuilt_from(got.out), expected.out) << mode << jobs;
      // The raw outputs must differ, since the chain's records name what they were rebuilt from;
      // if they were equal, the comparison above would say nothing about diffs.
      EXPECT_NE(got.out, expected.out) << mode << jobs;
    }
    // Nothing is cleared here, so rebuilt_from may not depend on the number of jobs either.
    EXPECT_EQ(vork(with({mode, "--jobs", "1"}, names()), chain()).out,
              vork(with({mode, "--jobs", "8"}, names()), chain()).out)
        << mode;
  }
  // The record of week 2 must name the diff applied just before it, not nodelist.000 at the start
  // of the chain.
  const ProcessRun json = vork(with({"--json"}, names(2)), chain());
  EXPECT_NE(
      json.out.find("\"file\":\"nodediff.002\",\"member\":null,"
                    "\"rebuilt_from\":\"nodediff.001\",\"status\":\"ok\""),
      std::string::npos)
      << json.out;
}

TEST_F(DiffBatchRun, TheChartOfAChainIsTheChartOfItsFullLists) {
  std::vector<std::string> arguments = names();
  // A list without a chain among them changes nothing.
  arguments.insert(arguments.begin() + 3, "nodelist.000");
  for (const char* jobs : {"1", "8"}) {
    const ProcessRun expected =
        vork(with({"--chart", "trend.svg", "--jobs", jobs}, arguments), full());
    const ProcessRun got = vork(
        with({"--chart", "trend.svg", "--jobs", jobs}, arguments), chain());
    EXPECT_EQ(got.status, 0) << jobs << got.err;
    EXPECT_EQ(got.err, "") << jobs;
    EXPECT_EQ(got.out, "") << jobs;
    const std::string svg = testing::read_file(chain() / "trend.svg");
    // Shows that the chart reaches the last week; two charts that both lacked it would still pass
    // the comparison that follows.
    EXPECT_NE(svg.find("data-file=\"nodediff.010\""), std::string::npos);
    // Compared byte for byte with nothing cleared: unlike the records, the chart must not tell a
    // rebuilt list from a full one.
    EXPECT_EQ(svg, testing::read_file(full() / "trend.svg")) << jobs;
    EXPECT_EQ(expected.status, 0);
  }
}

TEST_F(DiffBatchRun, AFailedDiffHasItsMessageAndTheDiffsThatNeedItFailToo) {
  std::string past_the_end = diffs_[1];
  // Finds the CRLF before the last copy command. Adding 3 skips CR, LF and the C, so just the
  // digits of the count are replaced: with "\r\nC12\r\n" at 100 the digits start at 103, the next
  // CRLF is at 105, and the length is 105 - 100 - 3 = 2.
  const std::size_t last_copy = past_the_end.rfind("\r\nC");
  past_the_end.replace(last_copy + 3,
                       past_the_end.find("\r\n", last_copy + 2) - last_copy - 3,
                       "99999");
  testing::write_file(chain() / "bad.002", past_the_end);
  // The reason is taken from apply_nodediff on the same bytes, so the program's message is held to
  // the library's wording without repeating it; the assertion after it makes sure that the failure
  // is the overlong copy and not some other one.
  std::string applied_reason;
  {
    MemorySource older(lists_[1]);
    MemorySource diff(past_the_end);
    std::string made;
    StringSink sink(made);
    applied_reason = apply_nodediff(older, diff, sink).describe();
  }
  ASSERT_NE(
      applied_reason.find("C99999 copies 99999 lines, but the older list ends"),
      std::string::npos);
  // nodelist.000 and nodediff.001 are given a second time after the failures and must succeed
  // again, while nodediff.004 after them must fail: what counts is whether a diff's own base was
  // made, not where it stands.
  const ProcessRun run =
      vork({"--json", "nodelist.000", "nodediff.001", "bad.002", "nodediff.003",
            "nodelist.000", "nodediff.001", "nodediff.004"},
           chain());
  EXPECT_EQ(run.status, 1);
  // Each message blames the nearest diff that did not make its list: nodediff.004 names
  // nodediff.003, though the trouble began with bad.002.
  EXPECT_EQ(run.err,
            "vork:  Error applying bad.002: " + applied_reason + "\n" +
                "vork:  Error applying nodediff.003: line 1: the diff is for "
                "the list " +
                quote_line(first_line(lists_[2])) +
                ", which bad.002 was to make but could not\n" +
                "vork:  Error applying nodediff.004: line 1: the diff is for "
                "the list " +
                quote_line(first_line(lists_[3])) +
                ", which nodediff.003 was to make but could not\n");
  std::vector<std::string> statuses;
  for (std::size_t at = run.out.find("\"status\":\""); at != std::string::npos;
       at = run.out.find("\"status\":\"", at + 1)) {
    // The 10 is the length of "status":" with its quotes, so the cut starts at the value and ends
    // before its closing quote.
    statuses.push_back(
        run.out.substr(at + 10, run.out.find('"', at + 10) - at - 10));
  }
  EXPECT_EQ(statuses,
            (std::vector<std::string>{"ok", "ok", "diff_failed", "diff_failed",
                                      "ok", "ok", "diff_failed"}));

  // Nobody was even to make week 1's list here, so the message differs from the one for a base
  // that failed.
  const ProcessRun no_base =
      vork({"--csv", "nodediff.002", "nodelist.000"}, chain());
  EXPECT_EQ(no_base.status, 1);
  EXPECT_EQ(no_base.err,
            "vork:  Error applying nodediff.002: line 1: the diff is for the "
            "list " +
                quote_line(first_line(lists_[1])) +
                ", and no list given or made has that first line\n");
  EXPECT_NE(no_base.out.find("\r\nnodediff.002,,,diff_failed,"),
            std::string::npos)
      << no_base.out;
}

TEST_F(DiffBatchRun, AMadeListWhoseCrcDoesNotHoldIsNoFailure) {
  std::string edited = diffs_[0];
  // The inner search passes over the diff's first line to an add command; the outer one then finds
  // an added line that begins with a comma, so entry + 3 is the character after CR, LF and that
  // comma.
  const std::size_t entry = edited.find("\r\n,", edited.find("\r\nA", 10));
  // A 7 becomes 8 and anything else becomes 7, so the byte is sure to change. The number of lines
  // stays the same, so the diff still applies, but the list it makes no longer fits its CRC.
  edited[entry + 3] = edited[entry + 3] == '7' ? '8' : '7';
  testing::write_file(chain() / "edited.001", edited);
  const ProcessRun run =
      vork({"--json", "nodelist.000", "edited.001"}, chain());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Searching from the second record keeps that of nodelist.000 from answering for the edited
  // list.
  const std::size_t second = run.out.find('\n') + 1;
  EXPECT_NE(run.out.find("\"crc_ok\":false", second), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"status\":\"ok\"", second), std::string::npos);
}

TEST_F(DiffBatchRun, DiffsAndListsMayComeThroughStandardInputOrAPipe) {
  const ProcessRun expected =
      vork({"--json", "nodelist.000", "nodediff.001", "nodediff.002"}, full());
  ASSERT_EQ(expected.status, 0);
  struct Row {
    const char* what;
    std::vector<std::string> arguments;
    testing::Input input;
  };
  // Each row puts standard input in the place of one file of the expected run, once as the diff
  // and once as the list, both from a file and from a pipe. A pipe's bytes can be read just once,
  // though the first diff needs the list that its own record is also made from.
  const std::vector<Row> rows = {
      {"a diff on standard input",
       {"nodelist.000", "-", "nodediff.002"},
       from_file(diffs_[0])},
      {"a diff through a pipe",
       {"nodelist.000", "-", "nodediff.002"},
       from_pipe(diffs_[0])},
      {"the list through a pipe",
       {"-", "nodediff.001", "nodediff.002"},
       from_pipe(lists_[0])},
      {"the list on standard input",
       {"-", "nodediff.001", "nodediff.002"},
       from_file(lists_[0])},
  };
  for (const Row& row : rows) {
    const ProcessRun run =
        vork(with({"--json"}, row.arguments), chain(), row.input);
    EXPECT_EQ(run.status, 0) << row.what;
    EXPECT_EQ(run.err, "") << row.what;
    std::string named = without_rebuilt_from(run.out);
    const std::size_t dash = named.find("\"file\":\"-\"");
    // Must stop the test here, since replace below would throw on npos.
    ASSERT_NE(dash, std::string::npos) << row.what;
    // Giving the "-" record the name of the file it stands for makes the output comparable with
    // the run on full lists. The 10 replaced characters are "file":"-" with its quotes.
    const std::string name =
        row.arguments[0] == "-" ? "nodelist.000" : "nodediff.001";
    named.replace(dash, 10, "\"file\":\"" + name + "\"");
    EXPECT_EQ(named, expected.out) << row.what;
  }
  // A list through a pipe that no diff needs is read as it arrives.
  const ProcessRun piped =
      vork({"--csv", "nodediff.001", "-"}, chain(), from_pipe(lists_[3]));
  // The failure is that of nodediff.001, whose base, week 0, is not given; the list of week 3 on
  // the pipe must still get its ok record.
  EXPECT_EQ(piped.status, 1);
  EXPECT_NE(piped.out.find("\r\n-,,,ok,Testnet,1997-01-24,"), std::string::npos)
      << piped.out;
}

// Chains of diffs between the real lists, made by the test's diff maker.
TEST(RealListsInABatch, AChainOfRealListsGivesTheirRecords) {
  const fs::path real = VORK_REAL_NODELISTS;
  // Each diff turns one file of this order into the next, so the order decides what the chain
  // contains.
  const std::vector<std::string> order = {"nodelist.216", "nodelist.003",
                                          "NODELIST.122", "nodelist.txt",
                                          "tqwnet.233"};
  for (const std::string& name : order) {
    if (!fs::is_regular_file(real / name)) {
      GTEST_SKIP() << "no real nodelists at " << real << " (" << name
                   << " is missing)";
    }
  }
  testing::ScratchFolder folder("vork-diff-batch-real");
  fs::create_directory(folder.path() / "chain");
  fs::create_directory(folder.path() / "full");
  std::vector<std::string> arguments = {"--json", "--jobs", "3", order[0]};
  fs::copy_file(real / order[0], folder.path() / "chain" / order[0]);
  fs::copy_file(real / order[0], folder.path() / "full" / order[0]);
  for (std::size_t i = 1; i < order.size(); ++i) {
    // step.1 is a diff in chain/ but the second list itself in full/, so one argument list fits
    // both runs.
    const std::string name = "step." + std::to_string(i);
    testing::write_file(folder.path() / "chain" / name,
                        make_nodediff(testing::read_file(real / order[i - 1]),
                                      testing::read_file(real / order[i])));
    fs::copy_file(real / order[i], folder.path() / "full" / name);
    arguments.push_back(name);
  }
  const ProcessRun expected =
      testing::run_program(VORK_BINARY, arguments, folder.path() / "full");
  const ProcessRun got =
      testing::run_program(VORK_BINARY, arguments, folder.path() / "chain");
  EXPECT_EQ(expected.status, 0) << expected.err;
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(without_rebuilt_from(got.out), expected.out);
  // step.4 is the last, and its base exists in chain/ just as the result of applying step.3.
  EXPECT_NE(got.out.find("\"rebuilt_from\":\"step.3\""), std::string::npos);
}

TEST_F(DiffBatchRun, TheShellsOrderOfAFolderGivesTheRecordsOfEveryOtherOrder) {
  // As the network sends them out: the shell sorts nodediff.* before
  // nodelist.*.
  const fs::path folder = folder_->path() / "shell";
  fs::create_directory(folder);
  testing::write_file(folder / "nodelist.362", lists_[0]);
  // The numbers in these names do not follow the weeks: nodediff.003 is week 1's diff and
  // nodediff.010 is week 2's. The chain can therefore be found by first lines alone.
  testing::write_file(folder / "nodediff.003", diffs_[0]);
  testing::write_file(folder / "nodediff.010", diffs_[1]);
  const std::vector<std::string> in_order = {"nodelist.362", "nodediff.003",
                                             "nodediff.010"};
  // Splits the output into lines and sorts them, because the two runs get their files in different
  // orders and print the records accordingly.
  const auto rows = [](const std::string& csv) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < csv.size();) {
      const std::size_t end = csv.find('\n', at);
      lines.push_back(csv.substr(at, end - at));
      // A last line without a newline ends the loop here, as end + 1 would wrap round to 0 and
      // start again.
      at = end == std::string::npos ? csv.size() : end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  const ProcessRun expected = vork(with({"--csv"}, in_order), folder);
  ASSERT_EQ(expected.status, 0) << expected.err;
  // node*, since the run's own output files lie in the folder too.
  const std::string command = std::string(VORK_BINARY) + " --csv node*";
  // Goes through /bin/sh so that the pattern is expanded and sorted by a real shell, which puts
  // both diffs before their list.
  const ProcessRun shell =
      testing::run_program("/bin/sh", {"-c", command}, folder);
  EXPECT_EQ(shell.status, 0) << shell.err;
  EXPECT_EQ(shell.err, "");
  EXPECT_TRUE(shell.out.find("\nnodediff.003,,nodelist.362,ok,") <
              shell.out.find("\nnodelist.362,,,ok,"))
      << shell.out;
  EXPECT_EQ(rows(shell.out), rows(expected.out));
}

TEST_F(DiffBatchRun, ADiffWhoseListIsNowhereIsAFailedDiffInEveryForm) {
  // Never a good list of the lines it adds, however it comes.
  const fs::path folder = folder_->path() / "alone";
  fs::create_directory(folder);
  // The list of week 2, which nodediff.001 cannot use, as it is made for week 0.
  testing::write_packed(folder / "other.000", "", lists_[2], Packing::plain);
  const struct {
    const char* what;
    Packing packing;
    std::vector<std::string> arguments;
    testing::Input input;
  } rows[] = {
      {"plain", Packing::plain, {"nodediff.001"}, {}},
      {"zipped", Packing::zip, {"nodediff.001"}, {}},
      {"gzipped", Packing::gzip, {"nodediff.001"}, {}},
      {"among other lists",
       Packing::plain,
       {"other.000", "nodediff.001", "other.000"},
       {}},
      {"with a list that cannot be opened",
       Packing::zip,
       {"missing.000", "nodediff.001"},
       {}},
      {"through a pipe", Packing::plain, {"-"}, from_pipe(diffs_[0])},
      {"through a pipe, zipped", Packing::zip, {"-"}, {}},
  };
  for (const auto& row : rows) {
    testing::write_packed(folder / "nodediff.001", "NODEDIFF.001", diffs_[0],
                          row.packing);
    testing::Input input = row.input;
    // The zipped bytes do not exist until write_packed has made the file, so the row that pipes
    // them leaves its input at none and gets it here.
    if (row.arguments == std::vector<std::string>{"-"} &&
        input.kind == testing::Input::Kind::none) {
      input = from_pipe(testing::read_file(folder / "nodediff.001"));
    }
    const ProcessRun run = vork(with({"--json"}, row.arguments), folder, input);
    EXPECT_EQ(run.status, 1) << row.what;
    const std::size_t at =
        run.out.find("\"file\":\"" +
                     std::string(row.arguments == std::vector<std::string>{"-"}
                                     ? "-"
                                     : "nodediff.001") +
                     "\"");
    ASSERT_NE(at, std::string::npos) << row.what << run.out;
    // Cuts out the diff's own line, so that a record of other.000 or missing.000 cannot answer for
    // it.
    const std::string record = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_NE(record.find("\"rebuilt_from\":null,\"status\":\"diff_failed\""),
              std::string::npos)
        << row.what << ": " << record;
    // A null count shows that the lines the diff adds were not read as a list.
    EXPECT_NE(record.find("\"entries\":null"), std::string::npos)
        << row.what << ": " << record;
    EXPECT_NE(run.err.find("no list given or made has that first line"),
              std::string::npos)
        << row.what << ": " << run.err;
  }
}

}  // namespace
}  // namespace vork::lists
