#pragma once

// Where the threads of a pass meet between its phases.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vork {

// A thread joins as it starts, in whatever phase the pass is then; a phase
// ends when every thread that has joined has arrived, and the last to
// arrive runs `between` before any goes on. A thread that starts late so
// holds back no phase before it.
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

}  // namespace vork
