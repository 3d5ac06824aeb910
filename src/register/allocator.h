#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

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
// and every one after it fail. Threads may share it: the count is one for
// all of them.
class FailingAllocator final : public Allocator {
 public:
  static constexpr std::uint64_t kNever = UINT64_MAX;

  explicit FailingAllocator(std::uint64_t first_failure = kNever)
      : first_failure_(first_failure) {}

  void* allocate(std::size_t size) override;
  void release(void* block) override;

  // Allocations asked for so far, failed ones included.
  std::uint64_t requests() const { return requests_.load(); }

 private:
  std::uint64_t first_failure_;
  std::atomic<std::uint64_t> requests_ = 0;
  HeapAllocator heap_;
};

// A block from an Allocator, given back when it goes out of scope.
class AllocatedBlock {
 public:
  AllocatedBlock() = default;
  AllocatedBlock(const AllocatedBlock&) = delete;
  AllocatedBlock& operator=(const AllocatedBlock&) = delete;
  AllocatedBlock(AllocatedBlock&& other) noexcept
      : allocator_(other.allocator_),
        data_(std::exchange(other.data_, nullptr)) {}
  AllocatedBlock& operator=(AllocatedBlock&& other) noexcept {
    std::swap(allocator_, other.allocator_);
    std::swap(data_, other.data_);
    return *this;
  }
  ~AllocatedBlock() { reset(); }

  // Takes a block of `size` bytes in place of the one held; false when
  // there is no memory for it.
  bool allocate(Allocator& allocator, std::size_t size) {
    reset();
    allocator_ = &allocator;
    data_ = allocator.allocate(size);
    return data_ != nullptr;
  }
  void reset() {
    if (data_ != nullptr) {
      allocator_->release(data_);
      data_ = nullptr;
    }
  }

  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  Allocator* allocator_ = nullptr;
  void* data_ = nullptr;
};

}  // namespace vork
