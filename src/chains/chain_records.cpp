#include "chains/diff_chain.h"

// The records of a batch's lists: a made list's from the text its diff
// made, a given list's from its file, or from what was kept of a list that
// can be read only once.
namespace vork::lists {

void DiffChains::read(std::size_t index, Record& record,
                      const RecordReader& reader) {
  Planned& list = planned_[index];
  if (list.peeked.failure != ListStatus::ok) {
    record.status = list.peeked.failure;
    record.reason = list.peeked.reason;
    return;
  }
  if (list.is_diff()) {
    DiffOutcome outcome = outcomes_.take(index);
    record.rebuilt_from = outcome.rebuilt_from;
    if (outcome.status != ListStatus::ok) {
      record.status = outcome.status;
      record.reason = outcome.reason;
      return;
    }
    // A made list gives up its room however reading ends: a later diff
    // may be waiting for it.
    struct ReadOut {
      DiffOutcomes& outcomes;
      std::shared_ptr<const std::string>& text;
      ~ReadOut() {
        text.reset();
        outcomes.read_out();
      }
    } const read_out{outcomes_, outcome.text};
    MemorySource bytes(*outcome.text);
    reader(bytes);
    return;
  }
  if (list.held_for_record) {
    const std::shared_ptr<const std::string> held =
        std::move(list.held_for_record);
    MemorySource bytes(*held);
    reader(bytes);
    return;
  }
  if (list.peeked.once) {
    const std::unique_ptr<ByteSource> once = std::move(list.peeked.once);
    reader(*once);
    return;
  }
  OpenedList opened = open_(list.name);
  if (!opened.source) {
    record.status = ListStatus::open_failed;
    record.reason = std::move(opened.reason);
    return;
  }
  reader(*opened.source);
}

}  // namespace vork::lists
