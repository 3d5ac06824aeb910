#include "history/address.h"

namespace vork::history {

std::string Address::text() const {
  std::string out;
  if (zone) {
    out = std::to_string(*zone) + ":";
  }
  return out + std::to_string(net) + "/" + std::to_string(node);
}

namespace {

// A whole number of digits, within 32 bits.
std::optional<std::uint32_t> digits(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<Address> parse_address(std::string_view text) {
  Address address;
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    address.zone = digits(text.substr(0, colon));
    if (!address.zone) {
      return std::nullopt;
    }
    text.remove_prefix(colon + 1);
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> net = digits(text.substr(0, slash));
  const std::optional<std::uint32_t> node = digits(text.substr(slash + 1));
  if (!net || !node) {
    return std::nullopt;
  }
  address.net = *net;
  address.node = *node;
  return address;
}

std::optional<Address> address_of(const nodes::NodePlace& place) {
  if (!place.net || !place.node) {
    return std::nullopt;
  }
  return Address{place.zone, *place.net, *place.node};
}

}  // namespace vork::history
