/*
 * Passes outcomes from the applier to the readers through one slot a list, under one mutex. The
 * applier calls wait_for_room, then publish; a reader calls take and, if it got a list, read_out,
 * which makes room again.
 */
#include "chains/diff_outcomes.h"

#include <algorithm>
#include <utility>

namespace vork::lists {

DiffOutcomes::DiffOutcomes(std::size_t lists, std::size_t readers)
    : readers_(std::max<std::size_t>(readers, 1)),
      room_(readers_ + 1),
      outcomes_(lists) {}

void DiffOutcomes::wait_for_room() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    // With 2 readers room_ is 3: at three unread lists the applier stops, unless both readers are
    // waiting in take.
    return waiting_lists_ < room_ || waiting_readers_ >= readers_;
  });
}

void DiffOutcomes::publish(std::size_t index, DiffOutcome outcome) {
  {
    const std::lock_guard lock(mutex_);
    waiting_lists_ += outcome.text ? 1 : 0;
    outcomes_[index] = std::move(outcome);
  }
  applied_.notify_all();
}

DiffOutcome DiffOutcomes::take(std::size_t index) {
  std::unique_lock lock(mutex_);
  if (!outcomes_[index]) {
    ++waiting_readers_;
    changed_.notify_all();
    applied_.wait(lock, [&] { return outcomes_[index].has_value(); });
    --waiting_readers_;
  }
  DiffOutcome outcome = std::move(*outcomes_[index]);
  outcomes_[index].reset();
  return outcome;
}

void DiffOutcomes::read_out() {
  {
    const std::lock_guard lock(mutex_);
    --waiting_lists_;
  }
  changed_.notify_all();
}

}  // namespace vork::lists
