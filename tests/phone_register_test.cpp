/*
 * Checks that a register of phone numbers tells first sightings from repeats, lets unpublished
 * entries through, and holds up when memory runs out or is barely aligned. Table-driven cases go
 * through register_all, which builds a fresh register per call, while the larger tests drive a
 * register directly and read its counters. In both, init_register must succeed before a number is
 * registered, and the allocator is declared first so that it outlives the register using it. The
 * last three tests need no register: they check the arithmetic of chunks, references and index
 * sizes through its static functions.
 */
#include "register/phone_register.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vork {
namespace {

using Outcome = PhoneRegister::Outcome;

// Registers the numbers in turn and gives each one's outcome.
std::vector<Outcome> register_all(const std::vector<std::string>& numbers,
                                  std::uint64_t seed = 1) {
  HeapAllocator heap;
  PhoneRegister phones(heap, seed);
  // EXPECT rather than ASSERT, because gtest's fatal checks can only stand in a function that
  // returns void.
  EXPECT_TRUE(phones.init_register());
  std::vector<Outcome> outcomes;
  for (const std::string& number : numbers) {
    outcomes.push_back(phones.register_phone(number));
  }
  return outcomes;
}

constexpr Outcome S = Outcome::stored;
constexpr Outcome D = Outcome::duplicate;
constexpr Outcome X = Outcome::exempt;

struct Case {
  const char* name;
  std::vector<std::string> numbers;
  std::vector<Outcome> expected;
};
// gtest finds this by argument-dependent lookup and prints a failing case by its name instead of
// dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RegisterCases : public testing::TestWithParam<Case> {};

TEST_P(RegisterCases, TellsDuplicates) {
  const Case& c = GetParam();
  // The outcomes must not depend on the seed, so each case runs on a new register for each of the
  // three.
  for (std::uint64_t seed : {0ULL, 1ULL, 0xdeadbeefULL}) {
    EXPECT_EQ(register_all(c.numbers, seed), c.expected) << "seed " << seed;
  }
}

// The lambda turns each case's name into part of the test's name, so names must be unique and hold
// only letters, digits and underscores. Each outcome stands at its number's position: in the case
// of blanks and dashes, six spellings are stored and only the seventh, equal to the first, is a
// duplicate.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RegisterCases,
    testing::Values(
        Case{"repeats_are_duplicates",
             {"1-416-555-0123", "1-416-555-0123", "1-416-555-0123"},
             {S, D, D}},
        Case{"empty_number_is_a_duplicate_even_the_first", {"", ""}, {D, D}},
        Case{"unpublished_is_exempt_in_any_case",
             {"-Unpublished-", "-UNPUBLISHED-", "-unpublished-",
              "-Unpublished-\n", "-Unpublished-xyz", "-Unpublished-"},
             {X, X, X, X, X, X}},
        Case{"near_markers_are_ordinary_numbers",
             {"-Unpublished", "-Unpublished", "x-Unpublished-",
              "x-Unpublished-", "Unpublished", "Unpublished"},
             {S, D, S, D, S, D}},
        Case{"an_exempt_entry_leaves_the_register_alone",
             {"1-2-3", "-Unpublished-", "1-2-3"},
             {S, X, D}},
        Case{"numbers_differ_by_case_blanks_dashes_and_length",
             {"1-A-2", "1-a-2", "1-A-2 ", "1A2", "1-A-2\n", "1-A-", "1-A-2"},
             {S, S, S, S, S, S, D}},
        Case{"a_prefix_of_a_number_is_another_number",
             {"1-416", "1-416-555", "1-416", "1-416-555"},
             {S, S, D, D}},
        Case{"bytes_above_127_compare_as_bytes",
             {"\xe9", "\xc9", "\xe9"},
             {S, S, D}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(PhoneRegister, CountsDuplicatesAndKeepsOneCopyPerNumber) {
  HeapAllocator heap;
  PhoneRegister phones(heap, 7);
  ASSERT_TRUE(phones.init_register());
  // The first round stores 5000 numbers and the next two meet them again, which makes the 2 * 5000
  // duplicates expected below.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5000; ++i) {
      phones.register_phone("1-555-" + std::to_string(i));
    }
  }
  EXPECT_EQ(phones.dup_numbers(), 2 * 5000);
  EXPECT_EQ(phones.size(), 5000U + 1);  // and the empty number
}

// Ascending numbers are what made the old search tree slow; they must give
// the same answers as any order.
TEST(PhoneRegister, AscendingAndShuffledNumbersGiveTheSameAnswers) {
  std::vector<std::string> ascending;
  for (int i = 0; i < 20000; ++i) {
    // Starting at 100000 keeps every number at six digits, so text order and numeric order agree,
    // from 1-100000 to 1-119999.
    ascending.push_back("1-" + std::to_string(100000 + i));
  }
  std::vector<std::string> twice = ascending;
  // The second half runs backwards through the same numbers, so the register meets each one again
  // in descending order. Positions below 20000 must be stored, the rest duplicates.
  twice.insert(twice.end(), ascending.rbegin(), ascending.rend());
  const std::vector<Outcome> outcomes = register_all(twice);
  for (std::size_t i = 0; i < twice.size(); ++i) {
    ASSERT_EQ(outcomes[i], i < ascending.size() ? S : D) << twice[i];
  }
}

TEST(PhoneRegister, EveryAllocationCanFail) {
  // Find how many allocations 1000 distinct numbers take.
  std::vector<std::string> numbers;
  for (int i = 0; i < 1000; ++i) {
    numbers.push_back("49-69-" + std::to_string(1000000 + i));
  }
  // This run is expected to get all the memory it asks for. The later runs use the same seed and
  // numbers, so they repeat its requests and their failure point can be chosen from its total.
  FailingAllocator counting;
  {
    PhoneRegister phones(counting, 3);
    ASSERT_TRUE(phones.init_register());
    for (const std::string& number : numbers) {
      ASSERT_EQ(phones.register_phone(number), S);
    }
  }
  const std::uint64_t total = counting.requests();
  // With at least 3 requests, total / 2 is never zero and the last case lies beyond the two
  // requests that init_register may make.
  ASSERT_GE(total, 3U) << "an index, an arena chunk and some growth";

  for (std::uint64_t n :
       {std::uint64_t{1}, std::uint64_t{2}, total / 2, total}) {
    FailingAllocator failing(n);
    PhoneRegister phones(failing, 3);
    // Early failures show up here as a false return, and there is then no register to fill. A
    // failure with a larger n would mean that setting up takes more than two requests.
    if (!phones.init_register()) {
      EXPECT_LE(n, 2U) << "only the first two allocations are the root's";
      continue;
    }
    bool ran_out = false;
    // Until the failing request comes, each distinct number must be stored as usual. Since n is at
    // most total, it must come before the numbers run out.
    for (const std::string& number : numbers) {
      const Outcome outcome = phones.register_phone(number);
      if (outcome == Outcome::out_of_memory) {
        ran_out = true;
        break;
      }
      ASSERT_EQ(outcome, S);
    }
    EXPECT_TRUE(ran_out) << "allocation " << n << " of " << total;
  }
}

// The heap, but every block lies kBlockAlignment past an address aligned to
// twice that: aligned as the contract promises and no further. A register
// that counted on more would misalign its accesses, which the sanitizer
// build reports.
class LeastAlignedAllocator final : public Allocator {
 public:
  // If the heap aligns its blocks for max_align_t, they are aligned to twice kBlockAlignment, and
  // adding kBlockAlignment once spoils just the larger alignment. With 8 and 16, for example, a
  // block at 0x1000 is handed out as 0x1008.
  static_assert(alignof(std::max_align_t) >= 2 * kBlockAlignment);

  void* allocate(std::size_t size) override {
    // The extra kBlockAlignment bytes make up for the shift, so the caller still has `size` bytes.
    // A null must pass through unshifted, or a failed request would look like a usable block.
    char* block = static_cast<char*>(heap_.allocate(size + kBlockAlignment));
    return block == nullptr ? nullptr : block + kBlockAlignment;
  }
  // Takes back a block from allocate and undoes its shift, since the heap must be given the very
  // pointer it returned.
  void release(void* block) override {
    heap_.release(static_cast<char*>(block) - kBlockAlignment);
  }

 private:
  HeapAllocator heap_;
};

TEST(PhoneRegister, NeedsNoMoreAlignmentThanTheAllocatorPromises) {
  LeastAlignedAllocator allocator;
  PhoneRegister phones(allocator, 5);
  ASSERT_TRUE(phones.init_register());
  // Enough numbers for several index blocks and arena chunks.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) {
      ASSERT_EQ(phones.register_phone("7-" + std::to_string(i)),
                round == 0 ? S : D)
          << i;
    }
  }
  EXPECT_EQ(phones.size(), 3000U + 1);
}

// The old register kept 32-bit byte offsets and ran out of them at 4 GiB of
// numbers, about 107 million of 39 characters, with memory to spare.
TEST(PhoneRegister, ItsArenaReachesPastWhatMemoryCanHold) {
  using Register = PhoneRegister;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  EXPECT_LE(Register::kArenaCapacity, Register::kReferenceLimit)
      << "every offset fits a reference";
  if constexpr (std::numeric_limits<std::size_t>::digits >= 64) {
    EXPECT_GE(Register::kArenaCapacity, 64 * kGiB);
  } else {
    // Being under 2^32, this capacity still fits a 32-bit size.
    EXPECT_EQ(Register::kArenaCapacity, 4 * kGiB - Register::kFirstChunkSize)
        << "a 32-bit build: its whole address space";
  }
  // The chunks lie end to end, and every offset finds its own.
  EXPECT_EQ(Register::chunk_base(0), 0U);
  // chunk_base also takes kMaxChunks, one past the last chunk, and gives the end of the arena; the
  // loop's last turn relies on that.
  EXPECT_EQ(Register::chunk_base(Register::kMaxChunks),
            Register::kArenaCapacity);
  for (int chunk = 0; chunk < Register::kMaxChunks; ++chunk) {
    const std::uint64_t base = Register::chunk_base(chunk);
    const std::uint64_t next = Register::chunk_base(chunk + 1);
    EXPECT_EQ(next - base, Register::chunk_size(chunk)) << "chunk " << chunk;
    // The first and last offsets of a chunk are where a rounding slip would show: the byte just
    // before a base must still belong to the chunk before.
    EXPECT_EQ(Register::chunk_of(base), chunk) << "chunk " << chunk;
    EXPECT_EQ(Register::chunk_of(next - 1), chunk) << "chunk " << chunk;
  }
}

TEST(PhoneRegister, KeepsEveryReferenceInItsFiveBytes) {
  using Register = PhoneRegister;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // 4 GiB - 1 is the largest value that fits four bytes and 4 GiB the first to need a fifth; the
  // last one is the largest reference allowed.
  for (const std::uint64_t reference :
       {std::uint64_t{0}, std::uint64_t{1}, 4 * kGiB - 1, 4 * kGiB,
        std::uint64_t{4'296'000'000}, 64 * kGiB + 12345,
        Register::kArenaCapacity - 1, Register::kReferenceLimit - 1}) {
    // At an odd place between guard bytes, which must stay as they are.
    unsigned char bytes[Register::kReferenceBytes + 3];
    // Filling the value's own place too means that a byte put_reference left unwritten would read
    // back as 0xa5, which even the reference 0 would show.
    std::fill(std::begin(bytes), std::end(bytes), 0xa5);
    Register::put_reference(bytes + 1, reference);
    EXPECT_EQ(Register::get_reference(bytes + 1), reference) << reference;
    EXPECT_EQ(bytes[0], 0xa5) << reference;
    EXPECT_EQ(bytes[Register::kReferenceBytes + 1], 0xa5) << reference;
    EXPECT_EQ(bytes[Register::kReferenceBytes + 2], 0xa5) << reference;
  }
}

TEST(PhoneRegister, AnIndexTooLargeToExpressIsNoIndex) {
  using Register = PhoneRegister;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  constexpr int kBits = std::numeric_limits<std::size_t>::digits;
  struct Row {
    std::size_t slots;
    std::optional<std::size_t> bytes;
  };
  // The second row is the largest slot count whose size still fits, and one slot more must give no
  // size. The two powers of two would wrap to small sizes if multiplied blindly: with 32 bits,
  // 2^30 slots of four bytes come to exactly 0.
  for (const Row& row : {
           Row{16, 16 * Register::kSlotBytes},
           Row{kMax / Register::kSlotBytes,
               kMax / Register::kSlotBytes * Register::kSlotBytes},
           Row{kMax / Register::kSlotBytes + 1, std::nullopt},
           // 2^30 slots on a 32-bit build: their size would wrap around.
           Row{std::size_t{1} << (kBits - 2), std::nullopt},
           Row{std::size_t{1} << (kBits - 1), std::nullopt},
       }) {
    EXPECT_EQ(Register::index_bytes(row.slots), row.bytes)
        << row.slots << " slots";
  }
}

}  // namespace
}  // namespace vork
