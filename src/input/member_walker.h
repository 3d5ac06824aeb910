#pragma once

#include <cstddef>
#include <string>

namespace vork::lists {

// One member of an archive, as its header tells it.
struct Member {
  std::string name;
  bool regular = false;  // a file with data of its own (no folder, no link)
  // The archive is one compressed stream: this is its whole text and has
  // no name.
  bool whole_stream = false;
};

// One pass through an archive, member by member, in the order in which
// they are stored. Once it has failed, every further call fails.
class MemberWalker {
 public:
  enum class Step { member, end, failed };

  virtual ~MemberWalker() = default;
  // Moves to the next member, past whatever data of the current one was not
  // read, and describes it in `member`.
  virtual Step next(Member& member) = 0;
  // Reads the current member's data: the count, 0 at its end (its check
  // passed), -1 when reading failed.
  virtual long read(char* buffer, std::size_t capacity) = 0;
  // Why the last call failed.
  virtual std::string failure_reason() const = 0;
};

}  // namespace vork::lists
