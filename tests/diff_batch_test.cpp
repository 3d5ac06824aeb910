// Weekly diffs among the lists of a batch, on files of a scratch folder:
// what the first bytes of a list tell, which list each diff is applied to,
// the records of the lists the diffs make, and failures that stay with
// their diffs and the diffs that need them.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "diffs/diff_plan.h"
#include "diffs/line_sink.h"
#include "diffs/nodediff.h"
#include "engine/thread_starter.h"
#include "nodediff_maker.h"
#include "records/record.h"
#include "records/writers.h"
#include "register/allocator.h"
#include "scratch_run.h"
#include "text/byte_source.h"
#include "weekly_lists.h"

namespace vork::lists {
namespace {

using testing::make_nodediff;

// Each row gives read_head the start of a file and checks three answers: whether it is a diff, its
// first line, and the first line of the list the diff would make. The last is found by following
// the commands until one writes a line. With D1, A1 and ";A New", D1 drops the old first line and
// A1 writes ";A New", so that is the answer.
TEST(ListHead, TellsDiffsTheirFirstLineAndTheFirstLineTheyMake) {
  // No line and an empty line are different answers: an empty text has no first line, while a text
  // of one line feed has the first line "".
  const std::optional<std::string> none;
  struct Row {
    const char* what;
    std::string head;
    // Whether the head is the entire text. It decides what a last line without a line feed is
    // worth: ";A Ne" counts as a full line when the text ends there, and as unknown when more
    // bytes may follow.
    bool whole;
    // Both lines count here: the first has to begin with ";A" and the second has to be a command.
    // A bad line further down, such as B1 after D1, leaves the text a diff and only hides the
    // first line it makes.
    bool is_diff;
    std::optional<std::string> first_line;
    // Stays empty when the head can't tell. After D1 a C1 copies the older list's second line,
    // which the diff doesn't contain, whereas a C3 with no D before it starts with the older
    // list's first line, which is the diff's own first line.
    std::optional<std::string> made_first_line;
  };
  const std::vector<Row> rows = {
      {"a list", ";A Net\r\n,1,Node\r\n", true, false, ";A Net", none},
      {"a list with line feeds only", ";A Net\n,1,Node\n", false, false,
       ";A Net", none},
      {"a diff that adds its first line",
       ";A Old\r\nD1\r\nA1\r\n;A New\r\nC5\r\n", true, true, ";A Old",
       ";A New"},
      {"a diff that copies its first line", ";A Old\r\nC3\r\nA1\r\nx\r\n", true,
       true, ";A Old", ";A Old"},
      {"counts of 0 write nothing",
       ";A Old\r\nA0\r\nC0\r\nD2\r\nA1\r\n;A New\r\n", true, true, ";A Old",
       ";A New"},
      {"a C after a D copies a line the head does not show",
       ";A Old\r\nD1\r\nC1\r\n", true, true, ";A Old", none},
      {"the added line runs on past the head", ";A Old\r\nD1\r\nA1\r\n;A Ne",
       false, true, ";A Old", none},
      {"the added line ends the text", ";A Old\r\nD1\r\nA1\r\n;A Ne", true,
       true, ";A Old", ";A Ne"},
      {"the commands end before a line is written", ";A Old\r\nD1\r\n", true,
       true, ";A Old", none},
      {"a line that is no command where a command stands",
       ";A Old\r\nD1\r\nB1\r\n", true, true, ";A Old", none},
      {"a second line that is no command", ";A Old\r\nZ1\r\n", true, false,
       ";A Old", none},
      {"a first line without ;A", "Old\r\nC1\r\n", true, false, "Old", none},
      {"carriage returns before the line feed", ";A L\r\r\r\nC1\nA1\r\nx\n",
       false, true, ";A L", ";A L"},
      {"a byte 26 ends the text",
       ";A L\r\n\x1a"
       "C1\r\n",
       false, false, ";A L", none},
      {"a byte 26 ends the first line",
       ";A L\x1a"
       "C1\r\n",
       false, false, ";A L", none},
      {"a first line longer than the head", std::string(kHeadBytes, 'x'), false,
       false, none, none},
      {"an empty text", "", true, false, none, none},
      {"a text of one line feed", "\n", true, false, "", none},
  };
  for (const Row& row : rows) {
    const ListHead head = read_head(row.head, row.whole);
    EXPECT_EQ(head.is_diff, row.is_diff) << row.what;
    EXPECT_EQ(head.first_line, row.first_line) << row.what;
    EXPECT_EQ(head.made_first_line, row.made_first_line) << row.what;
  }
}

// A list is settled by two complete lines, but a diff needs more bytes, since the commands that
// tell the first line it makes come after them. A byte 26 or a full head settles either, as
// nothing further would be looked at. The last row is 5012 bytes long, so its filler has to grow
// if a head is ever allowed to be longer than that.
TEST(ListHead, IsEnoughOnceTwoLinesShowNoDiff) {
  const struct {
    const char* what;
    std::string head;
    bool enough;
  } rows[] = {
      {"nothing yet", "", false},
      {"one line of a list", ";A Net\r\n,1,No", false},
      {"two lines of a list", ";A Net\r\n,1,Node\r\n", true},
      {"two lines of a diff", ";A Net\r\nD1\r\n", false},
      {"a byte 26", ";A Net\r\nD1\x1a", true},
      {"all the bytes a head has", ";A Net\r\nD1\r\n" + std::string(5000, 'x'),
       true},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(head_is_enough(row.head), row.enough) << row.what;
  }
}

// Two networks' weeks on files: chain A, a list and 50 diffs, and chain B,
// a list and 2 diffs, with every week's full list beside them.
class DiffBatch : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share these files. The folder has to exist before
  // write_chain, which writes through folder_. Tests that add files give them names of their own,
  // such as "damaged" or "made.txt", because overwriting an a. or b. file would change what the
  // other tests compare with.
  static void SetUpTestSuite() {
    folder_ = new testing::ScratchFolder("vork-diff-batch");
    write_chain("a", 600, 1, kWeeksOfA);
    write_chain("b", 900, 2, 2);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  // Counts the diffs, not the lists: week 0 has a full list but no diff, so chain A comes to 51
  // lists and 50 diffs.
  static constexpr int kWeeksOfA = 50;

  // a.000 ... a.050 are the full lists, a-diff.001 ... the diffs.
  static void write_chain(const std::string& stem, int entries,
                          std::uint64_t seed, int weeks) {
    testing::WeeklyLists lists(entries, seed);
    std::string older = lists.list();
    write(week_name(stem, 0), older);
    for (int week = 1; week <= weeks; ++week) {
      // Changes the lists in place, so the week before survives only as the text kept in `older`.
      lists.next_week();
      std::string newer = lists.list();
      // The diff numbered N turns list N-1 into list N: a-diff.001 is applied to a.000 and makes
      // the text of a.001.
      write(week_name(stem + "-diff", week), make_nodediff(older, newer));
      write(week_name(stem, week), newer);
      // Has to come after both writes, since `newer` can't be relied on to hold its text once it
      // is moved from.
      older = std::move(newer);
    }
  }

  // Week 7 of "a-diff" becomes "a-diff.007". The tests take the last four characters of a name as
  // its week, so the suffix has to stay a dot and three digits.
  static std::string week_name(const std::string& stem, int week) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%03d", week);
    return stem + suffix;
  }

  static void write(const std::string& name, const std::string& bytes) {
    testing::write_file(folder_->path() / name, bytes);
  }
  static std::string text(const std::string& name) {
    return testing::read_file(folder_->path() / name);
  }
  static std::string path(const std::string& name) {
    return (folder_->path() / name).string();
  }

  // The records of the named files of the folder, read by `jobs` workers.
  static std::vector<Record> batch(const std::vector<std::string>& names,
                                   unsigned jobs = 4,
                                   ThreadStarter* threads = nullptr) {
    std::vector<std::string> paths;
    for (const std::string& name : names) {
      paths.push_back(path(name));
    }
    std::vector<Record> records;
    BatchSettings settings;
    settings.jobs = jobs;
    settings.threads = threads;
    // The records arrive in groups and are appended as they come, without a lock, so the calls
    // must not overlap. The tests look records up by the position of their argument, which holds
    // only if the groups come in the order of the arguments.
    read_arguments(paths, settings, [&](std::vector<Record>& got) {
      for (Record& record : got) {
        records.push_back(std::move(record));
      }
    });
    return records;
  }

  // A record's figures: everything but where it came from.
  static std::string figures(Record record) {
    // `record` is the caller's copy, so clearing fields here leaves the original whole. A list
    // made by a diff and the same list read from a file differ in these two fields even when all
    // else agrees, and with them gone the JSON lines can be compared as text.
    record.file.clear();
    record.rebuilt_from.reset();
    return json_line(record);
  }
  // Reads the named file in a batch of its own, with no other argument to influence it, and so
  // gives the expected value for lists made by diffs.
  static std::string figures_of(const std::string& name) {
    return figures(batch({name}).at(0));
  }

  // Owned by the suite: set before its first test and deleted after its last. A plain pointer lets
  // the folder live just that long, not until the statics of the program are destroyed.
  static testing::ScratchFolder* folder_;
};

testing::ScratchFolder* DiffBatch::folder_ = nullptr;

// Applies all 50 diffs of chain A and both of chain B in one batch and compares each result with
// the full list of that week. An error in an early week would carry on into the later ones, as
// each diff works on the list made by the one before.
TEST_F(DiffBatch, AChainGivesTheRecordsOfItsFullLists) {
  // Chain B stands among chain A's diffs: chains go on side by side.
  std::vector<std::string> names = {"a.000", "b.000", "a-diff.001",
                                    "b-diff.001"};
  for (int week = 2; week <= kWeeksOfA; ++week) {
    names.push_back(week_name("a-diff", week));
  }
  // Puts the diff after a-diff.003, so chain B goes on while chain A is under way. It still comes
  // after b-diff.001, whose list it needs.
  names.insert(names.begin() + 6, "b-diff.002");
  const std::vector<Record> records = batch(names, 8);
  ASSERT_EQ(records.size(), names.size());
  // The latest file seen of each chain, which is the one the next diff must name. It starts at the
  // full list: a-diff.001 has to name a.000 and then takes its place, so a-diff.002 has to name
  // a-diff.001.
  std::map<std::string, std::string> rebuilt_from_before = {{"a", "a.000"},
                                                            {"b", "b.000"}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Record& record = records[i];
    const std::string& name = names[i];
    const std::string chain = name.substr(0, 1);
    // The chain's letter and the week's suffix name the full list to compare with: "a-diff.001"
    // gives "a" and ".001", so "a.001".
    const std::string full = chain + name.substr(name.size() - 4);
    EXPECT_EQ(record.status, ListStatus::ok) << name << ": " << record.reason;
    EXPECT_EQ(record.file, path(name)) << name;
    EXPECT_EQ(figures(record), figures_of(full)) << name;
    ASSERT_TRUE(record.header.has_value()) << name;
    EXPECT_EQ(record.header->crc_ok(), true) << name;
    if (name.find("-diff") == std::string::npos) {
      EXPECT_EQ(record.rebuilt_from, std::nullopt) << name;
    } else {
      EXPECT_EQ(record.rebuilt_from, path(rebuilt_from_before[chain])) << name;
      rebuilt_from_before[chain] = name;
    }
  }
  EXPECT_EQ(records.size(), kWeeksOfA + 1U + 3U);

  // These lines keep the file and the list each record was rebuilt from, which figures() would
  // drop. One worker and eight must therefore agree on the order of the records and on their
  // sources, not only on their contents.
  std::vector<std::string> lines_one;
  std::vector<std::string> lines_eight;
  for (const Record& record : batch(names, 1)) {
    lines_one.push_back(json_line(record));
  }
  for (const Record& record : records) {
    lines_eight.push_back(json_line(record));
  }
  EXPECT_EQ(lines_one, lines_eight);
}

// Threads the system will not give are done without, whichever start fails:
// the archives' walk, the workers, the diffs' own thread, or all of them.
TEST_F(DiffBatch, ThreadsThatCannotStartAreDoneWithout) {
  std::vector<std::string> names = {"a.000", "b.000", "a-diff.001",
                                    "b-diff.001", "b-diff.002"};
  for (int week = 2; week <= 12; ++week) {
    names.push_back(week_name("a-diff", week));
  }
  // The expected lines come from one worker and no limit on threads.
  std::vector<std::string> alone;
  for (const Record& record : batch(names, 1)) {
    alone.push_back(json_line(record));
  }
  for (const unsigned started : {0U, 1U, 2U, 3U, 7U, 8U, 9U}) {
    LimitedThreads threads(started);
    std::vector<std::string> lines;
    for (const Record& record : batch(names, 8, &threads)) {
      lines.push_back(json_line(record));
    }
    EXPECT_EQ(lines, alone) << started << " threads started";
    // Makes sure the limit was really met. If the batch asked for no more threads than it was
    // granted, the equal lines above would prove nothing about refused starts. At the limit of 9
    // it has to ask for at least ten.
    EXPECT_GT(threads.asked(), started) << "a start was refused";
  }
}

// Gets one list's record in three ways: from the chain in a batch, from the made text written to a
// file, and from the made text read in memory. It does so for a good diff and for one whose list
// no longer matches its stated CRC.
TEST_F(DiffBatch, AMadeListsRecordIsThatOfItsTextGivenAsAFile) {
  std::string edited = text("a-diff.001");
  // Finds an A command and then the next line that begins with a comma. Commands begin with a
  // letter, so that line is one the diff adds. The check below covers both searches, because a
  // search that starts at npos finds nothing either.
  const std::size_t entry = edited.find("\r\n,", edited.find("\r\nA", 10));
  ASSERT_NE(entry, std::string::npos);
  // Position entry + 3 is the character after the comma. A 7 becomes 8 and anything else becomes
  // 7, so the text always changes while its count of lines stays the same: the diff still applies,
  // and only the CRC is off.
  edited[entry + 3] = edited[entry + 3] == '7' ? '8' : '7';
  write("edited-diff.001", edited);
  struct Row {
    const char* diff;
    bool crc_ok;
  };
  for (const Row& row :
       {Row{"a-diff.001", true}, Row{"edited-diff.001", false}}) {
    std::string made;
    {
      const std::string older_text = text("a.000");
      const std::string diff_text = text(row.diff);
      MemorySource older(older_text);
      MemorySource diff(diff_text);
      StringSink sink(made);
      ASSERT_TRUE(apply_nodediff(older, diff, sink).ok()) << row.diff;
    }
    // Each turn overwrites this file, so figures_of("made.txt") has to be called in the same turn.
    write("made.txt", made);
    Record in_memory;
    {
      MemorySource bytes(made);
      HeapAllocator heap;
      read_list(bytes, heap, 7, in_memory);
    }
    const Record from_chain = batch({"a.000", row.diff}).at(1);
    // A CRC that doesn't match is a finding about the list, not a failure to make it, so the
    // edited diff is expected to be ok too.
    EXPECT_EQ(from_chain.status, ListStatus::ok) << row.diff;
    EXPECT_EQ(figures(from_chain), figures_of("made.txt")) << row.diff;
    EXPECT_EQ(figures(from_chain), figures(in_memory)) << row.diff;
    ASSERT_TRUE(from_chain.header.has_value()) << row.diff;
    EXPECT_EQ(from_chain.header->crc_ok(), row.crc_ok) << row.diff;
  }
}

// Puts five damaged forms of a-diff.002 in turn between its neighbours. Four can't be applied and
// must fail with their own reason, taking a-diff.003 with them. The fifth makes a list with a
// wrong CRC, which is still a list that a-diff.003 can be applied to.
TEST_F(DiffBatch, ADamagedDiffFailsAloneAndSoDoLaterDiffsThatNeedIt) {
  const std::string diff = text("a-diff.002");
  const std::size_t first_end = diff.find("\r\n");
  std::string unknown_first_line = diff;
  unknown_first_line.replace(0, first_end, ";A Othernet Nodelist for nobody");
  std::string past_the_end = diff;
  const std::size_t last_copy = past_the_end.rfind("\r\nC");
  // Replaces only the digits of the last C command. In "\r\nC120\r\n" they start 3 characters
  // after the match and the line ends 6 after it, so 6 - 3 = 3 characters give way to 99999.
  past_the_end.replace(last_copy + 3,
                       past_the_end.find("\r\n", last_copy + 2) - last_copy - 3,
                       "99999");
  std::string no_command = diff;
  // Two characters past the match is the letter C itself, so the command keeps its count and only
  // its letter becomes unknown.
  no_command[no_command.find("\r\nC") + 2] = 'Q';
  std::string wrong_crc = diff;
  const std::size_t entry =
      wrong_crc.find("\r\n,", wrong_crc.find("\r\nA", 10));
  wrong_crc[entry + 3] = wrong_crc[entry + 3] == '7' ? '8' : '7';

  struct Row {
    const char* what;
    std::string damaged;
    ListStatus status;
    std::string reason;  // in the reason; all of it when it ends in '$'
  };
  const std::string first_line = diff.substr(0, first_end);
  const std::vector<Row> rows = {
      {"a first line no list has", unknown_first_line, ListStatus::diff_failed,
       "line 1: the diff is for the list \";A Othernet Nodelist for "
       "nobody\", and no list given or made has that first line$"},
      {"a count past the end of the older list", past_the_end,
       ListStatus::diff_failed,
       ": C99999 copies 99999 lines, but the older list ends after "},
      {"a line that is no command", no_command, ListStatus::diff_failed,
       ": \"Q"},
      {"a diff cut short", diff.substr(0, diff.size() / 2),
       ListStatus::diff_failed, "line "},
      {"a stated CRC the made list does not have", wrong_crc, ListStatus::ok,
       ""},
  };
  for (const Row& row : rows) {
    // Written anew for each row. The name says nothing of a diff or a week, so the file has to be
    // recognised by its content.
    write("damaged", row.damaged);
    const std::vector<std::string> names = {
        "a.000", "a-diff.001", "damaged", "b.000", "a-diff.003", "b-diff.001"};
    const std::vector<Record> records = batch(names);
    ASSERT_EQ(records.size(), names.size()) << row.what;
    const Record& damaged = records[2];
    EXPECT_EQ(damaged.status, row.status) << row.what << ": " << damaged.reason;
    // Needs a branch of its own, since searching a reason for the empty text would succeed
    // whatever the reason said.
    if (row.status == ListStatus::ok) {
      EXPECT_EQ(damaged.reason, "") << row.what;
    } else if (row.reason.ends_with('$')) {
      EXPECT_EQ(damaged.reason + "$", row.reason) << row.what;
    } else {
      EXPECT_TRUE(damaged.reason.starts_with("line ") &&
                  damaged.reason.find(row.reason) != std::string::npos)
          << row.what << ": " << damaged.reason;
    }
    // This is a-diff.003, whose list only the damaged diff would make.
    const Record& needs_it = records[4];
    if (row.status == ListStatus::ok) {
      EXPECT_EQ(damaged.header->crc_ok(), false) << row.what;
      EXPECT_EQ(needs_it.status, ListStatus::ok) << row.what;
      EXPECT_EQ(needs_it.rebuilt_from, path("damaged")) << row.what;
    } else {
      EXPECT_EQ(damaged.header, std::nullopt) << row.what;
      EXPECT_EQ(needs_it.status, ListStatus::diff_failed) << row.what;
      // The failed diff is still named as the source, and the reason says it was to make the list.
      // That differs from a diff whose list nobody gives or makes, which has no source at all.
      EXPECT_EQ(needs_it.rebuilt_from, path("damaged")) << row.what;
      EXPECT_EQ(
          needs_it.reason,
          "line 1: the diff is for the list " +
              quote_line(text("a-diff.003")
                             .substr(0, text("a-diff.003").find("\r\n"))) +
              ", which " + path("damaged") + " was to make but could not")
          << row.what;
    }
    // The arguments that don't depend on the damaged diff: a.000, a-diff.001, b.000 and
    // b-diff.001. Their records must be those of the full lists in every row.
    for (const std::size_t i : {0, 1, 3, 5}) {
      const std::string& name = names[i];
      const std::string full = name.substr(0, 1) + name.substr(name.size() - 4);
      EXPECT_EQ(records[i].status, ListStatus::ok) << row.what << ", " << name;
      EXPECT_EQ(figures(records[i]), figures_of(full))
          << row.what << ", " << name;
    }
  }
}

// The order of the arguments decides when several lists have the first line a diff asks for. The
// nearest one before the diff wins, given or made, and only if there is none does the first one
// after it count.
TEST_F(DiffBatch,
       ADiffIsForTheLatestListBeforeItWithItsFirstLineElseTheFirstAfter) {
  std::string copy = text("a.000");
  // Both texts are 6 characters long and the search starts past the first line. The copy therefore
  // answers to the same diffs as a.000, and only an entry tells the two apart.
  copy.replace(copy.find(",9600,", copy.find("\r\n,")), 6, ",2400,");
  write("a-copy.000", copy);  // a.000's first line, another speed
  struct Row {
    std::vector<std::string> names;
    // For each record: the list it was made from, "" for none, "!" for a
    // diff that failed without one.
    std::vector<std::string> made_from;
  };
  // In the first row a-diff.002 takes a.001 because it is nearer than a-diff.001, which makes a
  // list with the same first line; in the second a.001 stands earlier, so a-diff.001 wins. The row
  // that starts with a-diff.002 finds nothing before it and waits for a-diff.001, which in turn
  // needs a.000.
  const std::vector<Row> rows = {
      {{"a.000", "a-diff.001", "a.001", "a-diff.002"},
       {"", "a.000", "", "a.001"}},
      {{"a.001", "a.000", "a-diff.001", "a-diff.002"},
       {"", "", "a.000", "a-diff.001"}},
      {{"a.000", "a-copy.000", "a-diff.001"}, {"", "", "a-copy.000"}},
      {{"a.000", "a-diff.001", "a-diff.001", "a-diff.002", "a-diff.002"},
       {"", "a.000", "a.000", "a-diff.001", "a-diff.001"}},
      {{"a-diff.001", "a.000"}, {"a.000", ""}},
      {{"b.000", "a-diff.001"}, {"", "!"}},
      {{"a-diff.002", "a.000", "a-diff.001"}, {"a-diff.001", "", "a.000"}},
      {{"a-copy.000", "a-diff.001", "a.000"}, {"", "a-copy.000", ""}},
      {{"a-diff.001", "a-copy.000", "a.000"}, {"a-copy.000", "", ""}},
  };
  for (const Row& row : rows) {
    const std::vector<Record> records = batch(row.names);
    const std::string trace = ::testing::PrintToString(row.names);
    ASSERT_EQ(records.size(), row.names.size()) << trace;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const Record& record = records[i];
      const std::string& from = row.made_from[i];
      if (from == "!") {
        EXPECT_EQ(record.status, ListStatus::diff_failed) << trace << i;
        EXPECT_EQ(record.rebuilt_from, std::nullopt) << trace << i;
        EXPECT_TRUE(record.reason.ends_with(
            ", and no list given or made has that first line"))
            << trace << i << ": " << record.reason;
        // A failed diff has no list to compare, so the checks below don't apply to it.
        continue;
      }
      EXPECT_EQ(record.status, ListStatus::ok)
          << trace << i << ": " << record.reason;
      EXPECT_EQ(record.rebuilt_from,
                from.empty() ? std::nullopt : std::optional(path(from)))
          << trace << i;
    }
  }
  // Made from the copy, the list carries the copy's entry.
  EXPECT_NE(figures(batch({"a-copy.000", "a-diff.001"}).at(1)),
            figures_of("a.001"));
}

// Here no two arguments give or make a list with the same first line, so each diff has one
// possible source and the order must not matter. Expectations are kept by name, not by position,
// so that one map serves every order.
TEST_F(DiffBatch, RecordsAreTheSameInEveryOrderOfTheArguments) {
  // Each diff's list, "" for a list given; "!" for a diff whose list is
  // nowhere among the arguments, "!NAME" for one whose list NAME was to make.
  struct Row {
    std::vector<std::string> names;
    std::map<std::string, std::string> made_from;
  };
  // The second row lacks a.001 and b.000. So a-diff.002 and b-diff.001 find no list at all, while
  // a-diff.003 fails because of a-diff.002, even in the orders where it comes first.
  const std::vector<Row> rows = {
      {{"a.000", "a-diff.001", "a-diff.002", "a-diff.003"},
       {{"a.000", ""},
        {"a-diff.001", "a.000"},
        {"a-diff.002", "a-diff.001"},
        {"a-diff.003", "a-diff.002"}}},
      {{"a.000", "a-diff.002", "a-diff.003", "b-diff.001"},
       {{"a.000", ""},
        {"a-diff.002", "!"},
        {"a-diff.003", "!a-diff.002"},
        {"b-diff.001", "!"}}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> names = row.names;
    // next_permutation stops after the last order in sorting sequence, so only a sorted start
    // reaches them all: 24 orders for four names, each run with one worker and with four.
    std::sort(names.begin(), names.end());
    do {
      const std::string trace = ::testing::PrintToString(names);
      for (const unsigned jobs : {1U, 4U}) {
        const std::vector<Record> records = batch(names, jobs);
        ASSERT_EQ(records.size(), names.size()) << trace;
        for (std::size_t i = 0; i < names.size(); ++i) {
          const Record& record = records[i];
          const std::string& name = names[i];
          const std::string& from = row.made_from.at(name);
          EXPECT_EQ(record.file, path(name)) << trace << jobs;
          if (from.starts_with('!')) {
            EXPECT_EQ(record.status, ListStatus::diff_failed)
                << trace << jobs << name;
            // A bare "!" has size 1 and stands for no source; "!a-diff.002" is longer, and the
            // name after the mark is the source expected.
            EXPECT_EQ(record.rebuilt_from,
                      from.size() > 1 ? std::optional(path(from.substr(1)))
                                      : std::nullopt)
                << trace << jobs << name;
            continue;
          }
          EXPECT_EQ(record.status, ListStatus::ok)
              << trace << jobs << name << ": " << record.reason;
          EXPECT_EQ(record.rebuilt_from,
                    from.empty() ? std::nullopt : std::optional(path(from)))
              << trace << jobs << name;
          EXPECT_EQ(figures(record), figures_of(name.substr(0, 1) +
                                                name.substr(name.size() - 4)))
              << trace << jobs << name;
        }
      }
    } while (std::next_permutation(names.begin(), names.end()));
  }
}

}  // namespace
}  // namespace vork::lists
