/*
 * Opens one list of a file in two steps: a look that finds what the file is, then the taking of
 * its text or of a member. An ordinary file gets a fresh look at each call, while one readable
 * only once goes through a single stored look under a lock. A failure to read found by the look is
 * handed on as a source made from its reason.
 */
#include "input/list_opening.h"

#include <new>

#include "input/file_look.h"
#include "input/looked_once.h"
#include "input/member_opener.h"
#include "input/member_source.h"

namespace vork::lists {
namespace {

std::unique_ptr<ByteSource> open_looked_at(
    LookedAt& looked, const std::optional<std::string>& member,
    std::string& reason) {
  switch (looked.failure) {
    case ListFailure::none:
      break;
    case ListFailure::cannot_open:
      reason = looked.reason;
      return nullptr;
    case ListFailure::cannot_read:
      return make_source<FailedSource>(reason, looked.reason);
  }
  if (!looked.is_text()) {
    return open_member(looked.kind, looked.archive, member, reason);
  }
  if (member) {
    reason = "a plain text has no members";
    return nullptr;
  }
  return take_text(looked, reason);
}

}  // namespace

std::unique_ptr<ByteSource> open_path(const std::string& path,
                                      const std::optional<std::string>& member,
                                      std::string& reason,
                                      bool dash_is_standard_input) {
  try {
    const bool standard_input = dash_is_standard_input && path == "-";
    if (standard_input || file_reads_once(path)) {
      // Held across both the look and the taking, since the `LookedAt` is shared by reference with
      // other threads.
      const std::lock_guard lock(read_once_mutex());
      return open_looked_at(look_once(path, standard_input), member, reason);
    }
    LookedAt looked = look_at_file(path);
    return open_looked_at(looked, member, reason);
  } catch (const std::bad_alloc&) {
    reason = kOutOfMemory;
    return nullptr;
  }
}

}  // namespace vork::lists
