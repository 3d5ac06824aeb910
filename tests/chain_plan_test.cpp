// Which list each diff of a batch is for, and the order the diffs are
// applied in, over lists in every order: the plan alone, with each diff
// made to succeed or fail as its row says.

#include "chains/chain_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vork::lists {
namespace {

// A list of a row: "L F" a list with first line F; "D F>G" a diff for F
// that makes G (its head shows it), "D F>?G" one whose head does not show
// the G it makes, "D F>!G" one that fails to make G (head shows it), "-" a
// list that could not be read.
struct Listed {
  ChainEntry entry;
  std::optional<std::string> makes;  // what applying it makes
  bool fails = false;
};

Listed parse(const std::string& text) {
  Listed listed;
  if (text == "-") {
    return listed;
  }
  const std::string body = text.substr(2);
  if (text[0] == 'L') {
    listed.entry.first_line = body;
    return listed;
  }
  listed.entry.is_diff = true;
  const std::size_t arrow = body.find('>');
  listed.entry.first_line = body.substr(0, arrow);
  std::string made = body.substr(arrow + 1);
  if (made.starts_with('?')) {
    listed.makes = made.substr(1);
    return listed;
  }
  if (made.starts_with('!')) {
    made = made.substr(1);
    listed.fails = true;
  } else {
    listed.makes = made;
  }
  listed.entry.made_first_line = made;
  return listed;
}

// The steps the plan takes, as "diff<-given", "diff<-made", "diff<-x" for
// a list that was to be made but was not, "diff<-none".
std::string steps_of(const std::vector<std::string>& lists) {
  std::vector<Listed> listed;
  std::vector<ChainEntry> entries;
  for (const std::string& text : lists) {
    listed.push_back(parse(text));
    entries.push_back(listed.back().entry);
  }
  ChainPlan plan(entries);
  std::string steps;
  while (const std::optional<ChainStep> step = plan.next()) {
    const Listed& diff = listed[step->diff];
    std::string base;
    bool made = false;
    switch (step->base.kind) {
      case ChainBase::Kind::none:
        base = "none";
        break;
      case ChainBase::Kind::given:
      case ChainBase::Kind::made:
        base = std::to_string(step->base.index);
        made = !diff.fails;
        break;
      case ChainBase::Kind::unmade:
        base = 'x';
        base += std::to_string(step->base.index);
        break;
    }
    plan.applied(step->diff, made, made ? diff.makes : std::nullopt);
    if (!steps.empty()) {
      steps += ' ';
    }
    steps += std::to_string(step->diff);
    steps += "<-";
    steps += base;
  }
  return steps;
}

TEST(ChainPlan, FindsEachDiffsListWhereverItStands) {
  const struct {
    const char* what;
    std::vector<std::string> lists;
    std::string steps;
  } rows[] = {
      {"a chain in order", {"L a", "D a>b", "D b>c"}, "1<-0 2<-1"},
      {"the shell's order: the diff before its list", {"D a>b", "L a"}, "0<-1"},
      {"a chain the wrong way round", {"D b>c", "D a>b", "L a"}, "1<-2 0<-1"},
      {"a chain in no order",
       {"D b>c", "L a", "D c>d", "D a>b"},
       "3<-1 0<-3 2<-0"},
      {"heads that do not show what their diffs make",
       {"D b>?c", "D a>?b", "L a"},
       "1<-2 0<-1"},
      {"no list has the diff's first line", {"D z>b", "L a"}, "0<-none"},
      {"a later diff needs a diff that had no list",
       {"D b>c", "D z>b", "L a"},
       "1<-none 0<-x1"},
      {"a later diff needs a diff that failed",
       {"L a", "D a>!b", "D b>c"},
       "1<-0 2<-x1"},
      {"the latest list before the diff", {"L a", "L a", "D a>b"}, "2<-1"},
      {"else the first after it", {"D a>b", "L a", "L a"}, "0<-1"},
      {"a list made before the diff over one given before that",
       {"L a", "D a>b", "L b", "D a>b", "D b>c"},
       "1<-0 3<-0 4<-3"},
      {"a list to be made before the diff is waited for",
       {"L b", "D a>b", "D b>c", "L a"},
       "1<-3 2<-1"},
      {"diffs that wait for each other take the list there is",
       {"D a>a", "D a>a", "L a"},
       "0<-2 1<-0"},
      {"a list that could not be read is no list", {"-", "D a>b"}, "1<-none"},
      {"lists without diffs", {"L a", "L b"}, ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(steps_of(row.lists), row.steps) << row.what;
  }
}

TEST(ChainPlan, WantsAFirstLineWhileADiffNotGivenOutHasIt) {
  ChainPlan plan({{false, "a", {}}, {true, "a", "b"}, {true, "b", "c"}});
  EXPECT_TRUE(plan.wanted("a"));
  EXPECT_TRUE(plan.wanted("b"));
  EXPECT_FALSE(plan.wanted("c"));
  ASSERT_TRUE(plan.next().has_value());
  EXPECT_FALSE(plan.wanted("a"));
  plan.applied(1, true, "b");
  ASSERT_TRUE(plan.next().has_value());
  EXPECT_FALSE(plan.wanted("b"));
  plan.applied(2, true, "c");
  EXPECT_FALSE(plan.next().has_value());
}

}  // namespace
}  // namespace vork::lists
