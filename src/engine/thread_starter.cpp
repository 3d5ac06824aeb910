#include "engine/thread_starter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace vork {
namespace {

// The size the system gives a thread's stack when none is asked for
// (taken from the stack limit); 8 MiB where it cannot be told.
std::size_t default_stack_bytes() {
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &bytes);
    ::pthread_attr_destroy(&attributes);
  }
  return bytes >= (std::size_t{64} << 10) ? bytes : std::size_t{8} << 20;
}

std::size_t page_bytes() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<std::size_t>(page) : 4096;
}

}  // namespace

void* Thread::run(void* state) {
  static_cast<State*>(state)->job();
  return nullptr;
}

void Thread::join() noexcept {
  if (state_ == nullptr) {
    return;
  }
  ::pthread_join(handle_, nullptr);
  ::munmap(stack_, stack_bytes_);
  stack_ = nullptr;
  state_.reset();
}

Thread Thread::start(std::function<void()> job,
                     std::size_t stack_bytes) noexcept {
  Thread thread;
  const std::size_t page = page_bytes();
  stack_bytes = (stack_bytes + page - 1) / page * page;
  // A page below the stack that no thread may touch: running past the
  // stack's end faults at once instead of writing over what lies there.
  const std::size_t mapped = stack_bytes + page;
  void* const stack = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) {
    return thread;
  }
  ::mprotect(stack, page, PROT_NONE);
  std::unique_ptr<State> state(new (std::nothrow) State);
  pthread_attr_t attributes;
  bool started = false;
  if (state != nullptr && ::pthread_attr_init(&attributes) == 0) {
    state->job = std::move(job);
    started =
        ::pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page,
                                stack_bytes) == 0 &&
        ::pthread_create(&thread.handle_, &attributes, run, state.get()) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) {
    ::munmap(stack, mapped);
    return thread;
  }
  thread.stack_ = stack;
  thread.stack_bytes_ = mapped;
  thread.state_ = std::move(state);
  return thread;
}

Thread SystemThreads::start(std::function<void()>& job) noexcept {
  static const std::size_t stack_bytes = default_stack_bytes();
  return Thread::start(std::move(job), stack_bytes);
}

ThreadStarter& system_threads() {
  static SystemThreads threads;
  return threads;
}

Thread LimitedThreads::start(std::function<void()>& job) noexcept {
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
  for (Thread& thread : threads_) {
    thread.join();
  }
  threads_.clear();
}

}  // namespace vork
