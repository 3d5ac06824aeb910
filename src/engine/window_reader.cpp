#include "engine/window_reader.h"

#include <algorithm>
#include <atomic>
#include <latch>
#include <new>
#include <vector>

#include "engine/rendezvous.h"
#include "engine/slice_memory.h"
#include "engine/slice_reader.h"
#include "engine/thread_starter.h"

namespace vork {
namespace {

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
               const SliceSettings& settings, ThreadStarter& starter)
      : source_(source),
        pass_(pass),
        allocator_(allocator),
        settings_(settings),
        starter_(starter),
        planned_size_(source.size_at_open()) {}

  // Reads on up to `threads` threads; `ran` tells how many there were.
  AnalysisEnd read(unsigned threads, unsigned& ran) {
    run_threads(std::max(threads, 1U));
    ran = threads_;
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
    try {
      slices_.resize(slice_count_);
      thread_states_.resize(threads_);
      cuts_.resize(slice_count_ + 1);
    } catch (const std::bad_alloc&) {
      return false;
    }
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

  // Slices for `threads` threads: a window holds kSlicesPerThread for
  // each, no longer than the file needs, so that a small file takes small
  // buffers.
  void size_for(unsigned threads) {
    threads_ = threads;
    slice_count_ = threads * kSlicesPerThread;
    const std::uint64_t share =
        (planned_size_ + slice_count_ - 1) / slice_count_;
    slice_bytes_ = static_cast<std::size_t>(std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(settings_.slice_bytes, share)));
    capacity_ = slice_bytes_ + 1 + settings_.line_reach;
    // Each slice reads from the start of a page on.
    room_ = capacity_ + kPage;
  }

  void run_threads(unsigned threads) {
    Rendezvous rendezvous([this] { between_phases(); });
    rendezvous_ = &rendezvous;
    // The threads start first and wait: starting a thread while others
    // work costs them all, on some machines, more than the wait. Once
    // running they join the work as they come, so a slow one holds back
    // no phase before it. A thread the system cannot give is not waited
    // for: the slices are sized for those that started.
    std::latch go(1);
    ThreadCrew crew(starter_, threads - 1);
    for (unsigned index = 1; index < threads; ++index) {
      if (!crew.start([this, &go, index] {
            go.wait();
            work(index);
          })) {
        break;
      }
    }
    size_for(crew.size() + 1);
    if (prepare()) {
      plan_window();
    } else {
      end_ = End::out_of_memory;
    }
    go.count_down();
    work(0);
    crew.join();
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
    // The last slice of the file reads on to its end, wherever that is now.
    const bool last = last_window_ && index + 1 == slice_count_;
    const SliceRead read =
        read_slice(source_, cuts_[index], cuts_[index + 1], last, slice.room,
                   capacity_, pass_.phones(), slice.work);
    slice.end = read.end;
    slice.text_end = read.text_end;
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
  const SliceSettings& settings_;
  ThreadStarter& starter_;
  const std::uint64_t planned_size_;
  unsigned threads_ = 1;      // that started, the calling one among them
  unsigned slice_count_ = 1;  // in a window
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

AnalysisEnd read_in_windows(PositionalSource& source, SlicedPass& pass,
                            Allocator& allocator, const SliceSettings& settings,
                            unsigned threads, ThreadStarter& starter,
                            unsigned& ran) {
  return ParallelRead(source, pass, allocator, settings, starter)
      .read(threads, ran);
}

}  // namespace vork
