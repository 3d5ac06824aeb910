// Sweeps over every allocation of the phone-number register and every byte
// position of the nodelist, making each fail in turn.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "classic/driver.h"

namespace vork {
namespace {

std::string sample_nodelist() {
  std::ifstream in(VORK_SAMPLE_NODELIST, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Outcome {
  int status;
  std::string output;
};

Outcome run(const std::string& nodelist, FailingAllocator& allocator,
            std::size_t fail_reading_after = MemorySource::kNeverFails) {
  CapturingConsole console;
  MemoryOpener files(nodelist, fail_reading_after);
  RunEnvironment environment{console, allocator, files, 99};
  const char* arguments[] = {"vork", "sample.nodelist"};
  const int status = run_vork(2, arguments, environment);
  return {status, console.text()};
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(FailureSweep, EveryRegisterAllocationCanFail) {
  const std::string nodelist = sample_nodelist();
  ASSERT_FALSE(nodelist.empty()) << "the sample nodelist is missing";
  FailingAllocator counting;
  const Outcome whole = run(nodelist, counting);
  ASSERT_EQ(whole.status, kExitReport);
  const std::uint64_t allocations = counting.requests();
  ASSERT_GE(allocations, 4U);

  const std::string message = "\nvork:  Out of memory!\n";
  for (std::uint64_t n = 1; n <= allocations; ++n) {
    FailingAllocator failing(n);
    const Outcome outcome = run(nodelist, failing);
    EXPECT_EQ(outcome.status, kExitFailure) << "allocation " << n;
    EXPECT_TRUE(ends_with(outcome.output, message)) << "allocation " << n;
    EXPECT_EQ(outcome.output.find("Modem Speed breakdown"), std::string::npos)
        << "allocation " << n;
    EXPECT_EQ(outcome.output.find(message),
              outcome.output.size() - message.size())
        << "allocation " << n << ": one message, nothing after it";
    if (n <= 2) {
      EXPECT_EQ(outcome.output, message) << "the root's allocation " << n;
    }
  }
}

// What a run prints before its report, or before the message that ends it.
std::string before_ending(const std::string& output, const std::string& end) {
  const std::size_t at = output.find(end);
  return at == std::string::npos ? output : output.substr(0, at);
}

constexpr const char* kReportStart =
    "                              Modem Speed breakdown\n\n";

TEST(FailureSweep, AReadFailureAtAnyByteEndsWithTheReadMessage) {
  const std::string nodelist = sample_nodelist();
  const std::string message = "\nvork:  Error reading sample.nodelist!\n";
  // The sample ends with byte 26, which ends the text: nothing is read after
  // it, so a failure there goes unseen, as it should.
  ASSERT_EQ(nodelist.back(), '\x1a');
  for (std::size_t n = 0; n < nodelist.size(); ++n) {
    FailingAllocator heap;
    const Outcome outcome = run(nodelist, heap, n);
    ASSERT_EQ(outcome.status, kExitFailure) << "failing after byte " << n;
    ASSERT_TRUE(ends_with(outcome.output, message))
        << "failing after byte " << n;
    ASSERT_EQ(outcome.output.find("Modem Speed breakdown"), std::string::npos);

    // Every line read whole before the failure was examined: up to the
    // message, the run shows what a run on the text cut after its last whole
    // line shows before its report.
    const std::size_t last_line_feed = nodelist.rfind('\n', n == 0 ? 0 : n - 1);
    const std::string whole_lines =
        last_line_feed == std::string::npos || last_line_feed >= n
            ? std::string()
            : nodelist.substr(0, last_line_feed + 1);
    FailingAllocator other_heap;
    const Outcome cut = run(whole_lines, other_heap);
    ASSERT_EQ(cut.status, kExitReport) << "cut after byte " << n;
    ASSERT_EQ(before_ending(outcome.output, message),
              before_ending(cut.output, kReportStart))
        << "failing after byte " << n;
  }
}

// A whole line shorter than the reader's look at a line's start, right
// before the failing read, still sets its figure.
TEST(FailureSweep, AShortWholeLineBeforeAFailureIsExamined) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"Zone,5\n", "  5"},
      {"Host,6\r\n", "   6"},
      {",1,a,b,c,d\nZone,7\n", "  7"},
  };
  for (const Case& c : cases) {
    FailingAllocator heap;
    const std::string text = c.text;
    const Outcome outcome = run(text, heap, text.size());
    EXPECT_EQ(outcome.status, kExitFailure) << c.text;
    const std::string message = "\nvork:  Error reading sample.nodelist!\n";
    const std::string before = before_ending(outcome.output, message);
    EXPECT_TRUE(ends_with(before, c.shown)) << c.text << ": " << before;
  }
}

}  // namespace
}  // namespace vork
