/*
 * Spreads phone numbers over several registers by their hash and adds up the duplicate counts, so
 * that together they act as one register.
 */
#include "phone_partitions.h"

#include <algorithm>

#include "prefix.h"

namespace vork {

PhonePartitions::PhonePartitions(Allocator& allocator, std::uint64_t seed,
                                 unsigned parts) {
  for (unsigned i = 0; i < std::max(parts, 1U); ++i) {
    parts_.emplace_back(allocator, seed);
  }
  count_ = static_cast<unsigned>(parts_.size());
  first_ = &parts_.front();
}

bool PhonePartitions::init_register() {
  // Stops at the first part that fails; the parts after it are then not initialised.
  return std::all_of(parts_.begin(), parts_.end(),
                     [](PhoneRegister& part) { return part.init_register(); });
}

PhoneRegister::Outcome PhonePartitions::register_phone(
    std::string_view number) {
  if (begins_with_ignoring_case(number, PhoneRegister::kUnpublished)) {
    return PhoneRegister::Outcome::exempt;
  }
  const std::uint64_t h = hash(number);
  // Equal numbers have to land in the same part, as a part finds duplicates only among its own
  // numbers.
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
