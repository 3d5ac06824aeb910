#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace vork::lists {

// How applying a diff ended: the list it made, or why it made none.
struct DiffOutcome {
  ListStatus status = ListStatus::ok;
  std::string reason;
  std::optional<std::string> rebuilt_from;
  std::shared_ptr<const std::string> text;
};

// Hands each diff's outcome from the thread that applies the diffs to the
// thread that reads its record, and holds the applier back while enough
// made lists wait in memory for their records: at most `readers` of them,
// and one more, unless every reader waits for a diff not yet applied (the
// diffs need not be applied in the order their records are read, and then
// only going on lets a reader go on).
class DiffOutcomes {
 public:
  DiffOutcomes(std::size_t lists, std::size_t readers);

  // For the applier: waits until one more made list may wait.
  void wait_for_room();
  void publish(std::size_t index, DiffOutcome outcome);

  // For a reader: the outcome of the diff at `index`, once it is there.
  DiffOutcome take(std::size_t index);
  // A made list taken was read: it waits no more.
  void read_out();

 private:
  std::size_t readers_;
  std::size_t room_;

  std::mutex mutex_;
  std::condition_variable applied_;  // an outcome was published
  std::condition_variable changed_;  // a made list was read, or a reader waits
  std::vector<std::optional<DiffOutcome>> outcomes_;
  std::size_t waiting_lists_ = 0;    // made lists not yet read
  std::size_t waiting_readers_ = 0;  // readers waiting for an outcome
};

}  // namespace vork::lists
