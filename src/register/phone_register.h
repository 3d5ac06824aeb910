#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "register/allocator.h"

namespace vork {

// Every phone number the run has met, to tell duplicate entries. An open-
// addressing hash set of 40-bit references into an arena of number bytes,
// so that a lookup costs the same whatever the order the numbers come in.
// Beside each slot a byte of the number's hash lets a probe pass over other
// numbers without reading them from the arena. Equality is byte for byte.
// The arena only grows: a stored number stays until the register is
// destroyed at the end of the run.
class PhoneRegister {
 public:
  enum class Outcome { stored, exempt, duplicate, out_of_memory };

  // The number that is never stored and never a duplicate, letter case
  // ignored, whatever follows it.
  static constexpr std::string_view kUnpublished = "-Unpublished-";

  PhoneRegister(Allocator& allocator, std::uint64_t seed);
  ~PhoneRegister();
  PhoneRegister(const PhoneRegister&) = delete;
  PhoneRegister& operator=(const PhoneRegister&) = delete;

  // Sets up the register with its first number, the empty one. False when
  // there is no memory for it.
  bool init_register();

  // Makes room for `numbers` numbers at once, so that the index need not
  // grow on the way there; false when there is no memory for it.
  bool reserve(std::size_t numbers);

  // Looks the entry's phone number up, and stores it when it is new.
  Outcome register_phone(std::string_view number);

  // The same for a number known not to be exempt, with its `hash`, so that
  // callers can hash a batch of numbers first and prefetch their slots.
  Outcome register_hashed(std::string_view number, std::uint64_t hash);
  void prefetch(std::uint64_t hash) const {
    const std::size_t slot = hash & (slot_count_ - 1);
    __builtin_prefetch(tags_ + slot);
    __builtin_prefetch(references_ + slot * kReferenceBytes);
  }
  std::uint64_t hash(std::string_view number) const {
    // The number's bytes as two words, overlapping where it is shorter
    // than sixteen, folded in by a wide multiplication; longer numbers
    // fold sixteen bytes at a time first. No byte outside the number is
    // read.
    const char* p = number.data();
    const std::size_t size = number.size();
    std::uint64_t seed = seed_ ^ kFirstPrime;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (size > 16) {
      std::size_t at = 0;
      for (; at + 16 < size; at += 16) {
        seed = fold(load(p + at, 8) ^ kSecondPrime, load(p + at + 8, 8) ^ seed);
      }
      a = load(p + size - 16, 8);
      b = load(p + size - 8, 8);
    } else if (size >= 8) {
      a = load(p, 8);
      b = load(p + size - 8, 8);
    } else if (size >= 4) {
      a = load(p, 4);
      b = load(p + size - 4, 4);
    } else if (size > 0) {
      a = static_cast<std::uint64_t>(static_cast<unsigned char>(p[0])) << 16 |
          static_cast<std::uint64_t>(static_cast<unsigned char>(p[size / 2]))
              << 8 |
          static_cast<unsigned char>(p[size - 1]);
    }
    return fold(a ^ kSecondPrime ^ size, b ^ seed);
  }

  std::int64_t dup_numbers() const { return dup_numbers_; }
  // Distinct numbers held, the empty one included.
  std::size_t size() const { return count_; }

  // The limits of the register, public so that tests can check their
  // arithmetic without allocating anything near them.

  // A stored number is known by its arena offset, kept in five bytes: the
  // arena may reach a terabyte, more than any machine it runs on can hold,
  // so running out of references never comes before running out of memory.
  using Reference = std::uint64_t;
  static constexpr std::size_t kReferenceBytes = 5;
  static constexpr std::uint64_t kReferenceLimit = std::uint64_t{1}
                                                   << (8 * kReferenceBytes);

  // Chunk k of the arena holds kFirstChunkSize << k bytes, and n chunks
  // 2^(kFirstChunkBits + n) bytes less the first chunk's size: as many as
  // references address (28 chunks, a terabyte) or a 32-bit build's size_t
  // does (20, its whole address space).
  static constexpr int kFirstChunkBits = 12;
  static constexpr std::size_t kFirstChunkSize = std::size_t{1}
                                                 << kFirstChunkBits;
  static constexpr int kArenaBits =
      std::numeric_limits<std::size_t>::digits < 8 * kReferenceBytes
          ? std::numeric_limits<std::size_t>::digits
          : 8 * kReferenceBytes;
  static constexpr int kMaxChunks = kArenaBits - kFirstChunkBits;
  static constexpr std::size_t chunk_size(int chunk) {
    return kFirstChunkSize << chunk;
  }
  // Arena offset of the first byte of chunk k: the chunks before it together
  // hold kFirstChunkSize * (2^k - 1) bytes.
  static constexpr std::uint64_t chunk_base(int chunk) {
    return std::uint64_t{kFirstChunkSize} * ((std::uint64_t{1} << chunk) - 1);
  }
  static constexpr int chunk_of(std::uint64_t offset) {
    return static_cast<int>(std::bit_width(offset / kFirstChunkSize + 1)) - 1;
  }
  // The bytes of all chunks: chunk_base(kMaxChunks).
  static constexpr std::uint64_t kArenaCapacity =
      std::uint64_t{kFirstChunkSize} * ((std::uint64_t{1} << kMaxChunks) - 1);

  // Bytes of an index of `slot_count` slots, each a tag and a reference;
  // none when the size cannot be expressed.
  static constexpr std::size_t kSlotBytes = 1 + kReferenceBytes;
  static constexpr std::optional<std::size_t> index_bytes(
      std::size_t slot_count) {
    if (slot_count > std::numeric_limits<std::size_t>::max() / kSlotBytes) {
      return std::nullopt;
    }
    return slot_count * kSlotBytes;
  }

  // A reference as the index keeps it, and back.
  static void put_reference(unsigned char* bytes, Reference reference);
  static Reference get_reference(const unsigned char* bytes);

 private:
  using Tag = std::uint8_t;  // from the number's hash; 0: a free slot

  static Tag tag_of(std::uint64_t hash);
  static constexpr std::uint64_t kFirstPrime = 0xa0761d6478bd642fULL;
  static constexpr std::uint64_t kSecondPrime = 0xe7037ed1a0b428dbULL;
  // The high and low halves of the full product, one on the other.
  static std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
#ifdef __SIZEOF_INT128__
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^
           static_cast<std::uint64_t>(product >> 64);
#else
    // Without a 128-bit type (32-bit builds): the same product from halves.
    constexpr std::uint64_t kLow = 0xffffffffULL;
    const std::uint64_t low_low = (a & kLow) * (b & kLow);
    const std::uint64_t high_low = (a >> 32) * (b & kLow);
    const std::uint64_t low_high = (a & kLow) * (b >> 32);
    const std::uint64_t high_high = (a >> 32) * (b >> 32);
    const std::uint64_t middle = (low_low >> 32) + (high_low & kLow) + low_high;
    const std::uint64_t upper = high_high + (high_low >> 32) + (middle >> 32);
    const std::uint64_t lower = (middle << 32) | (low_low & kLow);
    return lower ^ upper;
#endif
  }
  // `size` bytes (4 or 8) at `p`, as one number.
  static std::uint64_t load(const char* p, std::size_t size) {
    if (size == 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      return word;
    }
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
  }
  std::string_view number_at(Reference reference) const;
  // Allocates an index of `slot_count` free slots; false when out of memory.
  bool allocate_index(std::size_t slot_count, Tag*& tags,
                      unsigned char*& references);
  Reference reference_at(std::size_t slot) const {
    return get_reference(references_ + slot * kReferenceBytes);
  }
  void set_reference(std::size_t slot, Reference reference) {
    put_reference(references_ + slot * kReferenceBytes, reference);
  }
  // The free slot where a number of this hash goes.
  std::size_t free_slot(std::uint64_t hash) const;
  bool grow_index(std::size_t slot_count);
  // Copies the number into the arena; false when there is no room.
  bool store(std::string_view number, Reference& reference);

  static constexpr std::size_t kInitialSlots = 16;

  Allocator& allocator_;
  std::uint64_t seed_;
  std::int64_t dup_numbers_ = 0;

  void* index_block_ = nullptr;  // holds `tags_`, then `references_`
  Tag* tags_ = nullptr;
  // kReferenceBytes a slot, in no particular alignment.
  unsigned char* references_ = nullptr;
  std::size_t slot_count_ = 0;  // a power of two
  std::size_t count_ = 0;

  std::array<char*, kMaxChunks> chunks_{};
  std::array<std::size_t, kMaxChunks> chunk_used_{};  // bytes taken of each
  int chunk_ = -1;                                    // the chunk being filled
};

}  // namespace vork
