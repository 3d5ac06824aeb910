#pragma once

#include <string_view>

// Writing a whole text to a file descriptor, the one way every part of
// vork does it.
namespace vork {

// How writing a text ended: written whole, or stopped at a failure.
struct DescriptorWrite {
  bool whole = true;
  // The failed call's errno; 0 when a write took nothing, which trying
  // again would only repeat (a full device may say so).
  int error = 0;

  explicit operator bool() const { return whole; }
};

// Writes all of `bytes` to `fd`. An interrupted write is tried again; a
// descriptor that will take nothing more now (a non-blocking one) is waited
// for in poll(), however long that takes; any other failure, or a write
// that takes nothing, ends it.
DescriptorWrite write_whole(int fd, std::string_view bytes);

}  // namespace vork
