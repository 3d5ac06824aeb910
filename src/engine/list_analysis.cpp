#include "engine/list_analysis.h"

#include <algorithm>
#include <new>

#include "engine/in_turn_reader.h"
#include "engine/sliced_pass.h"
#include "engine/window_reader.h"
#include "text/nodelist_reader.h"

namespace vork {
namespace {

Allocator& the_heap() {
  static HeapAllocator heap;
  return heap;
}

// Parts of the register for a pass on `threads` threads.
unsigned parts_for(unsigned threads) {
  return threads <= 1
             ? 1
             : std::min(threads * kRegisterPartsPerThread, kMostRegisterParts);
}

// Passes on only what the observer has not heard yet. A pass begun again
// from the top tells the same figures in the same order as the one before
// it, so what that one told is passed over, and the observer hears every
// figure once, as from one pass.
class FirstHearing final : public LocationObserver {
 public:
  explicit FirstHearing(LocationObserver& observer) : observer_(observer) {}
  void location_changed(const Location& now) override {
    if (++told_ > heard_) {
      heard_ = told_;
      observer_.location_changed(now);
    }
  }
  void start_again() { told_ = 0; }

 private:
  LocationObserver& observer_;
  std::uint64_t told_ = 0;
  std::uint64_t heard_ = 0;
};

}  // namespace

ListAnalyser::ListAnalyser(const AnalysisSetup& setup)
    : setup_(setup),
      allocator_(setup.allocator != nullptr ? *setup.allocator : the_heap()),
      starter_(setup.threads != nullptr ? *setup.threads : system_threads()) {
  options_.census = setup.census;
}

ListAnalyser::~ListAnalyser() = default;

bool ListAnalyser::make_register(unsigned parts) {
  phones_.reset();
  try {
    phones_.emplace(allocator_, setup_.hash_seed, parts);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return phones_->init_register();
}

bool ListAnalyser::take_root() {
  // One part of the register for each thread that may settle duplicates.
  return make_register(setup_.engine == Engine::reference
                           ? 1
                           : parts_for(std::max(setup_.jobs, 1U)));
}

Analysis ListAnalyser::analyse(ByteSource& source, LocationObserver* observer) {
  Analysis result;
  if (!phones_ && !take_root()) {
    result.end = AnalysisEnd::out_of_memory;
    return result;
  }
  PositionalSource* const positional = source.positional();
  try {
    if (setup_.engine == Engine::reference) {
      analyse_by_line(source, observer, result);
    } else if (positional == nullptr || setup_.census) {
      // The census is counted as the slices are cut, which needs each
      // slice's zone from the one before: it goes in turn.
      analyse_in_turn(source, observer, result);
    } else {
      analyse_in_windows(*positional, observer, result);
    }
  } catch (const std::bad_alloc&) {
    // The census keeps its texts in the heap's own containers. No other
    // thread runs while it counts.
    result.end = AnalysisEnd::out_of_memory;
  }
  return result;
}

void ListAnalyser::analyse_by_line(ByteSource& source,
                                   LocationObserver* observer,
                                   Analysis& result) {
  // The reader's buffer is large: it lives on the heap.
  const std::unique_ptr<NodelistReader> reader(new (std::nothrow)
                                                   NodelistReader(source));
  if (!reader) {
    result.end = AnalysisEnd::out_of_memory;
    return;
  }
  result.end =
      vork::analyse(*reader, phones_->part(0), observer, options_, result);
}

void ListAnalyser::analyse_in_turn(ByteSource& source,
                                   LocationObserver* observer,
                                   Analysis& result) {
  SlicedPass pass(*phones_, observer, options_, result);
  pass.start();
  result.end = read_in_turn(source, pass, allocator_, setup_.slicing);
}

void ListAnalyser::analyse_in_windows(PositionalSource& source,
                                      LocationObserver* observer,
                                      Analysis& result) {
  unsigned threads =
      threads_worth(source.size_at_open(), setup_.jobs, setup_.slicing);
  std::optional<FirstHearing> hearing;
  if (observer != nullptr) {
    hearing.emplace(*observer);
  }
  for (;;) {
    unsigned ran = 0;
    {
      SlicedPass pass(*phones_, hearing ? &*hearing : nullptr, options_,
                      result);
      pass.start();
      result.end = read_in_windows(source, pass, allocator_, setup_.slicing,
                                   threads, starter_, ran);
    }
    if (result.end != AnalysisEnd::out_of_memory || ran <= 1) {
      return;
    }
    // Every thread has its own stack, slices and heap: fewer threads may
    // read the list where these ran out of memory. The pass begins again
    // from the top with half as many, on a fresh register, after all that
    // the last one held is given back.
    threads = ran / 2;
    result = Analysis{};
    if (hearing) {
      hearing->start_again();
    }
    if (!make_register(parts_for(threads))) {
      result.end = AnalysisEnd::out_of_memory;
      return;
    }
  }
}

Analysis analyse_list(ByteSource& source, LocationObserver* observer,
                      const AnalysisSetup& setup) {
  ListAnalyser analyser(setup);
  return analyser.analyse(source, observer);
}

}  // namespace vork
