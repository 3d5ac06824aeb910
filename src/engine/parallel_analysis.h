#pragma once

#include <cstddef>
#include <cstdint>

#include "count/analysis.h"
#include "register/allocator.h"
#include "register/phone_partitions.h"
#include "text/byte_source.h"

namespace vork {

// How a list is cut into slices. The defaults suit real machines; tests
// make slices tiny to put slice borders everywhere.
struct SliceSettings {
  // Bytes of the file a slice reads, before it reads on to the end of its
  // last line.
  std::size_t slice_bytes = std::size_t{96} * 1024;
  // How far past those a slice may read for the end of its last line. A
  // line that reaches further is read, with the rest of the list, by
  // NodelistReader.
  std::size_t line_reach = std::size_t{16} * 1024;
  // The fewest bytes of a file that pay for one more thread.
  std::size_t bytes_per_thread = std::size_t{256} * 1024;
};

// Parts of the register a reading thread settles, taken in turn: more than
// one, so that the others make up for a slow thread.
inline constexpr unsigned kRegisterPartsPerThread = 2;

// Threads worth starting for a file of `size` bytes: one for each
// `bytes_per_thread`, at least one and at most `jobs`.
unsigned threads_worth(std::uint64_t size, unsigned jobs,
                       const SliceSettings& settings);

// Reads the list to its end with the result of `analyse`, telling the
// observer the same figures in the same order, but a slice of whole lines
// at a time: each slice is cut and counted at once, its numbers hashed, and
// then the register's parts settle which of them are duplicates, each part
// its own numbers in file order. A source that can be read at any offset
// (a regular file) is read on up to `jobs` threads at once, one slice each;
// any other, and any run that takes the census, on the calling thread.
//
// Every block comes from `allocator`. A read failure ends the pass after
// the lines read whole before it, as it ends `analyse`. A register of one
// part is split into as many as the threads can use. Threads the system
// cannot give are done without; a pass that then runs out of memory is not
// begun again here, with its register: ListAnalyser does that with one of
// its own.
AnalysisEnd analyse_in_slices(ByteSource& source, PhonePartitions& phones,
                              Allocator& allocator, LocationObserver* observer,
                              const AnalysisOptions& options, unsigned jobs,
                              const SliceSettings& settings, Analysis& result);

}  // namespace vork
