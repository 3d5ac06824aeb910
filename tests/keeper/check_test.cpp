// vork --check on real files: a clean list gives nothing, each fault placed
// at a known line is reported at that line by its rule and by nothing else,
// a diff is checked as a diff, and the forms, the summary and the status
// are what a user and a script read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_run.h"
#include "weekly_lists.h"

namespace {

namespace fs = std::filesystem;
using vork::lists::testing::ProcessRun;
using vork::lists::testing::run_program;
using vork::lists::testing::ScratchFolder;

// One folder serves the whole test program: the static is made on the first call and stays until
// the program ends. Files put by one test are therefore still there in the next, so a name used
// twice, such as clean.lst, is simply written over, and a test should put what it needs itself.
const fs::path& scratch() {
  static const ScratchFolder folder("vork-check");
  return folder.path();
}

void put(const std::string& name, const std::string& bytes) {
  vork::lists::testing::write_file(scratch() / name, bytes);
}

// The program is run with the scratch folder as its third argument, and the tests name their lists
// by bare file name, so the messages compared below carry no folder.
ProcessRun run_vork(const std::vector<std::string>& arguments) {
  return run_program(VORK_BINARY, arguments, scratch());
}

// CRC-16 with the polynomial 2^16 + 2^12 + 2^5 + 1, as the standard sums
// a list.
std::uint16_t crc16(const std::string& bytes) {
  // The sum starts at 0 and is returned as it stands, with no last inversion. Starting at another
  // value would make the stated CRC wrong for the same lines.
  std::uint16_t crc = 0;
  for (const char c : bytes) {
    // The byte goes into the high eight bits, since the sum is taken from the highest bit down;
    // the eight rounds below then shift it out.
    crc ^= static_cast<std::uint16_t>(static_cast<unsigned char>(c) << 8);
    for (int bit = 0; bit < 8; ++bit) {
      // The top bit is tested before the shift loses it. That lost bit is the 2^16 term, so 0x1021
      // holds just the other three. A single byte 1 starts as 0x0100, is 0x8000 after seven
      // shifts, and the eighth leaves 0x1021.
      crc = (crc & 0x8000) != 0
                ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

// A list of lines: the first a header whose CRC is worked out from the
// rest (each line counted with CR LF, as the standard sums it), every line
// ended as `ends` says (CR LF unless named), then a byte 26.
struct ListText {
  // The lines stand without their line ends. There must be at least one, as text() reads lines[0]
  // without asking.
  std::vector<std::string> lines;
  std::vector<std::string> ends;  // by line; empty: CR LF
  // Written after the last line just as it is: empty leaves out the byte 26, and a longer text
  // puts bytes after it.
  std::string close = "\x1a";
  // When false, the lowest bit of the sum is turned over before it is written, so the stated CRC
  // is off by one and can never be right by chance.
  bool crc_right = true;

  // Works on copies and leaves the fields as they were. The CRC is summed again at each call, so a
  // test that changes a line after the first gets a header that still agrees, and the changed line
  // is the only fault in the list.
  std::string text() const {
    std::string body;
    // The header is left out of its own sum, hence the start at 1. CR LF is added here whatever
    // `ends` says, so a line written with a line feed alone breaks the line_end rule without
    // breaking the CRC as well.
    for (std::size_t i = 1; i < lines.size(); ++i) {
      body += lines[i] + "\r\n";
    }
    // Room enough: a 16-bit sum has at most five digits, 65535, and turning over its lowest bit
    // cannot take it past that.
    char crc[8];
    // Five digits with zeros in front, so a sum of 123 is stated as 00123.
    std::snprintf(crc, sizeof crc, "%05u",
                  static_cast<unsigned>(crc16(body) ^ (crc_right ? 0 : 1)));
    std::string first = lines[0];
    // A header gets its CRC only if it ends in a colon with a blank on both sides. A test that
    // wants a header with no CRC leaves that ending off, and a test that wants only the day number
    // missing keeps it.
    if (first.ends_with(" : ")) {
      first += crc;
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      out += i == 0 ? first : lines[i];
      // A line past the end of `ends`, or with an empty entry there, falls back to CR LF. Resizing
      // `ends` to reach one line therefore leaves the lines before it as they were.
      out += i < ends.size() && !ends[i].empty() ? ends[i] : "\r\n";
    }
    return out + close;
  }
};

// Sixteen lines, three of them starting with a semicolon, which leaves the 13 entries the
// summaries count. The tests below plant faults by line number, so a line put in or taken out here
// moves what they expect. The number 1 stands in nets 100, 101 and 200 on purpose: the same number
// in different nets is no repeated address.
ListText clean_list() {
  return {
      {
          ";A Test Nodelist for Friday, January 3, 1997 -- Day number 003 : ",
          ";S Every system here is invented.",
          "Zone,1,Zone_One,Earth,Zed_Zoner,1-555-000-0000,9600,CM",
          "Region,10,Region_Ten,West,Rob_Reg,1-555-000-0010,9600",
          "Host,100,Net_100,Town,Hal_Host,1-555-000-0100,9600,CM,XA",
          "Hub,1,Hub_One,Town,Hub_Op,1-555-000-0101,2400",
          ",2,Node_Two,Town,Nod_Two,1-555-000-0102,14400,V32B",
          "Pvt,3,Node_Three,Town,Pat_Pvt,-Unpublished-,300",
          "Hold,4,Node_Four,Town,Hol_Hold,1-555-000-0104,9600",
          "Down,5,Node_Five,Town,Dan_Down,1-555-000-0105,9600,",
          "Host,101,Net_101,City,Cy_Host,1-555-000-0200,9600",
          ",1,Node_One,City,Ona_One,1-555-000-0201,33600",
          "Zone,2,Zone_Two,Elsewhere,Zo_Two,2-555-000-0000,9600",
          "Host,200,Net_200,Far,Fa_Host,2-555-000-0200,9600",
          ",1,Far_One,Far,Fo_One,2-555-000-0201,2400",
          ";S End of list",
      },
      {}};
}

// The problems of a plain report as "LINE rule", in its order, and its
// summary line.
struct Report {
  std::vector<std::string> problems;
  // Stays empty when the output has no summary line, which then fails whatever compares it.
  std::string summary;
};

// Both kinds of line start with the list's name and a colon. A blank comes next in the summary, a
// line number in a problem. The severity is dropped from a problem, so the tests judge it by the
// exit status instead.
Report read_report(const std::string& name, const std::string& out) {
  Report report;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(name + ":")) {
      // A line of another shape is kept, marked, rather than passed over, so that unexpected
      // output makes the comparison of problems fail.
      report.problems.push_back("?? " + line);
      continue;
    }
    const std::string rest = line.substr(name.size() + 1);
    if (rest.starts_with(" ")) {
      report.summary = rest.substr(1);
      continue;
    }
    // For `7: error: keyword: ...` the three marks are found at 1, 8 and 17. The rule is then the
    // 7 characters from 10 on, and the problem is kept as "7 keyword".
    const std::size_t number_end = rest.find(": ");
    const std::size_t severity_end = rest.find(": ", number_end + 2);
    const std::size_t rule_end = rest.find(": ", severity_end + 2);
    report.problems.push_back(
        rest.substr(0, number_end) + " " +
        rest.substr(severity_end + 2, rule_end - severity_end - 2));
  }
  return report;
}

TEST(Check, ACleanListHasNoProblem) {
  put("clean.lst", clean_list().text());
  const ProcessRun run = run_vork({"--check", "clean.lst"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "clean.lst: 0 errors, 0 warnings, 13 entries\n");

  // The first week only: the later weeks add nodes at the very top, before
  // any Zone, which the structure rule reports.
  const vork::lists::testing::WeeklyLists weeks(3000, 5);
  put("generated.lst", weeks.list());
  const ProcessRun generated = run_vork({"--check", "generated.lst"});
  EXPECT_EQ(generated.status, 0);
  const Report report = read_report("generated.lst", generated.out);
  // Compared with an empty list rather than asked whether it is empty, so a failure prints the
  // problems found.
  EXPECT_EQ(report.problems, std::vector<std::string>{}) << generated.out;
}

TEST(Check, EachPlantedFaultIsReportedAtItsLineByItsRule) {
  struct Row {
    const char* fault;
    // A function and not a new line of text, because some faults lie in the line ends, the closing
    // byte or the CRC, or need several lines changed.
    std::function<void(ListText&)> plant;
    std::vector<std::string> expected;  // "LINE rule", in line order
  };
  // Takes the line number counted from 1, as the program reports it. The function it returns is
  // called long after `set` is done, so the number and the text must be captured by value.
  const auto set = [](std::size_t line, std::string text) {
    return [line, text](ListText& list) { list.lines[line - 1] = text; };
  };
  // Each row starts from a fresh clean_list(), and its line numbers are those of that list. Where
  // a single line breaks several rules at once, all of them are expected, in the order they are
  // reported.
  const std::vector<Row> rows = {
      {"no header", set(1, ";S Test Nodelist"), {"1 header"}},
      {"a header with no CRC",
       set(1, ";A Test Nodelist -- Day number 003"),
       {"1 header"}},
      {"a header with no day number",
       set(1, ";A Test Nodelist : "),
       {"1 header"}},
      {"a wrong CRC",
       [](ListText& list) { list.crc_right = false; },
       {"1 crc"}},
      {"a line feed alone",
       [](ListText& list) {
         list.ends.resize(7);
         list.ends[6] = "\n";
       },
       {"7 line_end"}},
      {"no byte 26", [](ListText& list) { list.close = ""; }, {"16 eof"}},
      {"bytes after the byte 26",
       [](ListText& list) { list.close = "\x1a\r\n"; },
       {"16 eof"}},
      {"a long line",
       set(12, ",1,Node_One,City,Ona_One,1-555-000-0201,33600," +
                   std::string(120, 'X')),
       {"12 line_length"}},
      {"a byte above 127",
       set(9, "Hold,4,Node_Four,T\xE9wn,Hol_Hold,1-555-000-0104,9600"),
       {"9 non_ascii"}},
      {"a control character",
       set(9, "Hold,4,Node_Four,T\x01wn,Hol_Hold,1-555-000-0104,9600"),
       {"9 non_ascii"}},
      {"no keyword",
       set(7, "Point,2,Node_Two,Town,Nod_Two,1-555-000-0102,9600"),
       {"7 keyword"}},
      {"a keyword in the wrong case",
       set(9, "HOLD,4,Node_Four,Town,Hol_Hold,1-555-000-0104,9600"),
       {"9 keyword"}},
      {"a number with a letter",
       set(9, "Hold,x4,Node_Four,Town,Hol_Hold,1-555-000-0104,9600"),
       {"9 number"}},
      {"the number 0",
       set(9, "Hold,0,Node_Four,Town,Hol_Hold,1-555-000-0104,9600"),
       {"9 number"}},
      {"a number past 32767",
       set(9, "Hold,40000,Node_Four,Town,Hol_Hold,1-555-000-0104,9600"),
       {"9 number"}},
      {"too few fields", set(10, "Down,6,Node_Five,Town"), {"10 fields"}},
      {"too few fields and a repeated address",
       set(10, "Down,4,Node_Five"),
       {"10 fields", "10 duplicate_address"}},
      {"too few fields and no keyword",
       set(10, "Point,6"),
       {"10 keyword", "10 fields"}},
      {"a line of no fields at all",
       set(10, "just some words"),
       {"10 keyword", "10 number", "10 fields", "10 blank"}},
      {"a blank in a field",
       set(12, ",1,Node_One,Big City,Ona_One,1-555-000-0201,33600"),
       {"12 blank"}},
      {"a repeated address",
       set(10, "Down,4,Node_Five,Town,Dan_Down,1-555-000-0105,9600"),
       {"10 duplicate_address"}},
      {"a node before any net",
       set(2, ",9,Early,Town,Ea_Rly,1-555-000-0009,9600"),
       {"2 structure"}},
      {"a Host before any Zone or Region",
       [](ListText& list) {
         list.lines.insert(list.lines.begin() + 2,
                           ",9,Early,Town,Ea_Rly,1-555-000-0009,9600");
         list.lines[1] = "Host,99,Net_99,Town,Ho_St,1-555-000-0099,9600";
         list.lines[2] = ";S the host above is a segment's top";
         list.lines.insert(list.lines.begin() + 3,
                           "Host,98,Net_98,Town,Ho_St,1-555-000-0098,9600");
       },
       {"4 structure"}},
      {"a Region number used twice in a zone",
       set(11, "Region,10,Region_Ten,West,Rob_Reg,1-555-000-0010,9600"),
       {"11 structure"}},
      {"a Host number that is a Region's",
       set(14, "Host,2,Net_2,Far,Fa_Host,2-555-000-0200,9600"),
       {"14 structure"}},
      {"a Zone number used twice",
       set(13, "Zone,1,Zone_Two,Elsewhere,Zo_Two,2-555-000-0000,9600"),
       {"13 structure"}},
      {"a phone with a letter",
       set(7, ",2,Node_Two,Town,Nod_Two,1-555-000-O102,14400"),
       {"7 phone"}},
      {"a phone of one group",
       set(7, ",2,Node_Two,Town,Nod_Two,15550000102,14400"),
       {"7 phone"}},
      {"an odd speed",
       set(7, ",2,Node_Two,Town,Nod_Two,1-555-000-0102,1234"),
       {"7 speed"}},
      {"a Pvt node with a phone",
       set(8, "Pvt,3,Node_Three,Town,Pat_Pvt,1-555-000-0103,300"),
       {"8 pvt_phone"}},
      {"a sysop's name past 36 characters",
       set(9, "Hold,4,Node_Four,Town," + std::string(37, 'S') +
                  ",1-555-000-0104,9600"),
       {"9 field_length"}},
  };
  for (const Row& row : rows) {
    // Made anew for each row, so that no fault is carried into the next.
    ListText list = clean_list();
    row.plant(list);
    put("faulty.lst", list.text());
    const ProcessRun run = run_vork({"--check", "faulty.lst"});
    const Report report = read_report("faulty.lst", run.out);
    // The whole list of problems is compared, so a fault that also sets off a second rule fails
    // here just as one that is missed.
    EXPECT_EQ(report.problems, row.expected) << row.fault << "\n" << run.out;
    // The status should be 1 as soon as one problem is an error and 0 when there are only
    // warnings. The rules named below are the warnings; a new warning rule must be added there, or
    // its rows will expect status 1.
    const bool has_error =
        std::any_of(row.expected.begin(), row.expected.end(),
                    [](const std::string& problem) {
                      // The blank in front ties the match to the start of the rule's name. "
                      // line_" covers both line_end and line_length, while " phone" does not match
                      // pvt_phone, which needs its own test.
                      return problem.find(" line_") == std::string::npos &&
                             problem.find(" eof") == std::string::npos &&
                             problem.find(" non_ascii") == std::string::npos &&
                             problem.find(" phone") == std::string::npos &&
                             problem.find(" pvt_phone") == std::string::npos &&
                             problem.find(" speed") == std::string::npos &&
                             problem.find(" field_length") == std::string::npos;
                    });
    EXPECT_EQ(run.status, has_error ? 1 : 0) << row.fault;
  }
}

TEST(Check, ADiffIsCheckedAsADiff) {
  struct Row {
    const char* fault;
    std::string diff;
    std::vector<std::string> expected;
  };
  const std::string head = ";A Test Nodelist -- Day number 003 : 12345\r\n";
  const std::vector<Row> rows = {
      {"none",
       head + "D1\r\nA1\r\n;A Next -- Day number 010 : 00001\r\nC5\r\n",
       {}},
      {"no command", head + "D1\r\nA1\r\n;A Next : 1\r\nX5\r\n", {"5 command"}},
      {"a count of 0", head + "C1\r\nC0\r\n", {"3 command"}},
      {"a count past 32767", head + "C1\r\nC40000\r\n", {"3 command"}},
      {"an A past the end", head + "C1\r\nA3\r\n,1\r\n", {"3 count"}},
      {"a byte 26", head + "C1\r\nC2\r\n\x1a", {"3 eof"}},
      {"a line feed alone", head + "C1\n", {"2 line_end"}},
  };
  for (const Row& row : rows) {
    put("NODEDIFF.010", row.diff);
    const ProcessRun run = run_vork({"--check", "NODEDIFF.010"});
    const Report report = read_report("NODEDIFF.010", run.out);
    EXPECT_EQ(report.problems, row.expected) << row.fault << "\n" << run.out;
    // A list's summary counts entries, so the word "command" shows that the file was taken for a
    // diff.
    EXPECT_NE(report.summary.find(" command"), std::string::npos)
        << report.summary;
  }
}

TEST(Check, JsonIsOneObjectAProblemAndOneAList) {
  ListText list = clean_list();
  list.lines[6] = ",2,Node_Two,Town,Nod_Two,1-555-000-0102,1234";
  list.crc_right = false;
  put("json.lst", list.text());
  // The two options are given in both orders, and the output must be the same either way.
  for (const auto& arguments :
       {std::vector<std::string>{"--check", "--json", "json.lst"},
        std::vector<std::string>{"--json", "--check", "json.lst"}}) {
    const ProcessRun run = run_vork(arguments);
    EXPECT_EQ(run.status, 1);
    // The two CRC numbers are cut out of the output itself and put back into the expected text.
    // This holds the keys, their order and the wording, but not the numbers; that a wrong CRC is
    // noticed at all is what the planted faults test.
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
              R"({"file":"json.lst","member":null,"line":1,"severity":"error",)"
              R"("rule":"crc","message":"the header states CRC )" +
                  run.out.substr(run.out.find("CRC ") + 4,
                                 run.out.find(',', run.out.find("CRC ")) -
                                     run.out.find("CRC ") - 4) +
                  R"(, but the list's CRC is )" +
                  run.out.substr(run.out.find("CRC is ") + 7,
                                 run.out.find('"', run.out.find("CRC is ")) -
                                     run.out.find("CRC is ") - 7) +
                  R"("})");
    EXPECT_NE(run.out.find(R"({"file":"json.lst","member":null,"line":7,)"
                           R"("severity":"warning","rule":"speed",)"
                           R"("message":"the speed \"1234\" is none the )"
                           R"(standard lists"})"),
              std::string::npos)
        << run.out;
    // The object for the list comes after those of its problems and ends the output, line feed
    // included.
    EXPECT_TRUE(run.out.ends_with(
        R"({"file":"json.lst","member":null,"kind":"list","errors":1,)"
        R"("warnings":1,"entries":13})"
        "\n"))
        << run.out;
  }
}

TEST(Check, StatusAndMessagesAcrossLists) {
  ListText warned = clean_list();
  warned.lines[6] = ",2,Node_Two,Town,Nod_Two,1-555-000-0102,1234";
  put("warned.lst", warned.text());
  put("clean.lst", clean_list().text());
  // Warnings alone leave the status at 0.
  const ProcessRun only_warnings = run_vork({"--check", "warned.lst"});
  EXPECT_EQ(only_warnings.status, 0);
  EXPECT_EQ(read_report("warned.lst", only_warnings.out).summary,
            "0 errors, 1 warning, 13 entries");

  // The list that cannot be opened stands between two that can, to show that the ones after it are
  // still checked. Neither of those has an error, so the status 1 comes from the missing one
  // alone.
  const ProcessRun missing =
      run_vork({"--check", "clean.lst", "missing.lst", "warned.lst"});
  EXPECT_EQ(missing.status, 1);
  // rfind from position 0 is a test of how the text starts; what follows, the reason, is left
  // open.
  EXPECT_EQ(missing.err.rfind("vork:  missing.lst: cannot be opened", 0), 0U)
      << missing.err;
  EXPECT_NE(missing.out.find("clean.lst: 0 errors"), std::string::npos);
  EXPECT_NE(missing.out.find("warned.lst: 0 errors"), std::string::npos);

  // A command line with no list to check has a status of its own, 2, apart from the 1 of a list
  // with errors.
  const ProcessRun none = run_vork({"--check"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("no list named"), std::string::npos) << none.err;
}

TEST(Check, AnArchivesListsAreNamedByTheirMembers) {
  if (std::system("command -v zip >/dev/null") != 0) {
    GTEST_SKIP() << "no zip (Debian: zip)";
  }
  ListText faulty = clean_list();
  faulty.lines[6] = "Point,2,Node_Two,Town,Nod_Two,1-555-000-0102,9600";
  put("NODELIST.003", faulty.text());
  // The old archive is removed first, because zip adds to an archive that is already there. If the
  // commands fail the test stops here, as the run below would have nothing to read.
  ASSERT_EQ(std::system(("cd '" + scratch().string() +
                         "' && rm -f NODELIST.Z03 && zip -q NODELIST.Z03 "
                         "NODELIST.003")
                            .c_str()),
            0);
  const ProcessRun run = run_vork({"--check", "NODELIST.Z03"});
  EXPECT_EQ(run.status, 1);
  // The line number counts within the member, and the line with the unknown keyword is still one
  // of the 13 entries.
  EXPECT_EQ(run.out,
            "NODELIST.Z03(NODELIST.003):7: error: keyword: \"Point\" is no "
            "keyword of the standard\n"
            "NODELIST.Z03(NODELIST.003): 1 error, 0 warnings, 13 entries\n");
}

}  // namespace

namespace {

// A generated list of several slices, with its header made to state its
// CRC, and its lines as the fixture plants faults in them.
ListText sliced_list() {
  const vork::lists::testing::WeeklyLists weeks(9000, 11);
  ListText list;
  // Cut before the byte 26, which ListText adds again as its `close`; left in, it would come out
  // as one more line.
  std::istringstream text(weeks.list().substr(0, weeks.list().find('\x1a')));
  for (std::string line; std::getline(text, line);) {
    // getline takes off the line feed only. The carriage return must go too, since text() puts CR
    // LF after each line and would otherwise double it.
    line.pop_back();  // its carriage return
    list.lines.push_back(line);
  }
  // The ending with a colon and a blank is what makes text() add the CRC of these lines.
  list.lines[0] =
      ";A Test Nodelist for Friday, January 3, 1997 -- Day number 003 : ";
  return list;
}

TEST(Check, FaultsAcrossSlicesAreAtTheirLinesAndTheCrcIsWhole) {
  ListText list = sliced_list();
  // 2 << 18 is 524288 bytes. A smaller list might not be cut up at all, and the test would then
  // pass without trying anything.
  ASSERT_GT(list.text().size(), std::size_t{2} << 18)
      << "the list must cross several slices";
  // The list is first shown to have no problem as it is, so whatever the second run reports comes
  // from the faults planted below.
  put("sliced.lst", list.text());
  const ProcessRun clean = run_vork({"--check", "sliced.lst"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(read_report("sliced.lst", clean.out).problems,
            std::vector<std::string>{})
      << clean.out;

  // A node's net and the node again at the end, a blank and a line feed
  // alone in later slices: each at its line, and the CRC of the whole list
  // still holds.
  const std::size_t node = 8;  // the first node, in zone 1's own net
  // Stops the test if the generator no longer puts a plain node at this line, since the expected
  // problems rest on it.
  ASSERT_EQ(list.lines[node - 1].front(), ',') << list.lines[node - 1];
  // Goes back from the line above the node to the nearest Host or Zone line, which is the one that
  // gives the node its net.
  std::size_t net = node - 1;
  while (!list.lines[net - 1].starts_with("Host") &&
         !list.lines[net - 1].starts_with("Zone")) {
    --net;
  }
  // With N lines, the first line put in before the last becomes line N and the next N + 1. The
  // net's line must be repeated ahead of the node: without it the node would fall in the last net
  // of the list, where its address is no repeat.
  const std::size_t repeated_net = list.lines.size();  // before the last
  list.lines.insert(list.lines.end() - 1, list.lines[net - 1]);
  list.lines.insert(list.lines.end() - 1, list.lines[node - 1]);
  // The first line from 6000 on that has a sysop's name of the generated kind.
  std::size_t blank = 6000;
  while (list.lines[blank - 1].find(",Sysop_") == std::string::npos) {
    ++blank;
  }
  // The comma becomes a comma and a blank, so the field starts with a blank while the number of
  // fields stays the same.
  list.lines[blank - 1].replace(list.lines[blank - 1].find(",Sysop_"), 1, ", ");
  list.ends.resize(7000);
  list.ends[6999] = "\n";
  put("sliced.lst", list.text());
  const ProcessRun faulty = run_vork({"--check", "sliced.lst"});
  EXPECT_EQ(read_report("sliced.lst", faulty.out).problems,
            (std::vector<std::string>{
                std::to_string(blank) + " blank",
                "7000 line_end",
                std::to_string(repeated_net) + " structure",
                std::to_string(repeated_net + 1) + " duplicate_address",
            }))
      << faulty.out;
}

TEST(Check, StandardInputIsCheckedAsItComes) {
  const ProcessRun run =
      run_program(VORK_BINARY, {"--check", "-"}, scratch(),
                  vork::lists::testing::from_pipe(sliced_list().text()));
  EXPECT_EQ(run.status, 0) << run.err;
  // Compared from the first colon on, which leaves open the name that standard input is given.
  EXPECT_EQ(run.out.substr(run.out.find(':')),
            ": 0 errors, 0 warnings, 9000 entries\n")
      << run.out;
}

}  // namespace
