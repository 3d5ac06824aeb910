#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "diffs/diff_plan.h"
#include "records/record.h"
#include "text/byte_source.h"

namespace vork::lists {

// One list of a batch: a file as named ("-" is standard input) and, inside
// an archive, its member.
struct ListName {
  std::string file;
  std::optional<std::string> member;
};

// A list's bytes, opened.
struct OpenedList {
  std::unique_ptr<ByteSource> source;  // null when they cannot be opened
  std::string reason;                  // why not
  // Standard input or a pipe: what is read of it cannot be read again.
  bool reads_once = false;
};

using ListOpener = std::function<OpenedList(const ListName& list)>;

// Reads a list's record from its bytes.
using RecordReader = std::function<void(ByteSource& bytes)>;

// The weekly diffs among a batch's lists. A list whose text is a diff (by
// its content) stands for the list it makes: it is applied to the latest
// list before it, given or made by a diff, whose first line is the diff's
// own first line. The diffs are applied in the order of the lists, on the
// one thread that calls apply_all; the records of all lists, made or given,
// are read on any threads through read.
//
// Made lists are held in memory only while a later diff may still be for
// them, or their records wait to be read; given lists are read again from
// their files when a diff is for them. A list that can be read only once
// (standard input, a pipe) is kept open after its first bytes are peeked
// at, and held whole when it is a diff or a later diff may be for it.
class DiffChains {
 public:
  // Peeks at the first bytes of every list, in order, through `open`.
  // `readers` is how many threads read records: at most that many made
  // lists, and one more, wait for their records before apply_all waits.
  DiffChains(std::vector<ListName> lists, ListOpener open, std::size_t readers);
  DiffChains(const DiffChains&) = delete;
  DiffChains& operator=(const DiffChains&) = delete;
  ~DiffChains();

  bool has_diffs() const { return diffs_ > 0; }

  // Applies every diff in the order of the lists. Call once, on a thread of
  // its own, unless there are no diffs.
  void apply_all();

  // Fills in the record of list `index` from its bytes through `reader`, or
  // with why there are none (a list that cannot be opened, a diff that
  // could not be applied); sets `rebuilt_from` for a made list. For a diff
  // this waits until apply_all has come to it. Once for each list, from any
  // thread.
  void read(std::size_t index, Record& record, const RecordReader& reader);

 private:
  struct Planned;
  struct Outcome;
  struct Base;

  void plan(std::size_t index);
  void hold_whole(std::size_t index);
  bool later_diff_has(std::size_t index, const std::string& first_line) const;
  void apply_in_order();
  Outcome apply_one(Planned& diff, const Base* base);
  void publish(std::size_t index, Outcome outcome);
  void finished_reading();

  ListOpener open_;
  std::size_t room_;  // made lists that may wait for their records
  std::vector<Planned> planned_;
  std::size_t diffs_ = 0;

  std::mutex mutex_;
  std::condition_variable applied_;   // an outcome was published
  std::condition_variable read_out_;  // a made list's record was read
  std::vector<Outcome> outcomes_;     // by index, for diffs
  std::size_t waiting_ = 0;           // made lists not yet read
};

}  // namespace vork::lists
