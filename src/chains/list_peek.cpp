#include "chains/list_peek.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vork::lists {
namespace {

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
    peeked.once = std::make_unique<HeadThenRest>(
        std::move(head), std::move(opened.source), HeadThenRest::Offsets::none);
  }
  return peeked;
}

}  // namespace vork::lists
