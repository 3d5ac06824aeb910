#include "chains/chain_plan.h"

#include <algorithm>
#include <utility>

namespace vork::lists {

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
    } else {
      lists_[*entry.first_line].push_back(
          {i, {ChainBase::Kind::given, i}, false});
    }
  }
}

std::optional<ChainPlan::Choice> ChainPlan::choose(std::size_t diff,
                                                   bool with_foreseen) const {
  const std::string& line = *entries_[diff].first_line;
  std::optional<Candidate> before;
  std::optional<Candidate> after;
  const auto consider = [&](const Candidate& candidate) {
    if (candidate.position < diff) {
      if (!before || candidate.position > before->position) {
        before = candidate;
      }
    } else if (candidate.position > diff) {
      if (!after || candidate.position < after->position) {
        after = candidate;
      }
    }
  };
  if (const auto lists = lists_.find(line); lists != lists_.end()) {
    std::for_each(lists->second.begin(), lists->second.end(), consider);
  }
  if (with_foreseen) {
    for (const std::size_t other : pending_) {
      if (entries_[other].made_first_line == line) {
        consider({other, {ChainBase::Kind::made, other}, true});
      }
    }
  }
  const std::optional<Candidate>& best = before ? before : after;
  if (!best) {
    return std::nullopt;
  }
  return Choice{best->base, best->foreseen};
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
      lists_[*first_line].push_back(
          {diff, {ChainBase::Kind::made, diff}, false});
    }
    return;
  }
  // A diff that was to make a list with a known first line still stands
  // for it: a diff for that list fails for want of it, not of any list.
  if (const std::optional<std::string>& foreseen =
          entries_[diff].made_first_line) {
    lists_[*foreseen].push_back({diff, {ChainBase::Kind::unmade, diff}, false});
  }
}

bool ChainPlan::wanted(const std::string& first_line) const {
  return pending_for_line_.contains(first_line);
}

}  // namespace vork::lists
