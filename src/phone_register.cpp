/*
 * Remembers phone numbers and tells a new one from a repeat, through a hash index with linear
 * probing over an arena of chunks. A slot holds a reference, the number's arena offset plus one,
 * so that 0 can mean an empty slot and, from store, a failure. init_register has to succeed before
 * register_phone, which probes slots_ unchecked. Stored numbers do not move: grow_index rebuilds
 * just the index, and number_at turns the same references back into text.
 */
#include "phone_register.h"

#include <bit>
#include <cstring>

#include "prefix.h"

namespace vork {
namespace {

// Folds the high half into the low half before and after multiplying, because slots are picked by
// the low bits.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 32;
  h *= 0xd6e8feb86659fd93ULL;
  h ^= h >> 32;
  return h;
}

// Each chunk is twice the size of the one before: 4096, 8192, 16384 bytes, with bases 0, 4096 and
// 12288.
std::size_t chunk_size(int chunk) { return std::size_t{4096} << chunk; }

// Global arena offset of the first byte of chunk k.
std::uint64_t chunk_base(int chunk) {
  return std::uint64_t{4096} * ((std::uint64_t{1} << chunk) - 1);
}

}  // namespace

PhoneRegister::PhoneRegister(Allocator& allocator, std::uint64_t seed)
    : allocator_(allocator), seed_(seed) {}

PhoneRegister::~PhoneRegister() {
  if (slots_ != nullptr) {
    allocator_.release(slots_);
  }
  for (char* chunk : chunks_) {
    if (chunk != nullptr) {
      allocator_.release(chunk);
    }
  }
}

bool PhoneRegister::init_register() {
  void* slots = allocator_.allocate(kInitialSlots * sizeof(Reference));
  if (slots == nullptr) {
    return false;
  }
  slots_ = static_cast<Reference*>(slots);
  slot_count_ = kInitialSlots;
  std::memset(slots_, 0, slot_count_ * sizeof(Reference));
  // The empty number is registered from the start: an entry without a
  // phone number counts as a duplicate, even the first.
  const Reference empty = store({});
  if (empty == 0) {
    return false;
  }
  slots_[hash({}) & (slot_count_ - 1)] = empty;
  count_ = 1;
  return true;
}

PhoneRegister::Outcome PhoneRegister::register_phone(std::string_view number) {
  if (begins_with_ignoring_case(number, kUnpublished)) {
    return Outcome::exempt;
  }
  const std::uint64_t h = hash(number);
  // The mask stands for a modulo only while slot_count_ is a power of two, which the doubling in
  // grow_index preserves.
  std::size_t mask = slot_count_ - 1;
  std::size_t i = h & mask;
  for (; slots_[i] != 0; i = (i + 1) & mask) {
    if (number_at(slots_[i]) == number) {
      ++dup_numbers_;
      return Outcome::duplicate;
    }
  }
  // Keep the table at most three quarters full so that probes stay short.
  if ((count_ + 1) * 4 > slot_count_ * 3) {
    if (!grow_index()) {
      return Outcome::out_of_memory;
    }
    // The index was rebuilt, so the free slot found before no longer holds. The new probe compares
    // nothing, as the number is already known to be absent.
    mask = slot_count_ - 1;
    for (i = h & mask; slots_[i] != 0; i = (i + 1) & mask) {
    }
  }
  const Reference reference = store(number);
  if (reference == 0) {
    return Outcome::out_of_memory;
  }
  slots_[i] = reference;
  ++count_;
  return Outcome::stored;
}

std::string_view PhoneRegister::number_at(Reference reference) const {
  const std::uint64_t offset = reference - 1;
  // With a first chunk of 4096 bytes, offset 5000 gives 5000 / 4096 + 1 = 2, whose bit width is 2:
  // chunk 1, byte 5000 - 4096 = 904.
  const int chunk =
      static_cast<int>(std::bit_width(offset / kFirstChunkSize + 1)) - 1;
  const char* record =
      chunks_[static_cast<std::size_t>(chunk)] + (offset - chunk_base(chunk));
  return {record + 1, static_cast<unsigned char>(record[0])};
}

std::uint64_t PhoneRegister::hash(std::string_view number) const {
  // The length goes in because the last word is filled out with zero bytes: without it, a text and
  // the same text with a zero byte added could hash alike.
  std::uint64_t h = seed_ ^ (number.size() * 0x9e3779b97f4a7c15ULL);
  const char* p = number.data();
  std::size_t left = number.size();
  while (left > 0) {
    std::uint64_t word = 0;
    const std::size_t take = left < 8 ? left : 8;
    std::memcpy(&word, p, take);
    h = mix(h ^ word) * 0x9e3779b97f4a7c15ULL;
    p += take;
    left -= take;
  }
  return mix(h);
}

bool PhoneRegister::grow_index() {
  const std::size_t new_count = slot_count_ * 2;
  void* block = allocator_.allocate(new_count * sizeof(Reference));
  if (block == nullptr) {
    return false;
  }
  auto* new_slots = static_cast<Reference*>(block);
  std::memset(new_slots, 0, new_count * sizeof(Reference));
  const std::size_t mask = new_count - 1;
  for (std::size_t old = 0; old < slot_count_; ++old) {
    if (slots_[old] == 0) {
      continue;
    }
    std::size_t i = hash(number_at(slots_[old])) & mask;
    while (new_slots[i] != 0) {
      i = (i + 1) & mask;
    }
    new_slots[i] = slots_[old];
  }
  // The old index holds no number of its own; only the arena must stay.
  allocator_.release(slots_);
  slots_ = new_slots;
  slot_count_ = new_count;
  return true;
}

PhoneRegister::Reference PhoneRegister::store(std::string_view number) {
  const std::size_t record_size = 1 + number.size();
  // A record is not split over two chunks; what is left of the old one stays unused. chunk_
  // advances only after the allocation, so a failure here changes nothing.
  if (chunk_ < 0 || chunk_used_ + record_size > chunk_size(chunk_)) {
    if (chunk_ + 1 >= kMaxChunks) {
      return 0;
    }
    void* chunk = allocator_.allocate(chunk_size(chunk_ + 1));
    if (chunk == nullptr) {
      return 0;
    }
    ++chunk_;
    chunks_[static_cast<std::size_t>(chunk_)] = static_cast<char*>(chunk);
    chunk_used_ = 0;
  }
  char* record = chunks_[static_cast<std::size_t>(chunk_)] + chunk_used_;
  record[0] = static_cast<char>(number.size());
  if (!number.empty()) {
    std::memcpy(record + 1, number.data(), number.size());
  }
  const std::uint64_t offset = chunk_base(chunk_) + chunk_used_;
  chunk_used_ += record_size;
  return static_cast<Reference>(offset + 1);
}

}  // namespace vork
