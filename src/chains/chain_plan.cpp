#include "chains/chain_plan.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace vork::lists {

namespace {

std::size_t position_of(std::size_t position) { return position; }
std::size_t position_of(const std::pair<const std::size_t, ChainBase>& list) {
  return list.first;
}

// Of the positions in `by_position` (a set, or a map by position), the
// nearest before `diff` and the nearest after it, where they are nearer
// than `before` and `after`.
template <typename Positions>
void nearest(const Positions& by_position, std::size_t diff,
             std::optional<std::size_t>& before,
             std::optional<std::size_t>& after) {
  const auto at = by_position.lower_bound(diff);
  if (at != by_position.begin()) {
    const std::size_t position = position_of(*std::prev(at));
    if (!before || position > *before) {
      before = position;
    }
  }
  auto later = at;
  if (later != by_position.end() && position_of(*later) == diff) {
    ++later;
  }
  if (later != by_position.end()) {
    const std::size_t position = position_of(*later);
    if (!after || position < *after) {
      after = position;
    }
  }
}

}  // namespace

ChainPlan::ChainPlan(std::vector<ChainEntry> entries)
    : entries_(std::move(entries)) {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const ChainEntry& entry = entries_[i];
    if (!entry.first_line) {
      // A diff without a first line cannot be matched: it is no diff here.
      entries_[i].is_diff = false;
      continue;
    }
    if (entry.is_diff) {
      ++diffs_;
      pending_.push_back(i);
      ++pending_for_line_[*entry.first_line];
      if (entry.made_first_line) {
        foreseen_[*entry.made_first_line].insert(i);
      }
    } else {
      lists_[*entry.first_line].emplace(i,
                                        ChainBase{ChainBase::Kind::given, i});
    }
  }
}

std::optional<ChainPlan::Choice> ChainPlan::choose(std::size_t diff,
                                                   bool with_foreseen) const {
  const std::string& line = *entries_[diff].first_line;
  std::optional<std::size_t> before;
  std::optional<std::size_t> after;
  const auto lists = lists_.find(line);
  if (lists != lists_.end()) {
    nearest(lists->second, diff, before, after);
  }
  if (with_foreseen) {
    if (const auto foreseen = foreseen_.find(line);
        foreseen != foreseen_.end()) {
      nearest(foreseen->second, diff, before, after);
    }
  }
  const std::optional<std::size_t> best = before ? before : after;
  if (!best) {
    return std::nullopt;
  }
  if (lists != lists_.end()) {
    if (const auto known = lists->second.find(*best);
        known != lists->second.end()) {
      return Choice{known->second, false};
    }
  }
  return Choice{{ChainBase::Kind::made, *best}, true};
}

std::optional<ChainStep> ChainPlan::next() {
  if (pending_.empty()) {
    return std::nullopt;
  }
  // A diff whose list is already there goes first, unless a diff not yet
  // applied will make a list it would rather have.
  for (const std::size_t diff : pending_) {
    const std::optional<Choice> choice = choose(diff, true);
    if (choice && !choice->foreseen) {
      return give_out(diff, choice->base);
    }
  }
  // Diffs that wait only for each other (each to make the list another is
  // for) take what is there.
  for (const std::size_t diff : pending_) {
    if (const std::optional<Choice> choice = choose(diff, false)) {
      return give_out(diff, choice->base);
    }
  }
  // What is left can never have its list. A diff that not even a diff
  // still to fail could be for fails first: the diffs waiting for the list
  // it was to make then fail for want of it.
  for (const std::size_t diff : pending_) {
    if (!choose(diff, true)) {
      return give_out(diff, ChainBase{});
    }
  }
  return give_out(pending_.front(), ChainBase{});
}

ChainStep ChainPlan::give_out(std::size_t diff, ChainBase base) {
  pending_.erase(std::find(pending_.begin(), pending_.end(), diff));
  if (const std::optional<std::string>& made = entries_[diff].made_first_line) {
    const auto foreseen = foreseen_.find(*made);
    foreseen->second.erase(diff);
    if (foreseen->second.empty()) {
      foreseen_.erase(foreseen);
    }
  }
  const auto count = pending_for_line_.find(*entries_[diff].first_line);
  if (--count->second == 0) {
    pending_for_line_.erase(count);
  }
  return {diff, base};
}

void ChainPlan::applied(std::size_t diff, bool made,
                        const std::optional<std::string>& first_line) {
  if (made) {
    if (first_line) {
      lists_[*first_line].emplace(diff, ChainBase{ChainBase::Kind::made, diff});
    }
    return;
  }
  // A diff that was to make a list with a known first line still stands
  // for it: a diff for that list fails for want of it, not of any list.
  if (const std::optional<std::string>& foreseen =
          entries_[diff].made_first_line) {
    lists_[*foreseen].emplace(diff, ChainBase{ChainBase::Kind::unmade, diff});
  }
}

bool ChainPlan::wanted(const std::string& first_line) const {
  return pending_for_line_.contains(first_line);
}

}  // namespace vork::lists
