#pragma once

#include <cstddef>
#include <cstdint>

namespace vork {

// The heap as the phone-number register sees it: a block of at least the
// size asked for, or null when none is left. Tests and the fuzzer put their
// own in its place to make allocations fail.
//
// A block need be aligned to no more than kBlockAlignment: the register keeps
// its index and arena as bytes and copies wider values in and out, so an
// allocator may hand out any address.
class Allocator {
 public:
  static constexpr std::size_t kBlockAlignment = 1;

  virtual ~Allocator() = default;
  virtual void* allocate(std::size_t size) = 0;
  virtual void release(void* block) = 0;
};

class HeapAllocator final : public Allocator {
 public:
  void* allocate(std::size_t size) override;
  void release(void* block) override;
};

// The heap, except that allocation number `first_failure` (counted from 1)
// and every one after it fail.
class FailingAllocator final : public Allocator {
 public:
  static constexpr std::uint64_t kNever = UINT64_MAX;

  explicit FailingAllocator(std::uint64_t first_failure = kNever)
      : first_failure_(first_failure) {}

  void* allocate(std::size_t size) override;
  void release(void* block) override;

  // Allocations asked for so far, failed ones included.
  std::uint64_t requests() const { return requests_; }

 private:
  std::uint64_t first_failure_;
  std::uint64_t requests_ = 0;
  HeapAllocator heap_;
};

}  // namespace vork
