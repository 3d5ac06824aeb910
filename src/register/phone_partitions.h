#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>

#include "register/allocator.h"
#include "register/phone_register.h"

namespace vork {

// The phone-number register in parts, each holding the numbers of one
// range of hashes, so that as many threads can decide duplicates at once
// without sharing anything: every number belongs to one part, and a part
// that meets its numbers in file order decides them as one register would.
// Every part holds the empty number, so the one the empty number falls to
// finds it. It begins as one part; a reader that settles duplicates on
// threads asks for as many as it can use, up to `most_parts`, before the
// first number.
class PhonePartitions {
 public:
  PhonePartitions(Allocator& allocator, std::uint64_t seed,
                  unsigned most_parts);
  PhonePartitions(const PhonePartitions&) = delete;
  PhonePartitions& operator=(const PhonePartitions&) = delete;

  // Sets up the first part. False when there is no memory for its first
  // number.
  bool init_register();

  // Splits the register into `parts` parts (at most `most_parts`) before
  // any number is registered; false when there is no memory for them.
  bool use_parts(unsigned parts);

  unsigned most_parts() const { return static_cast<unsigned>(parts_.size()); }
  unsigned parts() const { return count_; }
  PhoneRegister& part(unsigned index) { return parts_[index]; }

  // The parts' common hash, and the part a hash belongs to. The part is
  // taken from bits that the parts use neither for slots nor for tags.
  std::uint64_t hash(std::string_view number) const {
    return parts_.front().hash(number);
  }
  unsigned part_of(std::uint64_t hash) const {
    return static_cast<unsigned>(((hash >> 32) & 0xffff) * count_ >> 16);
  }

  // As PhoneRegister::register_phone, for a reader that meets the numbers
  // one by one.
  PhoneRegister::Outcome register_phone(std::string_view number);

  // Duplicates found without a look into any part.
  void add_duplicates(std::int64_t count) { extra_duplicates_ += count; }
  std::int64_t dup_numbers() const;

 private:
  std::deque<PhoneRegister> parts_;
  unsigned count_ = 1;  // in use
  std::int64_t extra_duplicates_ = 0;
};

}  // namespace vork
