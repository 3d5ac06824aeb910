#pragma once

// The state of one pass in slices: what the slices move on, slice after
// slice in file order.

#include <optional>

#include "count/analysis.h"
#include "count/census_counter.h"
#include "engine/slice_analysis.h"
#include "register/phone_partitions.h"
#include "text/byte_source.h"

namespace vork {

// The counts, the figures and what the observer has heard, taken in from
// each slice once it has been cut and settled. The readers (in turn, or in
// windows on threads) hand their slices here in file order.
class SlicedPass {
 public:
  SlicedPass(PhonePartitions& phones, LocationObserver* observer,
             const AnalysisOptions& options, Analysis& result);

  PhonePartitions& phones() { return phones_; }
  CensusCounter* census() { return census_ ? &*census_ : nullptr; }
  const Location& location() const { return cursor_.location; }

  // Before the first line, as `analyse` tells it.
  void start() { tell(); }

  // Takes in a slice that has been cut and settled: its figures, told in
  // turn, and its counts.
  void take(const SliceWork& work);
  // Adds counts, such as what settling took back.
  void add(const Counters& ctrs);

  // Goes on with NodelistReader from the line that `source` begins with.
  AnalysisEnd go_on_by_line(ByteSource& source);

  // Leaves the duplicates and the census in the result.
  void finish();

 private:
  void tell();

  PhonePartitions& phones_;
  LocationObserver* observer_;
  const AnalysisOptions& options_;
  Analysis& result_;
  AnalysisCursor cursor_;
  std::optional<CensusCounter> census_;
};

// Settles a slice's numbers in every part of the register, one after the
// other; false when the register ran out of memory.
bool settle_all(const SliceWork& work, SlicedPass& pass, Counters& taken);

}  // namespace vork
