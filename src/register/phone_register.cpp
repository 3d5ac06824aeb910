#include "register/phone_register.h"

#include <bit>
#include <cstring>
#include <limits>

#include "text/prefix.h"

namespace vork {
namespace {}  // namespace

// Every arena offset fits a reference, and every chunk's size a size_t.
static_assert(PhoneRegister::kArenaCapacity <= PhoneRegister::kReferenceLimit);
static_assert(PhoneRegister::kFirstChunkBits + PhoneRegister::kMaxChunks - 1 <
              std::numeric_limits<std::size_t>::digits);

PhoneRegister::PhoneRegister(Allocator& allocator, std::uint64_t seed)
    : allocator_(allocator), seed_(seed) {}

PhoneRegister::~PhoneRegister() {
  if (index_block_ != nullptr) {
    allocator_.release(index_block_);
  }
  for (char* chunk : chunks_) {
    if (chunk != nullptr) {
      allocator_.release(chunk);
    }
  }
}

bool PhoneRegister::init_register() {
  if (!allocate_index(kInitialSlots, tags_, references_)) {
    return false;
  }
  index_block_ = tags_;
  slot_count_ = kInitialSlots;
  // The empty number is registered from the start: an entry without a
  // phone number counts as a duplicate, even the first.
  Reference empty = 0;
  if (!store({}, empty)) {
    return false;
  }
  const std::uint64_t h = hash({});
  const std::size_t slot = free_slot(h);
  tags_[slot] = tag_of(h);
  set_reference(slot, empty);
  count_ = 1;
  return true;
}

PhoneRegister::Outcome PhoneRegister::register_phone(std::string_view number) {
  if (begins_with_ignoring_case(number, kUnpublished)) {
    return Outcome::exempt;
  }
  return register_hashed(number, hash(number));
}

PhoneRegister::Outcome PhoneRegister::register_hashed(std::string_view number,
                                                      std::uint64_t h) {
  const Tag tag = tag_of(h);
  const std::size_t mask = slot_count_ - 1;
  std::size_t slot = h & mask;
  for (; tags_[slot] != 0; slot = (slot + 1) & mask) {
    if (tags_[slot] == tag && number_at(reference_at(slot)) == number) {
      ++dup_numbers_;
      return Outcome::duplicate;
    }
  }
  // Keep the index at most three quarters full so that probes stay short.
  if (count_ + 1 > slot_count_ / 4 * 3) {
    if (slot_count_ > std::numeric_limits<std::size_t>::max() / 2 ||
        !grow_index(slot_count_ * 2)) {
      return Outcome::out_of_memory;
    }
    slot = free_slot(h);
  }
  Reference reference = 0;
  if (!store(number, reference)) {
    return Outcome::out_of_memory;
  }
  tags_[slot] = tag;
  set_reference(slot, reference);
  ++count_;
  return Outcome::stored;
}

void PhoneRegister::put_reference(unsigned char* bytes, Reference reference) {
  const auto low = static_cast<std::uint32_t>(reference);
  std::memcpy(bytes, &low, sizeof low);
  bytes[sizeof low] = static_cast<unsigned char>(reference >> 32);
}

PhoneRegister::Reference PhoneRegister::get_reference(
    const unsigned char* bytes) {
  std::uint32_t low = 0;
  std::memcpy(&low, bytes, sizeof low);
  return low | Reference{bytes[sizeof low]} << 32;
}

PhoneRegister::Tag PhoneRegister::tag_of(std::uint64_t hash) {
  const Tag tag = static_cast<Tag>(hash >> 56);
  return tag == 0 ? 1 : tag;
}

std::string_view PhoneRegister::number_at(Reference reference) const {
  const int chunk = chunk_of(reference);
  const char* record = chunks_[static_cast<std::size_t>(chunk)] +
                       static_cast<std::size_t>(reference - chunk_base(chunk));
  return {record + 1, static_cast<unsigned char>(record[0])};
}

bool PhoneRegister::allocate_index(std::size_t slot_count, Tag*& tags,
                                   unsigned char*& references) {
  // One block: the tags, then the references. Both are bytes, so the block
  // needs no alignment.
  const std::optional<std::size_t> size = index_bytes(slot_count);
  if (!size) {
    return false;
  }
  void* block = allocator_.allocate(*size);
  if (block == nullptr) {
    return false;
  }
  tags = static_cast<Tag*>(block);
  std::memset(tags, 0, slot_count * sizeof(Tag));
  references = static_cast<unsigned char*>(block) + slot_count * sizeof(Tag);
  return true;
}

std::size_t PhoneRegister::free_slot(std::uint64_t hash) const {
  const std::size_t mask = slot_count_ - 1;
  std::size_t slot = hash & mask;
  while (tags_[slot] != 0) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

bool PhoneRegister::reserve(std::size_t numbers) {
  if (slot_count_ == 0) {
    return false;  // before init_register
  }
  std::size_t slot_count = slot_count_;
  while (numbers > slot_count / 4 * 3) {
    if (slot_count > std::numeric_limits<std::size_t>::max() / 2) {
      return false;
    }
    slot_count *= 2;
  }
  return slot_count == slot_count_ || grow_index(slot_count);
}

bool PhoneRegister::grow_index(std::size_t slot_count) {
  Tag* tags = nullptr;
  unsigned char* references = nullptr;
  if (!allocate_index(slot_count, tags, references)) {
    return false;
  }
  // The old index holds no number of its own: only the arena must stay.
  allocator_.release(index_block_);
  index_block_ = tags;
  tags_ = tags;
  references_ = references;
  slot_count_ = slot_count;
  // Walk the arena in the order the numbers were stored, which reads it
  // front to back instead of at random. The new slots are far apart: a
  // batch of numbers is hashed and its slots prefetched before any of them
  // is placed, so that their cache misses overlap.
  constexpr std::size_t kBatch = 16;
  std::uint64_t hashes[kBatch];
  Reference stored_at[kBatch];
  std::size_t batched = 0;
  const auto place_batch = [&] {
    for (std::size_t i = 0; i < batched; ++i) {
      const std::size_t slot = free_slot(hashes[i]);
      tags_[slot] = tag_of(hashes[i]);
      set_reference(slot, stored_at[i]);
    }
    batched = 0;
  };
  for (int chunk = 0; chunk <= chunk_; ++chunk) {
    const char* const start = chunks_[static_cast<std::size_t>(chunk)];
    const std::size_t used = chunk_used_[static_cast<std::size_t>(chunk)];
    for (std::size_t at = 0; at < used;) {
      const std::size_t length = static_cast<unsigned char>(start[at]);
      const std::uint64_t h = hash({start + at + 1, length});
      prefetch(h);
      hashes[batched] = h;
      stored_at[batched] = chunk_base(chunk) + at;
      if (++batched == kBatch) {
        place_batch();
      }
      at += 1 + length;
    }
  }
  place_batch();
  return true;
}

bool PhoneRegister::store(std::string_view number, Reference& reference) {
  const std::size_t record_size = 1 + number.size();
  if (chunk_ < 0 ||
      chunk_used_[static_cast<std::size_t>(chunk_)] + record_size >
          chunk_size(chunk_)) {
    if (chunk_ + 1 >= kMaxChunks) {
      return false;
    }
    void* chunk = allocator_.allocate(chunk_size(chunk_ + 1));
    if (chunk == nullptr) {
      return false;
    }
    ++chunk_;
    chunks_[static_cast<std::size_t>(chunk_)] = static_cast<char*>(chunk);
  }
  std::size_t& used = chunk_used_[static_cast<std::size_t>(chunk_)];
  char* record = chunks_[static_cast<std::size_t>(chunk_)] + used;
  record[0] = static_cast<char>(number.size());
  if (!number.empty()) {
    std::memcpy(record + 1, number.data(), number.size());
  }
  reference = chunk_base(chunk_) + used;
  used += record_size;
  return true;
}

}  // namespace vork
