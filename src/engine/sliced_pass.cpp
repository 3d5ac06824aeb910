/*
 * Gathers the slices' results into one Analysis. Slices must come in file order, because their
 * figure events move a single location on from where the slice before left it. Their counters
 * still include duplicates; settle_all collects what is to be taken back, and that goes in through
 * add.
 */
#include "engine/sliced_pass.h"

#include <memory>
#include <new>

#include "text/nodelist_reader.h"

namespace vork {

SlicedPass::SlicedPass(PhonePartitions& phones, LocationObserver* observer,
                       const AnalysisOptions& options, Analysis& result)
    : phones_(phones), observer_(observer), options_(options), result_(result) {
  if (options.census) {
    census_.emplace();
  }
}

void SlicedPass::take(const SliceWork& work) {
  const FigureEvent* const events = work.events();
  for (std::size_t i = 0; i < work.event_count(); ++i) {
    // Told after each event, so that the observer also hears of places passed through within a
    // slice.
    apply_figure(events[i].figure, events[i].value, cursor_.location);
    tell();
  }
  add(work.counters());
  result_.lines += work.lines();
  result_.entries += work.entries();
  phones_.add_duplicates(work.empty_numbers());
}

void SlicedPass::add(const Counters& ctrs) {
  for (std::size_t slot = 0; slot < ctrs.size(); ++slot) {
    result_.ctrs[slot] += ctrs[slot];
  }
}

AnalysisEnd SlicedPass::go_on_by_line(ByteSource& source) {
  // Leaves the slices' duplicates in the result even if there is no memory for the reader.
  finish();
  const std::unique_ptr<NodelistReader> reader(new (std::nothrow)
                                                   NodelistReader(source));
  if (!reader) {
    return AnalysisEnd::out_of_memory;
  }
  // The cursor carries the location and what was last told over from the slices.
  const AnalysisEnd end =
      analyse_lines(*reader, phones_, observer_, options_, cursor_, result_);
  finish();
  return end;
}

void SlicedPass::finish() {
  // Set, not added, so finishing twice does not double it.
  result_.dup_numbers = phones_.dup_numbers();
  if (census_) {
    census_->move_into(result_.census);
  }
}

void SlicedPass::tell() {
  // The first call tells even an unchanged starting place.
  if (observer_ != nullptr &&
      (!cursor_.told_once || !same_place(cursor_.location, cursor_.told))) {
    observer_->location_changed(cursor_.location);
    cursor_.told = cursor_.location;
    cursor_.told_once = true;
  }
}

bool settle_all(const SliceWork& work, SlicedPass& pass, Counters& taken) {
  PhonePartitions& phones = pass.phones();
  for (unsigned part = 0; part < phones.parts(); ++part) {
    if (!work.settle(part, phones.part(part), taken, pass.census())) {
      return false;
    }
  }
  return true;
}

}  // namespace vork
