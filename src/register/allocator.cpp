#include "register/allocator.h"

#include <sys/mman.h>

#include <cstdlib>

namespace vork {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void* HeapAllocator::allocate(std::size_t size) {
  if (size < kHugePage) {
    return std::malloc(size);
  }
  // The register's large blocks are probed at random: on pages of 2 MiB,
  // where the system offers them, far fewer of those probes miss the TLB.
  void* block = nullptr;
  if (::posix_memalign(&block, kHugePage, size) != 0) {
    return nullptr;
  }
  ::madvise(block, size & ~(kHugePage - 1), MADV_HUGEPAGE);
  return block;
}

void HeapAllocator::release(void* block) { std::free(block); }

void* FailingAllocator::allocate(std::size_t size) {
  const std::uint64_t request = ++requests_;
  return request >= first_failure_ ? nullptr : heap_.allocate(size);
}

void FailingAllocator::release(void* block) { heap_.release(block); }

}  // namespace vork
