/*
 * Runs the program inside the test process and checks its exit status and the text it sends to the
 * console. The helper run() joins a nodelist held in memory, an allocator that can fail at a
 * chosen request and a console that keeps its text into one RunEnvironment, then hands it to
 * run_vork. Two tests use the real file opener and heap instead, to reach the message for a name
 * that cannot be opened. The expected texts are built from the constants below, so new wording
 * there changes many tests at once.
 */
#include "classic/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vork {
namespace {

const std::string kBanner =
    "\x1b[H\x1b[J"
    "                         VORK v1.00 - Nodelist Analizer!\n"
    "          Modem speed and capability statistics for FidoNet nodelists\n"
    "                              Portable C++ edition\n"
    "\n";
// Stands on screen row 5, as the banner takes four lines. Counting columns from 1, the zone figure
// fills 18 to 20, the region figure 31 to 33 and the net figure 42 to 45.
const std::string kProgress = "Working on Zone:   0  Region:   0  Net:     0";
const std::string kOutOfMemory = "\nvork:  Out of memory!\n";

struct Outcome {
  int status;
  std::string output;
};

// One whole run in memory on `nodelist`, named "list.nl".
Outcome run(const std::string& nodelist, bool terminal = false,
            std::uint64_t first_failing_allocation = FailingAllocator::kNever,
            std::size_t fail_reading_after = MemorySource::kNeverFails,
            std::vector<const char*> arguments = {"vork", "list.nl"}) {
  CapturingConsole console(terminal);
  FailingAllocator allocator(first_failing_allocation);
  MemoryOpener files(nodelist, fail_reading_after);
  RunEnvironment environment{console, allocator, files, 42};
  const int status = run_vork(static_cast<int>(arguments.size()),
                              arguments.data(), environment);
  return {status, console.text()};
}

// Runs to the very end of the output, so a comparison also shows that nothing follows the
// duplicates line, not even a line feed. With no such line, substr throws and the test fails.
std::string report_tail(const std::string& output) {
  return output.substr(output.rfind("Duplicate nodelist entries:"));
}

TEST(Driver, WithoutAnArgumentPrintsTheUsageLine) {
  const Outcome outcome = run("", false, FailingAllocator::kNever,
                              MemorySource::kNeverFails, {"vork"});
  EXPECT_EQ(outcome.status, kExitUsage);
  EXPECT_EQ(outcome.output, kBanner + "Syntax:  vork <nodelist filename>\n");
}

TEST(Driver, AFileThatCannotBeOpenedEndsWithItsNameAsTyped) {
  CapturingConsole console;
  HeapAllocator heap;
  FileOpener files;
  RunEnvironment environment{console, heap, files, 0};
  const char* arguments[] = {"vork", "-no such \xe9.nl", "ignored"};
  EXPECT_EQ(run_vork(3, arguments, environment), kExitFailure);
  EXPECT_EQ(console.text(),
            kBanner + "vork:  Error opening -no such \xe9.nl!\n");
}

TEST(Driver, ALongNameIsShownWhole) {
  CapturingConsole console;
  HeapAllocator heap;
  FileOpener files;
  RunEnvironment environment{console, heap, files, 0};
  // Too long for a modest fixed buffer, and ending in printf directives that must come out as
  // plain text.
  const std::string name = "/no/such/" + std::string(5000, 'n') + "%s%d";
  const char* arguments[] = {"vork", name.c_str()};
  EXPECT_EQ(run_vork(2, arguments, environment), kExitFailure);
  EXPECT_EQ(console.text(), kBanner + "vork:  Error opening " + name + "!\n");
}

TEST(Driver, NoMemoryForTheRootIsTheOnlyOutput) {
  // The root takes the first two allocations before the banner is written, so failing either
  // leaves the message alone on the console.
  for (std::uint64_t failing : {1U, 2U}) {
    const Outcome outcome = run(",1,a,b,c,1-2-3,9600\n", false, failing);
    EXPECT_EQ(outcome.status, kExitFailure);
    EXPECT_EQ(outcome.output, kOutOfMemory);
  }
}

TEST(Driver, NoMemoryLaterEndsWithoutAReport) {
  std::string nodelist;
  for (int i = 0; i < 100; ++i) {
    nodelist += ",1,a,b,c,1-2-" + std::to_string(i) + ",9600\n";
  }
  const Outcome outcome = run(nodelist, false, 3);
  EXPECT_EQ(outcome.status, kExitFailure);
  EXPECT_EQ(outcome.output, kBanner + kProgress + kOutOfMemory);
}

TEST(Driver, AReadFailureEndsWithoutAReport) {
  const std::string nodelist = "Zone,2,a\n,1,a,b,c,1-2-3,9600\n";
  for (std::size_t after :
       {std::size_t{0}, std::size_t{14}, std::size_t{9}, nodelist.size()}) {
    const Outcome outcome =
        run(nodelist, false, FailingAllocator::kNever, after);
    EXPECT_EQ(outcome.status, kExitFailure) << "failing after " << after;
    // "Zone,2,a" and its line feed take 9 bytes: a failure from there on comes after the zone was
    // shown, an earlier one before.
    const std::string figures = after >= 9 ? "  2" : "";
    EXPECT_EQ(outcome.output, kBanner + kProgress + figures +
                                  "\nvork:  Error reading list.nl!\n")
        << "failing after " << after;
  }
}

TEST(Driver, AnEmptyListReportsZeros) {
  for (const char* nodelist : {"", "\x1a,1,a,b,c,1-2-3,9600\n", ";only\n"}) {
    const Outcome outcome = run(nodelist);
    EXPECT_EQ(outcome.status, kExitReport);
    EXPECT_NE(outcome.output.find("9600:    0 ( 0.00000%) "),
              std::string::npos);
    EXPECT_EQ(report_tail(outcome.output),
              "Duplicate nodelist entries:    0 (Not counted)");
  }
}

TEST(Driver, DuplicatesAreCountedAndLeftOutOfTheTally) {
  // Three of the six entries count: the first 1-2-3 and both -Unpublished- ones, which never match
  // each other. The second and third 1-2-3 and the empty number are the three duplicates. So 2400
  // has 2 of 3, expected as 66.66666 and not rounded up to 66.66667.
  const Outcome outcome =
      run(",1,a,b,c,1-2-3,9600,HST\n"
          "Hub,2,a,b,c,1-2-3,2400\n"
          "Pvt,3,a,b,c,-Unpublished-,2400\n"
          ",4,a,b,c,-Unpublished-,2400\n"
          ",5,a,b,c,,1200\n"  // the empty number is always known
          ",6,a,b,c,1-2-3,300");
  EXPECT_EQ(outcome.status, kExitReport);
  EXPECT_NE(outcome.output.find("     300:    0 ( 0.00000%)  1200:    0 ( "
                                "0.00000%)  2400:    2 (66.66666%)\n"),
            std::string::npos);
  EXPECT_EQ(report_tail(outcome.output),
            "Duplicate nodelist entries:    3 (Not counted)");
}

TEST(Driver, TheLastLineCountsOnceWithOrWithoutALineFeed) {
  for (const char* nodelist :
       {",1,a,b,c,1-2-3,9600\n", ",1,a,b,c,1-2-3,9600"}) {
    const Outcome outcome = run(nodelist);
    EXPECT_NE(outcome.output.find("9600:    1 (100.00000%)"),
              std::string::npos);
    EXPECT_EQ(report_tail(outcome.output),
              "Duplicate nodelist entries:    0 (Not counted)");
  }
}

TEST(Driver, ShowsOnlyFiguresThatChanged) {
  const Outcome outcome =
      run("Zone,1000,a\nZone,5,a\nRegion,12,a\nHost,-5,a\nZone,5,a\n"
          "Host,-5,a\nZone,0,a\n",
          true);
  // The second Zone,5 and the second Host,-5 add nothing, as those figures already stand. The
  // closing code puts the cursor back at the start of row 5.
  const std::string expected_progress =
      kProgress + "\x1b[5;18H1000\x1b[5;18H  5\x1b[5;31H 12\x1b[5;42H  -5" +
      "\x1b[5;18H  0\x1b[5;1H";
  EXPECT_EQ(outcome.output.substr(0, kBanner.size() + expected_progress.size()),
            kBanner + expected_progress);
}

TEST(Driver, RedirectedOutputHoldsNoCursorPlacement) {
  const Outcome outcome = run("Zone,3,a\nHost,40000,a\n");
  // Ten characters: "  3", then "40000", which outgrows its width of four, then two blanks that
  // begin the report.
  EXPECT_EQ(outcome.output.substr(0, kBanner.size() + kProgress.size() + 10),
            kBanner + kProgress + "  340000  ");
  EXPECT_EQ(outcome.output.find("\x1b[", kBanner.size()), std::string::npos);
}

}  // namespace
}  // namespace vork
