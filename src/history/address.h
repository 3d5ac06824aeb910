#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "nodes/node_address.h"

namespace vork::history {

// A node's address: Z:N/F, or N/F in a list without zones. Addresses order
// by zone (none first), net and node.
struct Address {
  std::optional<std::uint32_t> zone;
  std::uint32_t net = 0;
  std::uint32_t node = 0;

  // As the rows write it: "2:5020/1", "100/1".
  std::string text() const;
  // The comparison the compiler writes compares with a literal 0, which
  // clang-tidy takes for a null pointer.
  auto operator<=>(const Address&) const =
      default;  // NOLINT(modernize-use-nullptr)
};

// "Z:N/F" or "N/F", digits only, each number within 32 bits; null for
// anything else.
std::optional<Address> parse_address(std::string_view text);

// The address of an entry's place; null when its net or node is not known.
std::optional<Address> address_of(const nodes::NodePlace& place);

// The form an address argument takes, for the usage message.
inline constexpr const char* kAddressForm = "Z:N/F or N/F, such as 2:5020/1";

}  // namespace vork::history
