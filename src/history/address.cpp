/*
 * Converts node addresses between text and numbers, and takes them from an entry's place. Parsing
 * is all or nothing: one bad number gives no address at all.
 */
#include "history/address.h"

#include "nodes/node_address.h"

namespace vork::history {

std::string Address::text() const {
  std::string out;
  if (zone) {
    out = std::to_string(*zone) + ":";
  }
  return out + std::to_string(net) + "/" + std::to_string(node);
}

using nodes::whole_number;

std::optional<Address> parse_address(std::string_view text) {
  Address address;
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    address.zone = whole_number(text.substr(0, colon));
    if (!address.zone) {
      return std::nullopt;
    }
    // Only the first colon splits: "2:5020/1" gives zone 2 and leaves "5020/1" for the slash
    // search below.
    text.remove_prefix(colon + 1);
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> net = whole_number(text.substr(0, slash));
  const std::optional<std::uint32_t> node =
      whole_number(text.substr(slash + 1));
  if (!net || !node) {
    return std::nullopt;
  }
  address.net = *net;
  address.node = *node;
  return address;
}

// A place without a zone still gives an address, since the zone stays optional; net and node are
// required.
std::optional<Address> address_of(const nodes::NodePlace& place) {
  if (!place.net || !place.node) {
    return std::nullopt;
  }
  return Address{place.zone, *place.net, *place.node};
}

}  // namespace vork::history
