#include "diffs/diff_chain.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <utility>

#include "diffs/line_sink.h"
#include "diffs/nodediff.h"

namespace vork::lists {
namespace {

// Reads up to `limit` bytes, as many as the source has: false when reading
// failed.
bool read_up_to(ByteSource& source, std::size_t limit, std::string& bytes) {
  std::size_t got = bytes.size();
  bytes.resize(limit);
  while (got < limit) {
    const long count = source.read(bytes.data() + got, limit - got);
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      break;
    }
    got += static_cast<std::size_t>(count);
  }
  bytes.resize(got);
  return true;
}

// Reads the rest of a source onto `text`: false when reading failed.
bool read_rest(ByteSource& source, std::string& text) {
  constexpr std::size_t kStep = std::size_t{1} << 20;
  for (;;) {
    const std::size_t before = text.size();
    if (!read_up_to(source, before + kStep, text)) {
      return false;
    }
    if (text.size() < before + kStep) {
      return true;
    }
  }
}

// Reads a text's first bytes, as far as they decide what the plan must
// know; `whole` when that was all of the text. False when reading failed.
bool read_head_bytes(ByteSource& source, std::string& head, bool& whole) {
  char buffer[kHeadBytes];
  while (!head_is_enough(head)) {
    const long count = source.read(buffer, kHeadBytes - head.size());
    if (count < 0) {
      return false;
    }
    if (count == 0) {
      whole = true;
      break;
    }
    head.append(buffer, static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

// What the plan knows of one list.
struct DiffChains::Planned {
  ListName name;
  ListHead head;
  // When it could not be opened or its first bytes read.
  ListStatus failure = ListStatus::ok;
  std::string reason;
  // A list that can be read only once (standard input, a pipe): the rest
  // after its first bytes, for its one reader; or, held whole, once for its
  // record and once for the diffs (each pointer used by one thread only).
  std::unique_ptr<ByteSource> once;
  std::shared_ptr<const std::string> held_for_record;
  std::shared_ptr<const std::string> held_for_diffs;

  bool is_diff() const { return failure == ListStatus::ok && head.is_diff; }
};

// How applying a diff ended: the list it made, or why it made none.
struct DiffChains::Outcome {
  bool ready = false;
  ListStatus status = ListStatus::ok;
  std::string reason;
  std::optional<std::string> rebuilt_from;
  std::shared_ptr<const std::string> text;
};

// The latest list with a first line a later diff has: a given list (read
// again from its file, unless held), a made one, or a diff that failed to
// make one.
struct DiffChains::Base {
  ListName name;
  std::shared_ptr<const std::string> text;
  bool failed = false;
};

DiffChains::DiffChains(std::vector<ListName> lists, ListOpener open,
                       std::size_t readers)
    : open_(std::move(open)),
      room_(std::max<std::size_t>(readers, 1) + 1),
      planned_(lists.size()),
      outcomes_(lists.size()) {
  for (std::size_t i = 0; i < lists.size(); ++i) {
    planned_[i].name = std::move(lists[i]);
    plan(i);
    diffs_ += planned_[i].is_diff() ? 1 : 0;
  }
  for (std::size_t i = 0; i < planned_.size(); ++i) {
    if (planned_[i].once) {
      hold_whole(i);
    }
  }
}

DiffChains::~DiffChains() = default;

void DiffChains::plan(std::size_t index) {
  Planned& list = planned_[index];
  OpenedList opened = open_(list.name);
  if (!opened.source) {
    list.failure = ListStatus::open_failed;
    list.reason = std::move(opened.reason);
    return;
  }
  std::string head;
  bool whole = false;
  if (!read_head_bytes(*opened.source, head, whole)) {
    list.failure = ListStatus::read_failed;
    list.reason = opened.source->failure_reason();
    return;
  }
  list.head = read_head(head, whole);
  if (opened.reads_once) {
    list.once = std::make_unique<HeadThenRest>(
        std::move(head), std::move(opened.source), HeadThenRest::Offsets::none);
  }
}

bool DiffChains::later_diff_has(std::size_t index,
                                const std::string& first_line) const {
  return std::any_of(planned_.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                     planned_.end(), [&](const Planned& later) {
                       return later.is_diff() &&
                              later.head.first_line == first_line;
                     });
}

// A list that can be read only once stays a stream for its record unless
// it is a diff or a diff may be for it: then it is read whole now.
void DiffChains::hold_whole(std::size_t index) {
  Planned& list = planned_[index];
  if (!list.is_diff() &&
      !(list.head.first_line && later_diff_has(index, *list.head.first_line))) {
    return;
  }
  const std::unique_ptr<ByteSource> source = std::move(list.once);
  const bool was_diff = list.is_diff();
  try {
    auto text = std::make_shared<std::string>();
    if (read_rest(*source, *text)) {
      list.held_for_record = text;
      list.held_for_diffs = std::move(text);
      return;
    }
    list.failure = ListStatus::read_failed;
    list.reason = source->failure_reason();
  } catch (const std::bad_alloc&) {
    list.failure = ListStatus::out_of_memory;
    list.reason = "out of memory";
  }
  diffs_ -= was_diff ? 1 : 0;
}

void DiffChains::apply_all() {
  // How many diffs yet to apply have each first line: a list with a first
  // line none has is let go at once.
  std::map<std::string, std::size_t> wanted;
  for (const Planned& list : planned_) {
    if (list.is_diff()) {
      ++wanted[*list.head.first_line];
    }
  }
  std::map<std::string, Base> latest;
  const auto offer = [&](const std::optional<std::string>& first_line,
                         Base base) {
    if (!first_line) {
      return;
    }
    const auto it = wanted.find(*first_line);
    if (it != wanted.end() && it->second > 0) {
      latest.insert_or_assign(*first_line, std::move(base));
    } else {
      latest.erase(*first_line);
    }
  };
  for (std::size_t i = 0; i < planned_.size(); ++i) {
    Planned& list = planned_[i];
    if (list.failure != ListStatus::ok) {
      continue;
    }
    if (!list.is_diff()) {
      offer(list.head.first_line,
            Base{list.name, std::move(list.held_for_diffs), false});
      continue;
    }
    const std::string& first_line = *list.head.first_line;
    {
      std::unique_lock lock(mutex_);
      read_out_.wait(lock, [&] { return waiting_ < room_; });
    }
    Outcome outcome;
    try {
      const auto base = latest.find(first_line);
      outcome = apply_one(list, base != latest.end() ? &base->second : nullptr);
    } catch (const std::bad_alloc&) {
      outcome = Outcome{};
      outcome.status = ListStatus::out_of_memory;
      outcome.reason = "out of memory";
    }
    // The list it was applied to stays only for later diffs.
    if (--wanted[first_line] == 0) {
      latest.erase(first_line);
    }
    if (outcome.status == ListStatus::ok) {
      offer(first_line_of(*outcome.text), Base{list.name, outcome.text, false});
    } else {
      offer(list.head.made_first_line, Base{list.name, nullptr, true});
    }
    publish(i, std::move(outcome));
  }
}

DiffChains::Outcome DiffChains::apply_one(Planned& diff, const Base* base) {
  Outcome outcome;
  outcome.status = ListStatus::diff_failed;
  const std::string& first_line = *diff.head.first_line;
  if (base == nullptr) {
    outcome.reason = "line 1: the diff is for the list " +
                     quote_line(first_line) +
                     ", and no list before it has that first line";
    return outcome;
  }
  outcome.rebuilt_from = base->name.file;
  if (base->failed) {
    outcome.reason = "line 1: the diff is for the list " +
                     quote_line(first_line) + ", which " + base->name.file +
                     " was to make but could not";
    return outcome;
  }
  OpenedList older;
  if (base->text) {
    older.source = std::make_unique<MemorySource>(*base->text);
  } else if (older = open_(base->name); !older.source) {
    outcome.reason = "the list it applies to, " + base->name.file +
                     ", cannot be opened: " + older.reason;
    return outcome;
  }
  // Held whole only when it can be read only once; needed no more after.
  const std::shared_ptr<const std::string> held =
      std::move(diff.held_for_diffs);
  OpenedList commands;
  if (held) {
    commands.source = std::make_unique<MemorySource>(*held);
  } else if (commands = open_(diff.name); !commands.source) {
    outcome.status = ListStatus::open_failed;
    outcome.reason = std::move(commands.reason);
    return outcome;
  }
  auto text = std::make_shared<std::string>();
  StringSink sink(*text);
  const ApplyResult applied =
      apply_nodediff(*older.source, *commands.source, sink);
  if (!applied.ok()) {
    outcome.reason = applied.describe();
    return outcome;
  }
  outcome.status = ListStatus::ok;
  outcome.text = std::move(text);
  return outcome;
}

void DiffChains::publish(std::size_t index, Outcome outcome) {
  {
    const std::lock_guard lock(mutex_);
    waiting_ += outcome.text ? 1 : 0;
    outcomes_[index] = std::move(outcome);
    outcomes_[index].ready = true;
  }
  applied_.notify_all();
}

void DiffChains::finished_reading() {
  {
    const std::lock_guard lock(mutex_);
    --waiting_;
  }
  read_out_.notify_one();
}

void DiffChains::read(std::size_t index, Record& record,
                      const RecordReader& reader) {
  Planned& list = planned_[index];
  if (list.failure != ListStatus::ok) {
    record.status = list.failure;
    record.reason = list.reason;
    return;
  }
  if (list.is_diff()) {
    Outcome outcome;
    {
      std::unique_lock lock(mutex_);
      applied_.wait(lock, [&] { return outcomes_[index].ready; });
      outcome = std::move(outcomes_[index]);
    }
    record.rebuilt_from = outcome.rebuilt_from;
    if (outcome.status != ListStatus::ok) {
      record.status = outcome.status;
      record.reason = outcome.reason;
      return;
    }
    {
      MemorySource bytes(*outcome.text);
      reader(bytes);
    }
    outcome.text.reset();
    finished_reading();
    return;
  }
  if (list.held_for_record) {
    const std::shared_ptr<const std::string> held =
        std::move(list.held_for_record);
    MemorySource bytes(*held);
    reader(bytes);
    return;
  }
  if (list.once) {
    const std::unique_ptr<ByteSource> once = std::move(list.once);
    reader(*once);
    return;
  }
  OpenedList opened = open_(list.name);
  if (!opened.source) {
    record.status = ListStatus::open_failed;
    record.reason = std::move(opened.reason);
    return;
  }
  reader(*opened.source);
}

}  // namespace vork::lists
