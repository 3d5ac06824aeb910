/*
 * Opens a path through open_path, with `reason_` cleared first so no earlier call's text remains.
 */
#include "input/archive_opener.h"

#include <optional>

#include "input/list_opening.h"

namespace vork::lists {

std::unique_ptr<ByteSource> ArchiveOpener::open(const char* name) {
  reason_.clear();
  return open_path(name, std::nullopt, reason_, true);
}

}  // namespace vork::lists
