/*
 * Turns the diffs of a batch into the lists they make. The constructor peeks at each list, holds
 * in memory the read-once ones that the diffs need, and gives the plan one entry a list. apply_all
 * then takes steps from the plan: it opens the base, runs the diff over it, tells the plan the
 * result and only then publishes it to the reader. After construction kept_ is used by the
 * applying thread alone and so has no lock; outcomes_ is where the applier and the readers meet.
 */
#include "chains/diff_chain.h"

#include <new>
#include <set>
#include <string>
#include <utility>

#include "chains/held_list.h"
#include "diffs/line_sink.h"
#include "diffs/nodediff.h"

namespace vork::lists {
DiffChains::DiffChains(std::vector<ListName> lists, ListOpener open,
                       std::size_t readers)
    : open_(std::move(open)),
      planned_(lists.size()),
      outcomes_(lists.size(), readers) {
  // Gathered over the whole batch before any list is held, since a list may be named before the
  // diff that is for it.
  std::set<std::string> diff_first_lines;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    planned_[i].name = std::move(lists[i]);
    try {
      planned_[i].peeked = peek_list(planned_[i].name, open_);
    } catch (const std::bad_alloc&) {
      planned_[i].peeked = {};
      planned_[i].peeked.failure = ListStatus::out_of_memory;
      planned_[i].peeked.reason = "out of memory";
    }
    if (planned_[i].is_diff()) {
      diff_first_lines.insert(*planned_[i].peeked.head.first_line);
    }
  }
  // Failed lists keep an empty entry, so that an index means the same list here, in planned_ and
  // in outcomes_.
  std::vector<ChainEntry> entries(planned_.size());
  for (std::size_t i = 0; i < planned_.size(); ++i) {
    Planned& list = planned_[i];
    if (must_hold_whole(list.peeked, diff_first_lines)) {
      // The stream begins with the bytes peeked at, so the held text is complete. Moving it out
      // leaves `once` null, and read turns to held_for_record instead.
      const std::unique_ptr<ByteSource> source = std::move(list.peeked.once);
      HeldWhole held = hold_whole(*source);
      if (held.failure != ListStatus::ok) {
        list.peeked.failure = held.failure;
        list.peeked.reason = std::move(held.reason);
      } else {
        // A diff's record is read from the list it makes.
        if (!list.is_diff()) {
          list.held_for_record = held.text;
        }
        list.held_for_diffs = std::move(held.text);
      }
    }
    if (list.peeked.failure != ListStatus::ok) {
      continue;
    }
    entries[i] = {list.is_diff(), list.peeked.head.first_line,
                  list.peeked.head.made_first_line};
    if (!list.is_diff() && list.held_for_diffs) {
      // Kept under its index like a made list, so open_base finds both in the same way.
      kept_[i] = {list.peeked.head.first_line, std::move(list.held_for_diffs)};
    }
  }
  plan_ = std::make_unique<ChainPlan>(std::move(entries));
  // A diff that could not be held has an empty entry by now, so a list held for that diff alone
  // can go.
  let_go_unwanted();
}

DiffChains::~DiffChains() = default;

namespace {

DiffOutcome out_of_memory() {
  DiffOutcome outcome;
  outcome.status = ListStatus::out_of_memory;
  outcome.reason = "out of memory";  // short enough to need no allocation
  return outcome;
}

}  // namespace

// Each step ends in publish, even a failed one, because a reader may be waiting in take for that
// very diff. When one diff is for the list another made, its base is found in kept_ under the
// other diff's index.
void DiffChains::apply_all() {
  while (const std::optional<ChainStep> step = plan_->next()) {
    outcomes_.wait_for_room();
    DiffOutcome outcome;
    try {
      outcome = apply_one(*step);
    } catch (const std::bad_alloc&) {
      outcome = out_of_memory();
    }
    try {
      // Must come before publish, which moves the outcome away. kept_ shares the text, so a reader
      // letting go of it does not take it from later diffs.
      take_note_of(step->diff, outcome);
    } catch (const std::bad_alloc&) {
      // The plan may not know of the list made: diffs for it fail.
      outcome = out_of_memory();
    }
    outcomes_.publish(step->diff, std::move(outcome));
  }
}

void DiffChains::take_note_of(std::size_t diff, const DiffOutcome& outcome) {
  const bool made = outcome.status == ListStatus::ok;
  const std::optional<std::string> first_line =
      made ? first_line_of(*outcome.text) : std::nullopt;
  plan_->applied(diff, made, first_line);
  if (made) {
    kept_[diff] = {first_line, outcome.text};
  }
  // Needed after a failure too: the diff just tried may have been the last one for a kept list.
  let_go_unwanted();
}

// A diff already given out no longer counts as wanting its base, so this must not run between next
// and the end of apply_one.
void DiffChains::let_go_unwanted() {
  std::erase_if(kept_, [&](const auto& entry) {
    const std::optional<std::string>& line = entry.second.first_line;
    return !line || !plan_->wanted(*line);
  });
}

OpenedList DiffChains::open_base(const ChainBase& base, DiffOutcome& outcome) {
  OpenedList older;
  if (const auto kept = kept_.find(base.index); kept != kept_.end()) {
    older.source = std::make_unique<MemorySource>(*kept->second.text);
  } else if (base.kind == ChainBase::Kind::made) {
    // Kept while any diff not yet applied may be for it, so never here.
    outcome.reason = "the list it applies to, made by " +
                     planned_[base.index].name.file + ", is held no more";
  } else if (older = open_(planned_[base.index].name); !older.source) {
    outcome.reason = "the list it applies to, " +
                     planned_[base.index].name.file +
                     ", cannot be opened: " + older.reason;
  }
  return older;
}

DiffOutcome DiffChains::apply_one(const ChainStep& step) {
  Planned& diff = planned_[step.diff];
  DiffOutcome outcome;
  // Failure is the starting state, so most early returns need only a reason.
  outcome.status = ListStatus::diff_failed;
  const std::string& first_line = *diff.peeked.head.first_line;
  // Held whole only when it can be read only once; needed no more after.
  const std::shared_ptr<const std::string> held =
      std::move(diff.held_for_diffs);
  if (step.base.kind == ChainBase::Kind::none) {
    outcome.reason = "line 1: the diff is for the list " +
                     quote_line(first_line) +
                     ", and no list given or made has that first line";
    return outcome;
  }
  const ListName& base_name = planned_[step.base.index].name;
  const std::string& base_file = base_name.file;
  // A list inside an archive is named as a record names it: file:member.
  outcome.rebuilt_from =
      base_name.member ? base_file + ":" + *base_name.member : base_file;
  // rebuilt_from is set by now, so the record names the base even when the diff fails.
  if (step.base.kind == ChainBase::Kind::unmade) {
    outcome.reason = "line 1: the diff is for the list " +
                     quote_line(first_line) + ", which " + base_file +
                     " was to make but could not";
    return outcome;
  }
  const OpenedList older = open_base(step.base, outcome);
  if (!older.source) {
    return outcome;
  }
  OpenedList commands;
  if (held) {
    commands.source = std::make_unique<MemorySource>(*held);
  } else if (commands = open_(diff.name); !commands.source) {
    outcome.status = ListStatus::open_failed;
    outcome.reason = std::move(commands.reason);
    return outcome;
  }
  auto text = std::make_shared<std::string>();
  StringSink sink(*text);
  const ApplyResult applied =
      apply_nodediff(*older.source, *commands.source, sink);
  // On failure the partial text is dropped and outcome.text stays null, so publish counts no list
  // as waiting.
  if (!applied.ok()) {
    outcome.reason = applied.describe();
    return outcome;
  }
  outcome.status = ListStatus::ok;
  outcome.text = std::move(text);
  return outcome;
}

}  // namespace vork::lists
