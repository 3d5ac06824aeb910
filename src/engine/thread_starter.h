#pragma once

// Threads as a resource that may run out, like memory.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace vork {

// A running thread, joined at the latest when its handle goes: no thread is
// ever left running past its owner, and none ends the process for it. It
// runs on a stack of its own that is given back to the system when it is
// joined, not kept for a later thread: a run that goes on with fewer
// threads has the memory of the others back.
class Thread {
 public:
  Thread() = default;
  Thread(Thread&& other) noexcept { take(other); }
  Thread& operator=(Thread&& other) noexcept {
    if (this != &other) {
      join();
      take(other);
    }
    return *this;
  }
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  bool joinable() const { return state_ != nullptr; }
  // Waits for the thread to end and gives its stack back.
  void join() noexcept;

  // Starts `job` on a new thread with a stack of `stack_bytes`; the
  // handle is not joinable when the system has no thread or no room for
  // the stack. Never throws; `job` itself must not.
  static Thread start(std::function<void()> job,
                      std::size_t stack_bytes) noexcept;

 private:
  // What the thread runs: it stays with the handle until the join.
  struct State {
    std::function<void()> job;
  };
  static void* run(void* state);

  void take(Thread& other) noexcept {
    handle_ = other.handle_;
    stack_ = std::exchange(other.stack_, nullptr);
    stack_bytes_ = std::exchange(other.stack_bytes_, 0);
    state_ = std::move(other.state_);
  }

  pthread_t handle_{};
  void* stack_ = nullptr;  // with its guard page
  std::size_t stack_bytes_ = 0;
  std::unique_ptr<State> state_;  // null when there is no thread
};

// Starts the threads of the engine and of the batch. The system may have
// no thread to give (a limit on processes, no address space left for a
// stack): a starter then says so instead of throwing, and its caller goes
// on with the threads it has, down to its own.
class ThreadStarter {
 public:
  virtual ~ThreadStarter() = default;
  // A thread running `job`, or one that is not joinable when no thread
  // can be had. Never throws.
  virtual Thread start(std::function<void()>& job) noexcept = 0;
};

// The system's threads, each with a stack of the size the system gives a
// thread by default.
class SystemThreads final : public ThreadStarter {
 public:
  Thread start(std::function<void()>& job) noexcept override;
};

// The one SystemThreads of the process, for callers that name no starter.
ThreadStarter& system_threads();

// A test seam: the system's threads, but only the first `threads` of them;
// every start after those fails, as it does when the system has no more.
class LimitedThreads final : public ThreadStarter {
 public:
  explicit LimitedThreads(unsigned threads) : left_(threads) {}
  Thread start(std::function<void()>& job) noexcept override;
  // Starts asked for so far, refused ones included.
  unsigned asked() const { return asked_.load(); }

 private:
  std::atomic<unsigned> left_;
  std::atomic<unsigned> asked_{0};
  SystemThreads system_;
};

// Up to `most` threads from a starter, all joined when the crew goes (or
// at join()). Room for them is taken first, so that keeping a thread that
// has started never throws.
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
      Thread thread = starter_.start(function);
      if (!thread.joinable()) {
        return false;
      }
      threads_.push_back(std::move(thread));  // within the room taken
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }

  // Threads started, joined ones among them.
  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Waits for every thread of the crew to end.
  void join() noexcept;

 private:
  ThreadStarter& starter_;
  std::vector<Thread> threads_;
};

}  // namespace vork
