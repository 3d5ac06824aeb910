#pragma once

#include <memory>
#include <set>
#include <string>

#include "chains/list_peek.h"
#include "records/record.h"
#include "text/byte_source.h"

namespace vork::lists {

// A list that can be read only once (standard input, a pipe) stays a
// stream for its one reader, its record, unless the diffs need it too: a
// diff is read by the applier as well as for its record, and a list a diff
// is for is read by the applier. Such a list is read whole at the start,
// before the records are read, and both readers take it from memory.
struct HeldWhole {
  std::shared_ptr<const std::string> text;  // null on a failure
  ListStatus failure = ListStatus::ok;
  std::string reason;
};

// Whether `list` must be held whole: it can be read only once, and it is a
// diff or some diff has its first line.
bool must_hold_whole(const PeekedList& list,
                     const std::set<std::string>& diff_first_lines);

// Reads the rest of `source` into memory; running out of memory is a
// failure of this list alone.
HeldWhole hold_whole(ByteSource& source);

}  // namespace vork::lists
