/*
 * Spreads phone numbers over several registers by hash: init_register readies the first, use_parts
 * the others before any number arrives, and register_phone passes a number to the part its hash
 * selects.
 */
#include "register/phone_partitions.h"

#include <algorithm>

#include "text/prefix.h"

namespace vork {

PhonePartitions::PhonePartitions(Allocator& allocator, std::uint64_t seed,
                                 unsigned most_parts) {
  for (unsigned i = 0; i < std::max(most_parts, 1U); ++i) {
    parts_.emplace_back(allocator, seed);
  }
}

bool PhonePartitions::init_register() { return parts_.front().init_register(); }

bool PhonePartitions::use_parts(unsigned parts) {
  parts = std::clamp(parts, 1U, most_parts());
  // count_ moves on only after a part is set up, so a failure leaves the unready part out of
  // part_of's range. Asking for fewer parts than are in use changes nothing.
  for (; count_ < parts; ++count_) {
    if (!parts_[count_].init_register()) {
      return false;
    }
  }
  return true;
}

PhoneRegister::Outcome PhonePartitions::register_phone(
    std::string_view number) {
  // Tested here because register_hashed does not look for exempt numbers itself.
  if (begins_with_ignoring_case(number, PhoneRegister::kUnpublished)) {
    return PhoneRegister::Outcome::exempt;
  }
  const std::uint64_t h = hash(number);
  return part(part_of(h)).register_hashed(number, h);
}

std::int64_t PhonePartitions::dup_numbers() const {
  std::int64_t count = extra_duplicates_;
  for (const PhoneRegister& part : parts_) {
    count += part.dup_numbers();
  }
  return count;
}

}  // namespace vork
