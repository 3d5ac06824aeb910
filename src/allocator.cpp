/*
 * Serves blocks from the C heap, plainly or behind a request counter that makes every allocation
 * from a chosen one onward return null.
 */
#include "allocator.h"

#include <cstdlib>

namespace vork {

void* HeapAllocator::allocate(std::size_t size) { return std::malloc(size); }

void HeapAllocator::release(void* block) { std::free(block); }

void* FailingAllocator::allocate(std::size_t size) {
  const std::uint64_t request = ++requests_;
  return request >= first_failure_ ? nullptr : heap_.allocate(size);
}

void FailingAllocator::release(void* block) { heap_.release(block); }

}  // namespace vork
