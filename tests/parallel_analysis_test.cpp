// Holds reading in slices, on any number of threads and with slice borders
// anywhere, to the line-by-line reading of NodelistReader: the whole output
// of a run (progress figures included, on a terminal too), its counts, its
// read failures and its census must be the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "classic/driver.h"
#include "engine/list_analysis.h"
#include "list_samples.h"

namespace vork {
namespace {

using testing_support::ListSample;

// One way to run the program over a list. The defaults are a run in slices on one thread, with the
// standard slice sizes and no read failure, so a test sets only what it varies.
struct Reading {
  Engine engine = Engine::slices;
  bool positional = true;  // read at offsets, as a regular file is
  unsigned jobs = 1;
  std::size_t slice_bytes = SliceSettings{}.slice_bytes;
  std::size_t line_reach = SliceSettings{}.line_reach;
  bool terminal = false;
  std::size_t fail_after = MemorySource::kNeverFails;
  ThreadStarter* threads = nullptr;  // null: the system's
};

// The text names the setup in failure messages. The thread starter is not part of it, so a test
// that limits threads has to add that figure itself.
std::string describe(const Reading& setup) {
  std::ostringstream out;
  out << (setup.engine == Engine::reference ? "reference" : "slices")
      << (setup.positional ? ", positional" : ", in turn") << ", jobs "
      << setup.jobs << ", slices of " << setup.slice_bytes << ", reach "
      << setup.line_reach << (setup.terminal ? ", terminal" : "");
  if (setup.fail_after != MemorySource::kNeverFails) {
    out << ", failing after " << setup.fail_after;
  }
  return out.str();
}

struct Outcome {
  int status = 0;
  std::string output;
  RunTotals totals;
};

Outcome run(const std::string& list, const Reading& setup,
            Allocator& allocator) {
  CapturingConsole console(setup.terminal);
  MemoryOpener files(list, setup.fail_after, setup.positional);
  Outcome outcome;
  // The run writes its totals straight into the outcome through this pointer, so the outcome is
  // declared first and outlives the run.
  RunEnvironment environment{console, allocator, files, 77, &outcome.totals};
  environment.jobs = setup.jobs;
  environment.slicing.slice_bytes = setup.slice_bytes;
  environment.slicing.line_reach = setup.line_reach;
  // Every thread asked for reads, however small the list.
  environment.slicing.bytes_per_thread = 1;
  environment.engine = setup.engine;
  environment.threads = setup.threads;
  const char* arguments[] = {"vork", "list.nl"};
  outcome.status = run_vork(2, arguments, environment);
  // Taken after the run has ended, so it holds the whole output, messages of a failed run
  // included.
  outcome.output = console.text();
  return outcome;
}

// A heap of its own for each run, for the tests that do not measure or limit memory.
Outcome run(const std::string& list, const Reading& setup) {
  HeapAllocator heap;
  return run(list, setup, heap);
}

// Gives the outcome the sliced runs are held to. The terminal setting and the failure point must
// be those of the run compared with it, as both can change the output.
Outcome reference_run(const std::string& list, bool terminal = false,
                      std::size_t fail_after = MemorySource::kNeverFails) {
  Reading setup;
  setup.engine = Engine::reference;
  setup.positional = false;
  setup.terminal = terminal;
  setup.fail_after = fail_after;
  return run(list, setup);
}

// True when the run in slices gave the reference's output and counts.
bool same_as_reference(const ListSample& list, const Reading& setup,
                       const Outcome& expected) {
  // The expectations print each difference, and the returned value lets a caller stop its loops
  // with ASSERT_TRUE at the first setup that differs, instead of repeating one fault for hundreds
  // of setups.
  const Outcome got = run(list.bytes, setup);
  const std::string where = list.name + ": " + describe(setup);
  EXPECT_EQ(got.status, expected.status) << where;
  EXPECT_EQ(got.output, expected.output) << where;
  EXPECT_EQ(got.totals.ctrs, expected.totals.ctrs) << where;
  EXPECT_EQ(got.totals.dup_numbers, expected.totals.dup_numbers) << where;
  return got.status == expected.status && got.output == expected.output &&
         got.totals.ctrs == expected.totals.ctrs &&
         got.totals.dup_numbers == expected.totals.dup_numbers;
}

// Slice sizes that put a slice border at the start of every line (the
// first dozens), and a few that fall anywhere.
std::vector<std::size_t> slice_sizes_for(const std::string& bytes) {
  // The set drops sizes that occur twice and sorts the rest. Nine sizes are fixed, so line starts
  // add up to 51 more. In "abcdef\ng\n" the line feeds lie at 6 and 8, which adds 7 and 9; with
  // slices of 7 bytes the second begins at the g.
  std::set<std::size_t> sizes = {1, 2, 3, 5, 8, 13, 64, 100, 4096};
  for (std::size_t at = 0; at < bytes.size() && sizes.size() < 60; ++at) {
    if (bytes[at] == '\n') {
      sizes.insert(at + 1);
    }
  }
  return {sizes.begin(), sizes.end()};
}

std::vector<ListSample> small_lists() {
  std::vector<ListSample> lists = testing_support::rule_lists();
  for (ListSample& list : testing_support::seed_lists()) {
    lists.push_back(std::move(list));
  }
  return lists;
}

TEST(SlicedReading, SmallListsAsTheReferenceWhereverSlicesBegin) {
  for (const ListSample& list : small_lists()) {
    // Output on a terminal is not that of a redirected run, so each list needs two references.
    // Both are made once, outside the loop over slice sizes.
    const Outcome redirected = reference_run(list.bytes);
    const Outcome on_terminal = reference_run(list.bytes, true);
    for (const std::size_t slice : slice_sizes_for(list.bytes)) {
      for (const unsigned jobs : {1U, 2U, 3U, 8U}) {
        Reading setup;
        setup.jobs = jobs;
        setup.slice_bytes = slice;
        ASSERT_TRUE(same_as_reference(list, setup, redirected));
      }
      // The terminal run takes three threads, so progress has to come out in the reference's order
      // although several threads read.
      Reading terminal;
      terminal.jobs = 3;
      terminal.slice_bytes = slice;
      terminal.terminal = true;
      ASSERT_TRUE(same_as_reference(list, terminal, on_terminal));
      // Lines that reach past a slice's reach go on line by line.
      Reading short_reach;
      short_reach.jobs = 2;
      short_reach.slice_bytes = slice;
      short_reach.line_reach = 2;
      ASSERT_TRUE(same_as_reference(list, short_reach, redirected));
      // Without reading at offsets the source is taken from front to back; the jobs stay at their
      // default of one.
      Reading in_turn;
      in_turn.positional = false;
      in_turn.slice_bytes = slice;
      ASSERT_TRUE(same_as_reference(list, in_turn, redirected));
    }
  }
}

TEST(SlicedReading, ReadFailuresEndAsTheReferenceEnds) {
  for (const ListSample& list : small_lists()) {
    // These points fail before the first byte, after it, in the middle, before the last byte and
    // where the list ends. The last is still a failure, as the read that would find the end does
    // not succeed.
    std::set<std::size_t> failures = {0, 1, list.bytes.size() / 2,
                                      list.bytes.size() - 1, list.bytes.size()};
    for (std::size_t at = 0; at < list.bytes.size() && failures.size() < 40;
         ++at) {
      if (list.bytes[at] == '\n') {
        // For each line feed the reading fails just before it, just after it, and one byte into
        // the next line. The limit is tested before three points go in, so the set can end
        // slightly above 40.
        failures.insert({at, at + 1, at + 2});
      }
    }
    for (const std::size_t fail_after : failures) {
      const Outcome expected = reference_run(list.bytes, false, fail_after);
      // Small slices put the failure into a later slice, possibly while other threads read on. The
      // default size puts it inside the first slice of a small list. Several jobs are paired here
      // with positional reading only.
      for (const auto& [positional, jobs, slice] :
           {std::tuple{true, 3U, std::size_t{7}},
            std::tuple{true, 2U, std::size_t{64}},
            std::tuple{true, 1U, SliceSettings{}.slice_bytes},
            std::tuple{false, 1U, std::size_t{5}},
            std::tuple{false, 1U, SliceSettings{}.slice_bytes}}) {
        Reading setup;
        setup.positional = positional;
        setup.jobs = jobs;
        setup.slice_bytes = slice;
        setup.fail_after = fail_after;
        ASSERT_TRUE(same_as_reference(list, setup, expected));
      }
    }
  }
}

// A failed assertion leaves this function, not the test that called it, so the remaining lists are
// then skipped.
void expect_large_lists_as_reference(const std::vector<ListSample>& lists) {
  for (const ListSample& list : lists) {
    const Outcome expected = reference_run(list.bytes);
    for (const std::size_t slice :
         {std::size_t{4096}, std::size_t{65536}, SliceSettings{}.slice_bytes}) {
      for (const unsigned jobs : {1U, 2U, 3U, 8U}) {
        Reading setup;
        setup.jobs = jobs;
        setup.slice_bytes = slice;
        ASSERT_TRUE(same_as_reference(list, setup, expected));
      }
    }
    // One run for the source read in turn, one for lines that go past a reach of 2 bytes, and one
    // on a terminal, which needs a reference made on a terminal as well.
    Reading in_turn;
    in_turn.positional = false;
    ASSERT_TRUE(same_as_reference(list, in_turn, expected));
    Reading short_reach;
    short_reach.jobs = 3;
    short_reach.slice_bytes = 4096;
    short_reach.line_reach = 2;
    ASSERT_TRUE(same_as_reference(list, short_reach, expected));
    Reading terminal;
    terminal.jobs = 8;
    terminal.slice_bytes = 8192;
    terminal.terminal = true;
    ASSERT_TRUE(
        same_as_reference(list, terminal, reference_run(list.bytes, true)));
  }
}

TEST(SlicedReading, GeneratedListsAsTheReference) {
  expect_large_lists_as_reference(testing_support::generated_lists(20000));
}

TEST(SlicedReading, RealListsAsTheReference) {
  const std::vector<ListSample> lists = testing_support::real_lists();
  // A machine without the real lists skips the test instead of failing it or passing it without
  // having compared anything.
  if (lists.empty()) {
    GTEST_SKIP() << "no real nodelists at " << VORK_REAL_NODELISTS;
  }
  expect_large_lists_as_reference(lists);
}

TEST(SlicedReading, ALineLongerThanASliceReachesGoesOnLineByLine) {
  // With the sizes a real run uses.
  std::string bytes;
  for (int i = 0; i < 5000; ++i) {
    bytes += ",1,a,b,c,1-" + std::to_string(i % 3000) + ",9600,HST\n";
  }
  // The long line stands between two copies of the same entries, so numbers repeat across it, and
  // the Zone line after it changes the place for what follows. The last line shares its phone
  // number with the long one and has no line feed.
  const ListSample list{"a long line",
                        bytes + ",2,a,b,c,9-9," + std::string(700000, 'x') +
                            "\nZone,3\n" + bytes + ",3,a,b,c,9-9,300"};
  const Outcome expected = reference_run(list.bytes);
  for (const unsigned jobs : {1U, 3U}) {
    Reading setup;
    setup.jobs = jobs;
    ASSERT_TRUE(same_as_reference(list, setup, expected));
  }
  Reading in_turn;
  in_turn.positional = false;
  ASSERT_TRUE(same_as_reference(list, in_turn, expected));
}

TEST(SlicedReading, NoMemoryAnywhereEndsWithTheMessage) {
  const ListSample list = testing_support::generated_lists(3000).front();
  const std::string message = "\nvork:  Out of memory!\n";
  for (const bool positional : {true, false}) {
    Reading setup;
    setup.positional = positional;
    setup.jobs = positional ? 3 : 1;
    setup.slice_bytes = 4096;
    // The first run counts the requests of a run that succeeds. Each n from 1 up to that count
    // then gets a run of its own with a new allocator, so the shortage is met at each stage of the
    // work.
    FailingAllocator counting;
    ASSERT_EQ(run(list.bytes, setup, counting).status, kExitReport);
    const std::uint64_t allocations = counting.requests();
    for (std::uint64_t n = 1; n <= allocations; ++n) {
      FailingAllocator failing(n);
      const Outcome outcome = run(list.bytes, setup, failing);
      const std::string where =
          describe(setup) + ", allocation " + std::to_string(n);
      EXPECT_EQ(outcome.status, kExitFailure) << where;
      EXPECT_TRUE(outcome.output.ends_with(message)) << where;
      // These words belong to the report. Their absence shows that a run out of memory has not
      // printed its report before the message.
      EXPECT_EQ(outcome.output.find("Modem Speed"), std::string::npos) << where;
    }
  }
}

// The heap, with at most `budget` bytes given out at a time, as under a
// limit on the address space; it tells the most it ever gave out.
class BudgetAllocator final : public Allocator {
 public:
  // No sum of sizes can be greater than SIZE_MAX, so with this budget the check in allocate never
  // refuses and the allocator merely measures.
  static constexpr std::size_t kUnlimited = SIZE_MAX;
  explicit BudgetAllocator(std::size_t budget = kUnlimited) : budget_(budget) {}

  void* allocate(std::size_t size) override {
    // The bytes are claimed before the check, so that threads asking together cannot both slip
    // under the budget. With a budget of 100 and 60 held, two requests for 30 see 90 and 120; the
    // second is refused and gives its 30 back.
    const std::size_t now = held_.fetch_add(size) + size;
    if (now > budget_) {
      held_.fetch_sub(size);
      refused_.fetch_add(1);
      return nullptr;
    }
    std::size_t peak = peak_.load();
    // A failed exchange loads the current peak into the local variable, so the loop ends once this
    // thread's figure is stored or another thread has stored one at least as high.
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    // The size is kept in front of the block, because release is told only the address. The header
    // itself is not charged to the budget.
    auto* const block = static_cast<std::size_t*>(std::malloc(size + kHeader));
    if (block == nullptr) {
      held_.fetch_sub(size);
      return nullptr;
    }
    *block = size;
    return reinterpret_cast<char*>(block) + kHeader;
  }
  void release(void* block) override {
    // Steps back over the header to the address malloc gave. The block must therefore be one that
    // allocate returned, and not null. The size is read before the memory is freed.
    auto* const start =
        reinterpret_cast<std::size_t*>(static_cast<char*>(block) - kHeader);
    held_.fetch_sub(*start);
    std::free(start);
  }
  std::size_t peak() const { return peak_.load(); }
  // Counts refusals by the budget; a failure of malloc itself is not among them.
  std::size_t refused() const { return refused_.load(); }

 private:
  // The header is as large as the strictest basic alignment, so the address after it is aligned as
  // well as the one malloc returned.
  static constexpr std::size_t kHeader = alignof(std::max_align_t);
  std::size_t budget_;
  std::atomic<std::size_t> held_{0};
  std::atomic<std::size_t> peak_{0};
  std::atomic<std::size_t> refused_{0};
};

// Threads the system will not give are done without: however many start,
// and whichever start fails, the run prints what a run on one thread
// prints.
TEST(SlicedReading, ThreadsThatCannotStartAreDoneWithout) {
  std::vector<ListSample> lists = testing_support::generated_lists(20000);
  lists.push_back(small_lists().front());
  for (const ListSample& list : lists) {
    // Expected here is a run in slices on one thread, so a difference can come only from the
    // threads that did or did not start.
    Reading alone;
    alone.jobs = 1;
    alone.slice_bytes = 4096;
    const Outcome expected = run(list.bytes, alone);
    for (const unsigned started : {0U, 1U, 2U, 3U, 6U}) {
      LimitedThreads threads(started);
      Reading setup;
      setup.jobs = 8;
      setup.slice_bytes = 4096;
      setup.threads = &threads;
      ASSERT_TRUE(same_as_reference(list, setup, expected))
          << started << " threads started";
      // The threads were asked for up to the first the system refused.
      if (list.bytes.size() >= 8) {
        // Eight jobs lead to at most seven requests for a thread. With none allowed the first
        // request is refused and one was asked for; with three allowed it is four, with six it is
        // seven. A list under 8 bytes is left out, since at one byte per thread it cannot occupy
        // eight.
        EXPECT_EQ(threads.asked(), std::min(started + 1, 7U)) << list.name;
      }
    }
  }
}

// Each thread has slices of its own: many threads need more memory than
// one. Memory enough for one thread is enough for a run that asks for
// many, and gives the same output; memory too little for one thread ends
// with the message, however many were asked for.
TEST(SlicedReading, MemoryForOneThreadIsEnoughForMany) {
  const ListSample list = testing_support::generated_lists(20000).front();
  Reading alone;
  alone.slice_bytes = 16384;
  BudgetAllocator measuring;
  const Outcome expected = run(list.bytes, alone, measuring);
  ASSERT_EQ(expected.status, kExitReport);
  // The peak of the run on one thread becomes the exact budget below, with nothing to spare.
  const std::size_t one_thread = measuring.peak();

  Reading many = alone;
  many.jobs = 8;
  BudgetAllocator measuring_many;
  ASSERT_EQ(run(list.bytes, many, measuring_many).output, expected.output);
  // Guards the test itself: if eight threads needed no more than one, the limited run would never
  // have to do with fewer and would prove nothing.
  ASSERT_GT(measuring_many.peak(), one_thread)
      << "the test needs a run whose threads need more memory than one";

  BudgetAllocator enough(one_thread);
  const Outcome got = run(list.bytes, many, enough);
  EXPECT_EQ(got.status, kExitReport);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.totals.ctrs, expected.totals.ctrs);

  // Half of what one thread needs cannot be enough at any number of threads, so falling back has
  // to end in the message and not go on trying.
  BudgetAllocator too_little(one_thread / 2);
  const Outcome starved = run(list.bytes, many, too_little);
  EXPECT_EQ(starved.status, kExitFailure);
  EXPECT_TRUE(starved.output.ends_with("\nvork:  Out of memory!\n"));
}

// Long numbers, all different, fill the register's parts as the threads
// read: a run on many threads has its slices and starts, and runs out of
// memory on the way, where one thread has room. It begins again on fewer,
// and the progress figures it told already are not told again.
TEST(SlicedReading, ARunOutOfMemoryHalfwayGoesOnWithFewerThreads) {
  std::string bytes;
  char line[128];
  for (int i = 0; i < 200000; ++i) {
    // A Zone line comes before each 5000 entries, 40 in all, numbered from 0 to 39. They share the
    // number 1-1, while the entries' numbers all differ.
    if (i % 5000 == 0) {
      std::snprintf(line, sizeof line, "Zone,%d,a,b,c,1-1,300\n", i / 5000);
      bytes += line;
    }
    // The number is padded to 34 digits to make each one take room in the register. The largest
    // product, 199999 * 7919 = 1583792081, still fits a 32-bit int.
    std::snprintf(line, sizeof line, ",%d,a,b,c,1-555-%034d,9600,HST\n",
                  i % 100, i * 7919);
    bytes += line;
  }
  const ListSample list{"long numbers", bytes};
  Reading alone;
  alone.slice_bytes = 16384;
  BudgetAllocator measuring;
  const Outcome expected = run(list.bytes, alone, measuring);
  ASSERT_EQ(expected.status, kExitReport);

  Reading many = alone;
  many.jobs = 8;
  BudgetAllocator enough(measuring.peak());
  const Outcome got = run(list.bytes, many, enough);
  // Shows that the budget was really hit. Without a refusal the equal output below would say
  // nothing about beginning again.
  EXPECT_GT(enough.refused(), 0U) << "the run on many threads had room";
  EXPECT_EQ(got.status, kExitReport);
  EXPECT_EQ(got.output, expected.output);
  EXPECT_EQ(got.totals.ctrs, expected.totals.ctrs);
  EXPECT_EQ(got.totals.dup_numbers, expected.totals.dup_numbers);
}

// Records what an observer hears.
class Recorder final : public LocationObserver {
 public:
  void location_changed(const Location& now) override {
    // The figures are copied at each call, so the record keeps the order and number of the calls
    // as well as the places told.
    heard.push_back({now.Zone, now.Region, now.Host});
  }
  std::vector<std::array<std::int32_t, 3>> heard;
};

struct Pass {
  AnalysisEnd end;
  Analysis analysis;
  std::vector<std::array<std::int32_t, 3>> heard;
};

Pass reference_pass(const std::string& bytes, bool census) {
  HeapAllocator heap;
  MemorySource source(bytes);
  NodelistReader reader(source);
  PhoneRegister phones(heap, 5);
  // An expectation and not an assertion, because gtest's fatal assertions can be used only in
  // functions that return void.
  EXPECT_TRUE(phones.init_register());
  Recorder recorder;
  Pass pass{};
  AnalysisOptions options;
  options.census = census;
  // The reader, register and observer are put together by hand here, where analyse_list does it
  // from a setup. The register gets the same 5 that the sliced pass sets as its hash seed.
  pass.end = analyse(reader, phones, &recorder, options, pass.analysis);
  pass.heard = recorder.heard;
  return pass;
}

// The one call, in slices.
Pass sliced_pass(const std::string& bytes, bool census, bool positional,
                 unsigned jobs, std::size_t slice_bytes) {
  HeapAllocator heap;
  MemorySource source(bytes, MemorySource::kNeverFails,
                      MemorySource::kNeverFails, positional);
  Recorder recorder;
  AnalysisSetup setup;
  setup.allocator = &heap;
  setup.hash_seed = 5;
  setup.census = census;
  setup.jobs = jobs;
  setup.slicing.slice_bytes = slice_bytes;
  setup.slicing.bytes_per_thread = 1;
  Pass pass{};
  pass.analysis = analyse_list(source, &recorder, setup);
  // analyse_list returns the end inside its result. It is copied out so that both kinds of pass
  // can be compared field by field.
  pass.end = pass.analysis.end;
  pass.heard = recorder.heard;
  return pass;
}

// All figures are expected and none asserted, so a single differing pass shows everything that
// differs in it, the calls to the observer included.
void expect_same_pass(const Pass& got, const Pass& expected,
                      const std::string& where) {
  EXPECT_EQ(got.end, expected.end) << where;
  EXPECT_EQ(got.analysis.ctrs, expected.analysis.ctrs) << where;
  EXPECT_EQ(got.analysis.dup_numbers, expected.analysis.dup_numbers) << where;
  EXPECT_EQ(got.analysis.lines, expected.analysis.lines) << where;
  EXPECT_EQ(got.analysis.entries, expected.analysis.entries) << where;
  EXPECT_EQ(got.analysis.census.speeds, expected.analysis.census.speeds)
      << where;
  EXPECT_EQ(got.analysis.census.flags, expected.analysis.census.flags) << where;
  EXPECT_EQ(got.analysis.census.zones, expected.analysis.census.zones) << where;
  EXPECT_EQ(got.heard, expected.heard) << where;
}

TEST(SlicedReading, PassesCountLinesEntriesAndTheCensusAsTheReference) {
  std::vector<ListSample> lists = small_lists();
  for (ListSample& list : testing_support::generated_lists(5000)) {
    lists.push_back(std::move(list));
  }
  for (ListSample& list : testing_support::real_lists()) {
    lists.push_back(std::move(list));
  }
  for (const ListSample& list : lists) {
    for (const bool census : {false, true}) {
      const Pass expected = reference_pass(list.bytes, census);
      // The third setup asks for two jobs on a source that cannot be read at offsets, and must
      // still give the same figures.
      for (const auto& [positional, jobs, slice] :
           {std::tuple{false, 1U, std::size_t{7}},
            std::tuple{false, 1U, std::size_t{4096}},
            std::tuple{false, 2U, SliceSettings{}.slice_bytes},
            std::tuple{true, 3U, std::size_t{3000}},
            std::tuple{true, 1U, SliceSettings{}.slice_bytes}}) {
        expect_same_pass(
            sliced_pass(list.bytes, census, positional, jobs, slice), expected,
            list.name + (census ? ", census" : "") +
                (positional ? ", positional" : ", in turn") + ", jobs " +
                std::to_string(jobs) + ", slices of " + std::to_string(slice));
        // The comparison returns nothing, so the recorded failures are asked for here, and the
        // test ends after the first setup that differs.
        if (HasFailure()) {
          return;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vork
