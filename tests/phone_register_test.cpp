#include "phone_register.h"

#include <gtest/gtest.h>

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
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RegisterCases : public testing::TestWithParam<Case> {};

TEST_P(RegisterCases, TellsDuplicates) {
  const Case& c = GetParam();
  for (std::uint64_t seed : {0ULL, 1ULL, 0xdeadbeefULL}) {
    EXPECT_EQ(register_all(c.numbers, seed), c.expected) << "seed " << seed;
  }
}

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
    ascending.push_back("1-" + std::to_string(100000 + i));
  }
  std::vector<std::string> twice = ascending;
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
  FailingAllocator counting;
  {
    PhoneRegister phones(counting, 3);
    ASSERT_TRUE(phones.init_register());
    for (const std::string& number : numbers) {
      ASSERT_EQ(phones.register_phone(number), S);
    }
  }
  const std::uint64_t total = counting.requests();
  ASSERT_GE(total, 3U) << "an index, an arena chunk and some growth";

  for (std::uint64_t n :
       {std::uint64_t{1}, std::uint64_t{2}, total / 2, total}) {
    FailingAllocator failing(n);
    PhoneRegister phones(failing, 3);
    if (!phones.init_register()) {
      EXPECT_LE(n, 2U) << "only the first two allocations are the root's";
      continue;
    }
    bool ran_out = false;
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

}  // namespace
}  // namespace vork
