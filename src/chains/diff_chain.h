#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chains/chain_plan.h"
#include "chains/diff_outcomes.h"
#include "chains/list_peek.h"
#include "records/record.h"
#include "text/byte_source.h"

namespace vork::lists {

// Reads a list's record from its bytes.
using RecordReader = std::function<void(ByteSource& bytes)>;

// The weekly diffs among a batch's lists. A list whose text is a diff (by
// its content) stands for the list it makes: it is applied to a list, given
// or made by a diff, whose first line is the diff's own first line, as
// ChainPlan chooses it. The diffs are applied on the one thread that calls
// apply_all; the records of all lists, made or given, are read on any
// threads through read.
//
// Made lists are held in memory only while a diff not yet applied may be
// for them, or their records wait to be read; given lists are read again
// from their files when a diff is for them. A list that can be read only
// once (standard input, a pipe) is kept open after its first bytes are
// peeked at, and held whole when it is a diff or a diff may be for it.
class DiffChains {
 public:
  // Peeks at the first bytes of every list, in order, through `open`.
  // `readers` is how many threads read records: at most that many made
  // lists, and one more, wait for their records before apply_all waits.
  DiffChains(std::vector<ListName> lists, ListOpener open, std::size_t readers);
  DiffChains(const DiffChains&) = delete;
  DiffChains& operator=(const DiffChains&) = delete;
  ~DiffChains();

  bool has_diffs() const { return plan_->diffs() > 0; }
  // Whether list `index` is a diff, whose record is read from the list it
  // makes: once only, since that list is let go when it has been read.
  bool is_diff(std::size_t index) const { return planned_[index].is_diff(); }

  // Applies every diff. Call once, on a thread of its own, unless there are
  // no diffs.
  void apply_all();

  // Fills in the record of list `index` from its bytes through `reader`, or
  // with why there are none (a list that cannot be opened, a diff that
  // could not be applied); sets `rebuilt_from` for a made list. For a diff
  // this waits until apply_all has come to it. Once for each list, from any
  // thread.
  void read(std::size_t index, Record& record, const RecordReader& reader);

 private:
  // What the first look at one list found, and what is left of it to
  // read: a list that can be read only once keeps its stream in `peeked`,
  // or, held whole, its text once for its record and once for the diffs
  // (each pointer used by one thread only).
  struct Planned {
    ListName name;
    PeekedList peeked;
    std::shared_ptr<const std::string> held_for_record;
    std::shared_ptr<const std::string> held_for_diffs;

    bool is_diff() const { return peeked.is_diff(); }
  };
  // A list kept in memory for the diffs: a given one held whole, or a made
  // one.
  struct Kept {
    std::optional<std::string> first_line;
    std::shared_ptr<const std::string> text;
  };

  DiffOutcome apply_one(const ChainStep& step);
  // Tells the plan what the diff made, and keeps it while a diff may be
  // for it.
  void take_note_of(std::size_t diff, const DiffOutcome& outcome);
  OpenedList open_base(const ChainBase& base, DiffOutcome& outcome);
  void let_go_unwanted();

  ListOpener open_;
  std::vector<Planned> planned_;
  std::unique_ptr<ChainPlan> plan_;
  std::map<std::size_t, Kept> kept_;  // by index; only apply_all's
  DiffOutcomes outcomes_;
};

}  // namespace vork::lists
