#include "engine/parallel_analysis.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "count/census_counter.h"
#include "engine/slice_analysis.h"
#include "text/nodelist_reader.h"
#include "text/text_cutter.h"
#include "text/text_normalizer.h"

namespace vork {
namespace {

// Room behind a slice's text: the zero byte that ends it and the bytes the
// cutter may read past it.
constexpr std::size_t kTextRoom = TextCutter::kSlack + 1;

// The largest real lists hold a distinct phone number for every 95 bytes
// or so: the register makes room for that many at the start, so that its
// index need not grow (and rehash) on the way.
constexpr std::uint64_t kBytesPerNumber = 96;

// Bytes are read to a place in memory at the same offset in its page as
// they stand at in the file: the kernel copies them from the page cache
// several times faster than to a place a few bytes off.
constexpr std::size_t kPage = 4096;

// The place in `block`, within its first page and the next, that stands at
// the same offset in its page as `offset` does.
char* matching_page_offset(const AllocatedBlock& block, std::uint64_t offset) {
  char* const start = block.as<char>();
  const std::size_t into_page =
      static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(start) % kPage);
  return start + (kPage - into_page) % kPage + offset % kPage;
}

// Bytes read at a time past a slice's nominal end while its last line goes
// on: lines are short, so this is most often read once.
constexpr std::size_t kReachPiece = 4096;

// Reads a positional source in turn from an offset on.
class OffsetSource final : public ByteSource {
 public:
  OffsetSource(PositionalSource& source, std::uint64_t offset)
      : source_(source), offset_(offset) {}
  long read(char* buffer, std::size_t capacity) override {
    const long got = source_.read_at(buffer, capacity, offset_);
    if (got > 0) {
      offset_ += static_cast<std::uint64_t>(got);
    }
    return got;
  }

 private:
  PositionalSource& source_;
  std::uint64_t offset_;
};

// The state of one pass that the slices move on, slice after slice in file
// order: the counts, the figures and what the observer has heard.
class SlicedPass {
 public:
  SlicedPass(PhonePartitions& phones, LocationObserver* observer,
             const AnalysisOptions& options, Analysis& result)
      : phones_(phones),
        observer_(observer),
        options_(options),
        result_(result) {
    if (options.census) {
      census_.emplace();
    }
  }

  PhonePartitions& phones() { return phones_; }
  CensusCounter* census() { return census_ ? &*census_ : nullptr; }
  const Location& location() const { return cursor_.location; }

  // Before the first line, as `analyse` tells it.
  void start() { tell(); }

  // Takes in a slice that has been cut and settled: its figures, told in
  // turn, and its counts.
  void take(const SliceWork& work) {
    const FigureEvent* const events = work.events();
    for (std::size_t i = 0; i < work.event_count(); ++i) {
      apply_figure(events[i].figure, events[i].value, cursor_.location);
      tell();
    }
    add(work.counters());
    result_.lines += work.lines();
    result_.entries += work.entries();
    phones_.add_duplicates(work.empty_numbers());
  }
  // Adds counts, such as what settling took back.
  void add(const Counters& ctrs) {
    for (std::size_t slot = 0; slot < ctrs.size(); ++slot) {
      result_.ctrs[slot] += ctrs[slot];
    }
  }

  // Goes on with NodelistReader from the line that `source` begins with.
  AnalysisEnd go_on_by_line(ByteSource& source) {
    finish();
    const std::unique_ptr<NodelistReader> reader(new (std::nothrow)
                                                     NodelistReader(source));
    if (!reader) {
      return AnalysisEnd::out_of_memory;
    }
    const AnalysisEnd end =
        analyse_lines(*reader, phones_, observer_, options_, cursor_, result_);
    finish();
    return end;
  }

  // Leaves the duplicates and the census in the result.
  void finish() {
    result_.dup_numbers = phones_.dup_numbers();
    if (census_) {
      census_->move_into(result_.census);
    }
  }

 private:
  void tell() {
    if (observer_ != nullptr &&
        (!cursor_.told_once || !same_place(cursor_.location, cursor_.told))) {
      observer_->location_changed(cursor_.location);
      cursor_.told = cursor_.location;
      cursor_.told_once = true;
    }
  }

  PhonePartitions& phones_;
  LocationObserver* observer_;
  const AnalysisOptions& options_;
  Analysis& result_;
  AnalysisCursor cursor_;
  std::optional<CensusCounter> census_;
};

// Settles a slice's numbers in every part of the register, one after the
// other; false when the register ran out of memory.
bool settle_all(const SliceWork& work, SlicedPass& pass, Counters& taken) {
  PhonePartitions& phones = pass.phones();
  for (unsigned part = 0; part < phones.parts(); ++part) {
    if (!work.settle(part, phones.part(part), taken, pass.census())) {
      return false;
    }
  }
  return true;
}

// A source read in turn: one slice at a time, each the whole lines that
// fit in the buffer, the rest of the last line kept for the next.
AnalysisEnd read_in_turn(ByteSource& source, SlicedPass& pass,
                         Allocator& allocator, const SliceSettings& settings) {
  const std::size_t capacity = std::max<std::size_t>(settings.slice_bytes, 1);
  AllocatedBlock block;
  SliceWork work;
  if (!block.allocate(allocator, capacity + 2 * kPage + kTextRoom) ||
      !work.reserve(allocator, capacity, pass.phones().parts())) {
    return AnalysisEnd::out_of_memory;
  }
  // Most sources read on from where they were opened, at offset 0: the
  // bytes read so far tell where the next read stands in the file.
  std::uint64_t read_so_far = 0;
  char* text = matching_page_offset(block, 0);
  std::size_t kept = 0;  // normalized bytes at the front of the text
  for (;;) {
    bool at_end = false;
    bool failed = false;
    while (kept < capacity) {
      const long got = source.read(text + kept, capacity - kept);
      if (got <= 0) {
        (got < 0 ? failed : at_end) = true;
        break;
      }
      read_so_far += static_cast<std::uint64_t>(got);
      const NormalizedText normalized =
          normalize_text(text + kept, static_cast<std::size_t>(got));
      kept += normalized.size;
      if (normalized.text_ended) {
        at_end = true;
        break;
      }
    }
    // Whole lines only, unless the text has ended.
    std::size_t size = kept;
    if (!at_end) {
      const void* line_feed = kept == 0 ? nullptr : ::memrchr(text, '\n', kept);
      size = line_feed == nullptr
                 ? 0
                 : static_cast<std::size_t>(
                       static_cast<const char*>(line_feed) - text) +
                       1;
      if (size == 0 && !failed) {
        // One line fills the whole buffer.
        HeadThenRest rest({text, kept}, source);
        return pass.go_on_by_line(rest);
      }
    }
    const char after = text[size];
    text[size] = '\0';
    work.cut(text, size, pass.phones(), pass.location(), pass.census());
    Counters taken{};
    if (!settle_all(work, pass, taken)) {
      return AnalysisEnd::out_of_memory;
    }
    pass.take(work);
    pass.add(taken);
    if (at_end || failed) {
      pass.finish();
      return failed ? AnalysisEnd::read_failure : AnalysisEnd::complete;
    }
    text[size] = after;
    // The rest of the last line goes where the next read lands at its
    // offset in the file.
    kept -= size;
    char* const next = matching_page_offset(block, read_so_far - kept);
    std::memmove(next, text + size, kept);
    text = next;
  }
}

// How a slice of a positional source ends.
enum class SliceEnd {
  open,          // the text goes on after it
  empty,         // no line begins in its part of the file
  file_end,      // it reaches the end of the file
  text_end,      // a byte 26 ends the text in it
  read_failure,  // reading failed: it holds the lines read whole before
  overflow,      // a line reaches further than it may read
};

bool ends_pass(SliceEnd end) {
  return end != SliceEnd::open && end != SliceEnd::empty;
}

struct Filled {
  std::size_t got = 0;
  bool at_end = false;
  bool failed = false;
};

// Reads `want` bytes from `offset` on, or as many as there are.
Filled read_range(PositionalSource& source, std::uint64_t offset, char* into,
                  std::size_t want) {
  Filled filled;
  while (filled.got < want) {
    const long got = source.read_at(into + filled.got, want - filled.got,
                                    offset + filled.got);
    if (got <= 0) {
      (got < 0 ? filled.failed : filled.at_end) = true;
      break;
    }
    filled.got += static_cast<std::size_t>(got);
  }
  return filled;
}

// Where the threads of a pass meet between its phases. A thread joins as
// it starts, in whatever phase the pass is then; a phase ends when every
// thread that has joined has arrived, and the last to arrive runs
// `between` before any goes on. A thread that starts late so holds back no
// phase before it.
class Rendezvous {
 public:
  explicit Rendezvous(std::function<void()> between)
      : between_(std::move(between)) {}

  void join() {
    const std::lock_guard lock(mutex_);
    ++members_;
  }

  void arrive() {
    std::unique_lock lock(mutex_);
    if (++arrived_ == members_) {
      between_();
      arrived_ = 0;
      ++phase_;
      lock.unlock();
      phase_ended_.notify_all();
      return;
    }
    const std::uint64_t phase = phase_;
    phase_ended_.wait(lock, [this, phase] { return phase_ != phase; });
  }

 private:
  std::function<void()> between_;
  std::mutex mutex_;
  std::condition_variable phase_ended_;
  unsigned members_ = 0;
  unsigned arrived_ = 0;
  std::uint64_t phase_ = 0;
};

// A regular file, read by several threads at once. The file goes by in
// windows of several slices a thread: the threads take the window's slices
// one by one as they come free, read and cut them, then take the parts of
// the register one by one and settle each over all the window's slices in
// file order; the last to finish hands the window to the pass. A thread
// that the machine holds back, or that starts late, so holds back no one.
// A slice is the lines that begin in its stretch of the file: from just
// past the first line feed at or after one byte before its stretch, to just
// past the first line feed at or after its stretch's last byte.
class ParallelRead {
 public:
  ParallelRead(PositionalSource& source, SlicedPass& pass, Allocator& allocator,
               const SliceSettings& settings, unsigned threads)
      : source_(source),
        pass_(pass),
        allocator_(allocator),
        planned_size_(source.size_at_open()),
        threads_(threads),
        slice_count_(threads * kSlicesPerThread) {
    // Slices no longer than the file needs, so that a small file takes
    // small buffers.
    const std::uint64_t share =
        (planned_size_ + slice_count_ - 1) / slice_count_;
    slice_bytes_ = static_cast<std::size_t>(std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(settings.slice_bytes, share)));
    capacity_ = slice_bytes_ + 1 + settings.line_reach;
    // Each slice reads from the start of a page on.
    room_ = capacity_ + kPage;
  }

  AnalysisEnd read() {
    slices_.resize(slice_count_);
    thread_states_.resize(threads_);
    run_threads();
    if (end_ == End::by_line) {
      OffsetSource rest(source_, taken_to_);
      return pass_.go_on_by_line(rest);
    }
    pass_.finish();
    switch (end_) {
      case End::read_failure:
        return AnalysisEnd::read_failure;
      case End::out_of_memory:
        return AnalysisEnd::out_of_memory;
      default:
        return AnalysisEnd::complete;
    }
  }

 private:
  // Slices in a window for each thread: enough that the others make up for
  // a slow one.
  static constexpr unsigned kSlicesPerThread = 4;

  enum class End { none, complete, read_failure, out_of_memory, by_line };
  enum class Phase { cut, settle };

  struct Slice {
    AllocatedBlock room;  // the raw bytes, then the work's own
    SliceWork work;
    SliceEnd end = SliceEnd::empty;
    std::uint64_t text_end = 0;  // file offset just past its last line
  };

  struct ThreadState {
    Counters taken{};  // what its settling took back
    bool out_of_memory = false;
  };

  // Slice buffers, one block each, and room in the register's parts for
  // the numbers a file of this size holds; false when there is no memory.
  bool prepare() {
    PhonePartitions& phones = pass_.phones();
    if (!phones.use_parts(threads_ * kRegisterPartsPerThread)) {
      return false;
    }
    const std::size_t raw_room =
        (room_ + kPage + kTextRoom + alignof(std::max_align_t) - 1) /
        alignof(std::max_align_t) * alignof(std::max_align_t);
    for (Slice& slice : slices_) {
      if (!slice.room.allocate(
              allocator_,
              raw_room + SliceWork::room_for(capacity_, phones.parts()))) {
        return false;
      }
      slice.work.place(slice.room.as<char>() + raw_room, capacity_,
                       phones.parts());
    }
    const std::size_t numbers =
        static_cast<std::size_t>(planned_size_ / kBytesPerNumber) /
            phones.parts() +
        1;
    for (unsigned part = 0; part < phones.parts(); ++part) {
      if (!phones.part(part).reserve(numbers)) {
        return false;
      }
    }
    return true;
  }

  void run_threads() {
    Rendezvous rendezvous([this] { between_phases(); });
    rendezvous_ = &rendezvous;
    // The threads start first and wait: starting a thread while others
    // work costs them all, on some machines, more than the wait. Once
    // running they join the work as they come, so a slow one holds back
    // no phase before it.
    std::latch go(1);
    std::vector<std::thread> threads;
    for (unsigned index = 1; index < threads_; ++index) {
      try {
        threads.emplace_back([this, &go, index] {
          go.wait();
          work(index);
        });
      } catch (const std::system_error&) {
        break;  // fewer threads do the same work
      }
    }
    if (prepare()) {
      plan_window();
    } else {
      end_ = End::out_of_memory;
    }
    go.count_down();
    work(0);
    for (std::thread& thread : threads) {
      thread.join();
    }
  }

  void work(unsigned thread) {
    rendezvous_->join();
    while (end_ == End::none) {
      if (phase_ == Phase::cut) {
        for (unsigned slice = next_.fetch_add(1); slice < slice_count_;
             slice = next_.fetch_add(1)) {
          cut_slice(slice);
        }
      } else {
        settle(thread_states_[thread]);
      }
      rendezvous_->arrive();
    }
  }

  void plan_window() {
    const std::uint64_t start = window_start_;
    const std::uint64_t left =
        planned_size_ > start ? planned_size_ - start : 0;
    const std::uint64_t full = std::uint64_t{slice_count_} * slice_bytes_;
    cuts_.assign(slice_count_ + 1, start);
    last_window_ = left <= full;
    for (unsigned i = 0; i <= slice_count_; ++i) {
      cuts_[i] = last_window_ ? start + left * i / slice_count_
                              : start + std::uint64_t{i} * slice_bytes_;
    }
    window_start_ = cuts_.back();
    next_ = 0;
    phase_ = Phase::cut;
  }

  void cut_slice(unsigned index) {
    Slice& slice = slices_[index];
    const std::uint64_t begin = cuts_[index];
    const std::uint64_t end = cuts_[index + 1];
    // The last slice of the file reads on to its end, wherever that is now.
    const bool last = last_window_ && index + 1 == slice_count_;
    if (!last && begin == end) {
      slice.end = SliceEnd::empty;
      slice.work.cut(slice.room.as<char>(), 0, pass_.phones(), {}, nullptr);
      return;
    }
    const std::uint64_t read_from = begin == 0 ? 0 : begin - 1;
    const std::size_t limit =
        last ? capacity_ : static_cast<std::size_t>(end - read_from);
    // Read from the start of the page, so that the bytes land at their
    // offset in it; the bytes before `read_from` are passed over.
    const std::size_t skip = static_cast<std::size_t>(read_from % kPage);
    char* const page = matching_page_offset(slice.room, 0);
    char* const raw = page + skip;
    Filled filled = read_range(source_, read_from - skip, page, skip + limit);
    std::size_t got = filled.got > skip ? filled.got - skip : 0;

    // Where its first line begins.
    std::size_t first = 0;
    if (begin != 0) {
      const std::size_t before = std::min(got, limit);
      const void* line_feed =
          before > 1 ? std::memchr(raw, '\n', before - 1) : nullptr;
      if (line_feed == nullptr) {
        slice.end = filled.failed            ? SliceEnd::read_failure
                    : last && !filled.at_end ? SliceEnd::overflow
                                             : SliceEnd::empty;
        slice.work.cut(raw, 0, pass_.phones(), {}, nullptr);
        return;
      }
      first =
          static_cast<std::size_t>(static_cast<const char*>(line_feed) - raw) +
          1;
    }

    // Where its last line ends.
    std::size_t past = got;
    SliceEnd how = SliceEnd::open;
    if (last) {
      how = filled.failed   ? SliceEnd::read_failure
            : filled.at_end ? SliceEnd::file_end
                            : SliceEnd::overflow;
    } else {
      std::size_t scanned = std::min(limit - 1, got);
      for (;;) {
        if (const void* line_feed =
                got > scanned ? std::memchr(raw + scanned, '\n', got - scanned)
                              : nullptr) {
          past = static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                          raw) +
                 1;
          break;
        }
        scanned = got;
        past = got;
        if (filled.failed || filled.at_end || got == capacity_) {
          how = filled.failed   ? SliceEnd::read_failure
                : filled.at_end ? SliceEnd::file_end
                                : SliceEnd::overflow;
          break;
        }
        filled = read_range(source_, read_from + got, raw + got,
                            std::min(kReachPiece, capacity_ - got));
        got += filled.got;
      }
    }
    slice.text_end = read_from + past;

    char* const text = raw + first;
    const NormalizedText normalized = normalize_text(text, past - first);
    std::size_t size = normalized.size;
    if (normalized.text_ended) {
      how = SliceEnd::text_end;
    } else if (how == SliceEnd::read_failure) {
      const void* line_feed = size == 0 ? nullptr : ::memrchr(text, '\n', size);
      size = line_feed == nullptr
                 ? 0
                 : static_cast<std::size_t>(
                       static_cast<const char*>(line_feed) - text) +
                       1;
    } else if (how == SliceEnd::overflow) {
      size = 0;
    }
    slice.end = how;
    text[size] = '\0';
    slice.work.cut(text, size, pass_.phones(), {}, nullptr);
  }

  void settle(ThreadState& state) {
    PhonePartitions& phones = pass_.phones();
    for (unsigned part = next_.fetch_add(1); part < phones.parts();
         part = next_.fetch_add(1)) {
      for (unsigned slice = 0; slice < settled_count_; ++slice) {
        if (!slices_[slice].work.settle(part, phones.part(part), state.taken,
                                        nullptr)) {
          state.out_of_memory = true;
          return;
        }
      }
    }
  }

  void between_phases() {
    switch (phase_) {
      case Phase::cut:
        choose_settled();
        next_ = 0;
        phase_ = Phase::settle;
        return;
      case Phase::settle:
        hand_over();
        if (end_ == End::none) {
          plan_window();
        }
        return;
    }
  }

  // The slices the window's settling takes: up to the first that ends the
  // pass, that one too unless a line reached past it.
  void choose_settled() {
    settled_count_ = slice_count_;
    window_end_ = SliceEnd::open;
    for (unsigned slice = 0; slice < slice_count_; ++slice) {
      const SliceEnd end = slices_[slice].end;
      if (ends_pass(end)) {
        settled_count_ = end == SliceEnd::overflow ? slice : slice + 1;
        window_end_ = end;
        break;
      }
    }
  }

  void hand_over() {
    for (ThreadState& state : thread_states_) {
      if (state.out_of_memory) {
        end_ = End::out_of_memory;
        return;
      }
    }
    for (unsigned index = 0; index < settled_count_; ++index) {
      const Slice& slice = slices_[index];
      pass_.take(slice.work);
      if (slice.end != SliceEnd::empty) {
        taken_to_ = slice.text_end;
      }
    }
    for (ThreadState& state : thread_states_) {
      pass_.add(state.taken);
      state.taken = {};
    }
    switch (window_end_) {
      case SliceEnd::open:
      case SliceEnd::empty:
        end_ = last_window_ ? End::complete : End::none;
        return;
      case SliceEnd::file_end:
      case SliceEnd::text_end:
        end_ = End::complete;
        return;
      case SliceEnd::read_failure:
        end_ = End::read_failure;
        return;
      case SliceEnd::overflow:
        end_ = End::by_line;
        return;
    }
  }

  PositionalSource& source_;
  SlicedPass& pass_;
  Allocator& allocator_;
  const std::uint64_t planned_size_;
  const unsigned threads_;
  const unsigned slice_count_;  // in a window
  std::size_t slice_bytes_ = 0;
  std::size_t capacity_ = 0;  // raw bytes a slice may read
  std::size_t room_ = 0;      // with the bytes before them in their page
  std::vector<Slice> slices_;
  std::vector<ThreadState> thread_states_;
  Rendezvous* rendezvous_ = nullptr;

  // The window: set between phases, read by every thread during them.
  std::vector<std::uint64_t> cuts_;
  std::uint64_t window_start_ = 0;
  bool last_window_ = false;
  unsigned settled_count_ = 0;
  SliceEnd window_end_ = SliceEnd::open;
  Phase phase_ = Phase::cut;
  End end_ = End::none;
  std::uint64_t taken_to_ = 0;  // the file up to here is in the pass
  // The next slice to cut, or part to settle.
  std::atomic<unsigned> next_{0};
};

}  // namespace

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
  const std::uint64_t size = positional->size_at_open();
  const std::uint64_t worth =
      size / std::max<std::size_t>(settings.bytes_per_thread, 1);
  const unsigned threads = static_cast<unsigned>(
      std::clamp<std::uint64_t>(worth, 1, std::max(jobs, 1U)));
  return ParallelRead(*positional, pass, allocator, settings, threads).read();
}

}  // namespace vork
