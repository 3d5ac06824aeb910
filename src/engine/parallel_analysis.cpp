#include "engine/parallel_analysis.h"

#include <algorithm>

#include "engine/in_turn_reader.h"
#include "engine/sliced_pass.h"
#include "engine/thread_starter.h"
#include "engine/window_reader.h"

namespace vork {

unsigned threads_worth(std::uint64_t size, unsigned jobs,
                       const SliceSettings& settings) {
  const std::uint64_t worth =
      size / std::max<std::size_t>(settings.bytes_per_thread, 1);
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(worth, 1, std::max(jobs, 1U)));
}

AnalysisEnd analyse_in_slices(ByteSource& source, PhonePartitions& phones,
                              Allocator& allocator, LocationObserver* observer,
                              const AnalysisOptions& options, unsigned jobs,
                              const SliceSettings& settings, Analysis& result) {
  SlicedPass pass(phones, observer, options, result);
  pass.start();
  PositionalSource* const positional = source.positional();
  // The census is counted as the slices are cut, which needs each slice's
  // zone from the one before: it goes in turn.
  if (positional == nullptr || options.census) {
    return read_in_turn(source, pass, allocator, settings);
  }
  unsigned ran = 0;
  return read_in_windows(
      *positional, pass, allocator, settings,
      threads_worth(positional->size_at_open(), jobs, settings),
      system_threads(), ran);
}

}  // namespace vork
