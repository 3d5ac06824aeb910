/*
 * Decides which read-once lists must be held in memory, and reads them there. hold_whole lets
 * read_rest grow the text step by step through read_up_to, and turns a failed read or allocation
 * into a status with null text.
 */
#include "chains/held_list.h"

#include <new>

namespace vork::lists {
namespace {

// Reads up to `limit` bytes, as many as the source has: false when reading
// failed.
bool read_up_to(ByteSource& source, std::size_t limit, std::string& bytes) {
  // `limit` includes what `bytes` already holds, so it must not be smaller than that.
  std::size_t got = bytes.size();
  bytes.resize(limit);
  while (got < limit) {
    const long count = source.read(bytes.data() + got, limit - got);
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  bytes.resize(got);
  return true;
}

// Reads the rest of a source onto `text`: false when reading failed.
bool read_rest(ByteSource& source, std::string& text) {
  constexpr std::size_t kStep = std::size_t{1} << 20;
  for (;;) {
    const std::size_t before = text.size();
    if (!read_up_to(source, before + kStep, text)) {
      return false;
    }
    // A step left short means the source has ended. A text of exactly 1 MiB fills the first step
    // and needs a second, empty one to show its end.
    if (text.size() < before + kStep) {
      return true;
    }
  }
}

}  // namespace

bool must_hold_whole(const PeekedList& list,
                     const std::set<std::string>& diff_first_lines) {
  return list.once &&
         (list.is_diff() || (list.head.first_line &&
                             diff_first_lines.contains(*list.head.first_line)));
}

HeldWhole hold_whole(ByteSource& source) {
  HeldWhole held;
  try {
    auto text = std::make_shared<std::string>();
    if (read_rest(source, *text)) {
      held.text = std::move(text);
      return held;
    }
    held.failure = ListStatus::read_failed;
    held.reason = source.failure_reason();
  } catch (const std::bad_alloc&) {
    held.failure = ListStatus::out_of_memory;
    held.reason = "out of memory";
  }
  return held;
}

}  // namespace vork::lists
