#include "chains/list_peek.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vork::lists {
namespace {

// Gives the bytes peeked at again before the rest of a source that can be
// read only once.
class ReplaySource final : public ByteSource {
 public:
  ReplaySource(std::string head, std::unique_ptr<ByteSource> rest)
      : head_(std::move(head)), rest_(std::move(rest)) {}

  long read(char* buffer, std::size_t capacity) override {
    if (given_ < head_.size()) {
      const std::size_t count = std::min(capacity, head_.size() - given_);
      std::memcpy(buffer, head_.data() + given_, count);
      given_ += count;
      return static_cast<long>(count);
    }
    return rest_->read(buffer, capacity);
  }
  std::string failure_reason() const override {
    return rest_->failure_reason();
  }

 private:
  std::string head_;
  std::size_t given_ = 0;
  std::unique_ptr<ByteSource> rest_;
};

// Reads a text's first bytes, as far as they decide what the plan must
// know; `whole` when that was all of the text. False when reading failed.
bool read_head_bytes(ByteSource& source, std::string& head, bool& whole) {
  char buffer[kHeadBytes];
  while (!head_is_enough(head)) {
    const long count = source.read(buffer, kHeadBytes - head.size());
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      whole = true;
      break;
    }
    head.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

PeekedList peek_list(const ListName& list, const ListOpener& open) {
  PeekedList peeked;
  OpenedList opened = open(list);
  if (!opened.source) {
    peeked.failure = ListStatus::open_failed;
    peeked.reason = std::move(opened.reason);
    return peeked;
  }
  std::string head;
  bool whole = false;
  if (!read_head_bytes(*opened.source, head, whole)) {
    peeked.failure = ListStatus::read_failed;
    peeked.reason = opened.source->failure_reason();
    return peeked;
  }
  peeked.head = read_head(head, whole);
  if (opened.reads_once) {
    peeked.once = std::make_unique<ReplaySource>(std::move(head),
                                                 std::move(opened.source));
  }
  return peeked;
}

}  // namespace vork::lists
