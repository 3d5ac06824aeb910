#pragma once

// Reading one slice of a regular file: the lines that begin in its stretch.

#include <cstddef>
#include <cstdint>

#include "engine/slice_analysis.h"
#include "register/allocator.h"
#include "register/phone_partitions.h"
#include "text/byte_source.h"

namespace vork {

// How a slice of a positional source ends.
enum class SliceEnd {
  open,          // the text goes on after it
  empty,         // no line begins in its part of the file
  file_end,      // it reaches the end of the file
  text_end,      // a byte 26 ends the text in it
  read_failure,  // reading failed: it holds the lines read whole before
  overflow,      // a line reaches further than it may read
};

// Whether the pass ends with a slice that ends so.
inline bool ends_pass(SliceEnd end) {
  return end != SliceEnd::open && end != SliceEnd::empty;
}

struct SliceRead {
  SliceEnd end = SliceEnd::empty;
  std::uint64_t text_end = 0;  // file offset just past its last line
};

// Reads and cuts into `work` the lines that begin in the file's stretch
// from `begin` to `end`: from just past the first line feed at or after
// one byte before it, to just past the first line feed at or after its
// last byte, reading at most `capacity` bytes into `room` (which holds
// them with the page before them and the cutter's slack). The `last`
// slice reads on to the end of the file, wherever that is now.
SliceRead read_slice(PositionalSource& source, std::uint64_t begin,
                     std::uint64_t end, bool last, const AllocatedBlock& room,
                     std::size_t capacity, const PhonePartitions& phones,
                     SliceWork& work);

}  // namespace vork
