#pragma once

// Threads as a resource that may run out, like memory.

#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace vork {

// Starts the threads of the engine and of the batch. The system may have
// no thread to give (a limit on processes, no address space left for a
// stack): a starter then says so instead of throwing, and its caller goes
// on with the threads it has, down to its own.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // A thread running `job`, or one that is not joinable when no thread
  // can be had. Never throws.
  virtual std::thread start(std::function<void()>& job) noexcept = 0;
};

// The system's threads.
class SystemThreads final : public ThreadStarter {
 public:
  std::thread start(std::function<void()>& job) noexcept override;
};

// The one SystemThreads of the process, for callers that name no starter.
ThreadStarter& system_threads();

// A test seam: the system's threads, but only the first `threads` of them;
// every start after those fails, as it does when the system has no more.
class LimitedThreads final : public ThreadStarter {
 public:
  explicit LimitedThreads(unsigned threads) : left_(threads) {}
  std::thread start(std::function<void()>& job) noexcept override;
  // Starts asked for so far, refused ones included.
  unsigned asked() const { return asked_.load(); }

 private:
  std::atomic<unsigned> left_;
  std::atomic<unsigned> asked_{0};
  SystemThreads system_;
};

// Up to `most` threads from a starter, all joined when the crew goes (or
// at join()). Room for them is taken first, so that keeping a thread that
// has started never throws: no joinable thread is ever left to a vector
// that unwinds.
class ThreadCrew {
 public:
  ThreadCrew(ThreadStarter& starter, unsigned most) noexcept;
  ThreadCrew(const ThreadCrew&) = delete;
  ThreadCrew& operator=(const ThreadCrew&) = delete;
  ~ThreadCrew() { join(); }

  // Starts `job` on a thread of the crew; false when the crew is full or no
  // thread can be had, and then `job` does not run. Never throws; `job`
  // itself must not.
  template <typename Job>
  bool start(Job&& job) noexcept {
    if (threads_.size() >= threads_.capacity()) {
      return false;
    }
    try {
      std::function<void()> function(std::forward<Job>(job));
      std::thread thread = starter_.start(function);
      if (!thread.joinable()) {
        return false;
      }
      threads_.push_back(std::move(thread));  // within the room taken
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Threads started and not yet joined.
  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Waits for every thread of the crew to end.
  void join() noexcept;

 private:
  ThreadStarter& starter_;
  std::vector<std::thread> threads_;
};

}  // namespace vork
