// Kept apart from the tests that use it, so that the compiler does not see
// a replaced operator delete's free() beside a new it cannot tell from the
// library's.

#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace vork::testing_support {
namespace {

struct Injection {
  std::atomic<bool> armed{false};
  std::atomic<std::uint64_t> counted{0};
  std::atomic<std::uint64_t> fail_at{0};
  std::thread::id spared;
};

Injection& injection() {
  static Injection the_injection;
  return the_injection;
}

}  // namespace

// Whether this allocation is to fail; counts it when counting.
bool allocation_fails() {
  Injection& now = injection();
  if (!now.armed.load(std::memory_order_relaxed) ||
      std::this_thread::get_id() == now.spared) {
    return false;
  }
  return now.counted.fetch_add(1) + 1 == now.fail_at.load();
}

void fail_allocation(std::uint64_t fail_at, std::thread::id spared) {
  Injection& now = injection();
  now.spared = spared;
  now.counted = 0;
  now.fail_at = fail_at;
  now.armed = true;
}

void stop_failing_allocations() { injection().armed = false; }

std::uint64_t counted_allocations() { return injection().counted; }

}  // namespace vork::testing_support

using vork::testing_support::allocation_fails;

void* operator new(std::size_t size) {
  void* block = allocation_fails() ? nullptr : std::malloc(size > 0 ? size : 1);
  if (block == nullptr) {
    throw std::bad_alloc();
  }
  return block;
}

void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
  return allocation_fails() ? nullptr : std::malloc(size > 0 ? size : 1);
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  std::free(block);
}
