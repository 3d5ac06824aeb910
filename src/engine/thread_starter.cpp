#include "engine/thread_starter.h"

#include <stdexcept>
#include <system_error>

namespace vork {

std::thread SystemThreads::start(std::function<void()>& job) noexcept {
  try {
    return std::thread(std::move(job));
  } catch (const std::system_error&) {
    // No thread: too many of them, or no room for another stack.
  } catch (const std::bad_alloc&) {
    // No room for the thread's own state.
  }
  return {};
}

ThreadStarter& system_threads() {
  static SystemThreads threads;
  return threads;
}

std::thread LimitedThreads::start(std::function<void()>& job) noexcept {
  asked_.fetch_add(1);
  unsigned left = left_.load();
  do {
    if (left == 0) {
      return {};
    }
  } while (!left_.compare_exchange_weak(left, left - 1));
  return system_.start(job);
}

ThreadCrew::ThreadCrew(ThreadStarter& starter, unsigned most) noexcept
    : starter_(starter) {
  try {
    threads_.reserve(most);
  } catch (const std::bad_alloc&) {
    // No room to keep threads: the caller's thread does all the work.
  } catch (const std::length_error&) {
  }
}

void ThreadCrew::join() noexcept {
  for (std::thread& thread : threads_) {
    thread.join();
  }
  threads_.clear();
}

}  // namespace vork
