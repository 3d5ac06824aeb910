// libFuzzer target for the sliced engine: the fuzzer's bytes are the
// nodelist of a whole classic run in memory, read line by line as the
// reference, then in slices: in turn, and on threads in windows of slices,
// the slices cut small where the input says so that their borders, the
// windows, the refills and the lines that reach past a slice all come
// about. Every reading prints what the reference prints, byte for byte on a
// terminal (the progress figures with their cursor places), with the same
// counts, whatever the hash seed; and so it does when reading fails half
// way through the text.
//
// Slices are kept to a few dozen a run: each costs a pass over the tally's
// combinations, and a run of hundreds of one-byte slices finds no more than
// one of dozens of short ones. A long list (a real one, or what the
// fuzzer makes of one) is read twice, not five times: line by line and in
// one of the two sliced ways, as its length says; the read failure half
// way is left to the short ones. A corpus that grows long lists so still
// runs fast.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "fuzz_runs.h"

namespace {

using namespace vork;
using namespace vork::fuzz;

// The most slices of the list a reading is cut into, about.
constexpr std::size_t kSlicesAbout = 24;

// Bytes from which on a list is long.
constexpr std::size_t kLongList = std::size_t{4} * 1024;

unsigned char byte_at(std::string_view bytes, std::size_t at) {
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

// Slices of 1 to 61 bytes where the input is short, of a share of it where
// it is long.
std::size_t slice_bytes(std::string_view nodelist, unsigned char choice) {
  return std::max<std::size_t>(1 + choice % 61, nodelist.size() / kSlicesAbout);
}

// Read in turn through a small buffer.
Reading in_turn(std::string_view nodelist) {
  Reading reading;
  reading.slicing.slice_bytes = slice_bytes(nodelist, byte_at(nodelist, 1));
  return reading;
}

// Read at offsets by two or three threads at once, slices cut small; a line
// may reach one byte past its slice or up to 97.
Reading on_threads(std::string_view nodelist) {
  Reading reading;
  reading.positional = true;
  const unsigned char first = byte_at(nodelist, 0);
  const unsigned char last =
      nodelist.empty() ? 0 : static_cast<unsigned char>(nodelist.back());
  // Every further thread costs its start: a third only now and then.
  reading.jobs = first % 4 == 0 ? 3 : 2;
  reading.slicing.slice_bytes = slice_bytes(nodelist, first);
  reading.slicing.line_reach = last % 3 == 0 ? 1 : 1 + last % 97;
  reading.slicing.bytes_per_thread = 1;
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view nodelist = as_text(data, size);

  Conditions whole;
  whole.terminal = true;
  const Result reference = run(nodelist, whole, reference_reading());

  // The hash seed decides where numbers are kept, never what is printed.
  Conditions seeded = whole;
  seeded.hash_seed = 0x5eed;
  // Threads cost the most to start: one input in two is read on them, the
  // other in turn, so that each way meets every kind of input.
  const bool long_list = size > kLongList;
  if (size % 2 == 0) {
    require_same(run(nodelist, seeded, in_turn(nodelist)), reference,
                 "in slices as line by line");
  } else {
    require_same(run(nodelist, whole, on_threads(nodelist)), reference,
                 "on threads as line by line");
  }
  if (long_list) {
    return 0;
  }

  // A read failure half way, read one of the two ways as the input says:
  // on threads only now and then, for what threads cost to start.
  Conditions cut = whole;
  cut.fail_reading_after = readable_bytes(nodelist) / 2;
  const Result failed = run(nodelist, cut, reference_reading());
  const bool threads = size % 8 == 1;
  require_same(
      run(nodelist, cut, threads ? on_threads(nodelist) : in_turn(nodelist)),
      failed,
      threads ? "a read failure on threads as line by line"
              : "a read failure in slices as line by line");
  return 0;
}
