#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vork::lists {

// Which list each weekly diff of a batch is applied to, and in what order
// the diffs are applied, whatever the order of the lists: a shell's `*`
// puts NODEDIFF.003 before the NODELIST.362 it is for.
//
// A diff is for a list with its own first line: a list given, or one that
// another diff makes. Of those, it takes the latest that stands before it
// among the lists, or else the first after it; a made list stands where
// its diff does. A diff whose list is made by a diff not yet applied waits
// for it; a diff with no such list anywhere fails.

// What the plan knows of one list of the batch.
struct ChainEntry {
  // A diff that can be applied: its text was opened and looks like one.
  bool is_diff = false;
  // A list's first line, which diffs are matched on; a diff's, which names
  // the list it is for. Null for a list that has none (or none known).
  std::optional<std::string> first_line;
  // A diff's: the first line of the list it makes, as its first commands
  // show it; null when they do not.
  std::optional<std::string> made_first_line;
};

// The list a diff is applied to.
struct ChainBase {
  enum class Kind {
    none,    // no list given or made has the diff's first line
    given,   // the list given at `index`
    made,    // the list the diff at `index` made
    unmade,  // the list the diff at `index` was to make but could not
  };
  Kind kind = Kind::none;
  std::size_t index = 0;
};

struct ChainStep {
  std::size_t diff = 0;
  ChainBase base;
};

class ChainPlan {
 public:
  explicit ChainPlan(std::vector<ChainEntry> entries);

  std::size_t diffs() const { return diffs_; }

  // The next diff to apply and the list it is for; null once every diff
  // was given out. Call `made` for a step before asking for the next.
  std::optional<ChainStep> next();

  // What applying the diff at `diff` made: a list with `first_line`, or,
  // when `made` is false, nothing.
  void applied(std::size_t diff, bool made,
               const std::optional<std::string>& first_line);

  // Whether a diff not yet given out is for a list with this first line:
  // a list with it must still be kept for the diffs.
  bool wanted(const std::string& first_line) const;

 private:
  struct Choice {
    ChainBase base;
    bool foreseen = false;  // a list a diff not yet applied will make
  };

  std::optional<Choice> choose(std::size_t diff, bool with_foreseen) const;
  ChainStep give_out(std::size_t diff, ChainBase base);

  std::vector<ChainEntry> entries_;
  std::size_t diffs_ = 0;
  std::vector<std::size_t> pending_;  // diffs not given out, in order
  std::map<std::string, std::size_t> pending_for_line_;
  // Lists given, made and unmade, by first line, then by where they stand.
  std::map<std::string, std::map<std::size_t, ChainBase>> lists_;
  // Diffs not given out whose heads show the first line they make.
  std::map<std::string, std::set<std::size_t>> foreseen_;
};

}  // namespace vork::lists
