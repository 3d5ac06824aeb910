/*
 * Reads number fields as 32-bit figures and works out each entry's place from the zone, region and
 * net set by the entries before it. The tracker changes with Zone, Region and Host entries, so
 * entries must be passed in list order.
 */
#include "nodes/node_address.h"

namespace vork::nodes {

std::string NodePlace::address() const {
  if (!net || !node) {
    return {};
  }
  std::string text;
  if (zone) {
    text = std::to_string(*zone) + ":";
  }
  return text + std::to_string(*net) + "/" + std::to_string(*node);
}

std::optional<std::uint32_t> node_number(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) {
    field.remove_prefix(1);
  }
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) {
    field.remove_suffix(1);
  }
  return whole_number(field);
}

std::optional<std::uint32_t> whole_number(std::string_view field) {
  if (field.empty()) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : field) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so `value` never exceeds ten times the 32-bit limit plus nine and
    // cannot overflow: "4294967295" is read, "4294967296" gives null.
    if (value > UINT32_MAX) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint32_t>(value);
}

NodePlace AddressTracker::place(std::string_view keyword,
                                std::string_view number) {
  return place_of(keyword, node_number(number));
}

NodePlace AddressTracker::place_of(std::string_view keyword,
                                   const std::optional<std::uint32_t>& n) {
  // A Zone, Region or Host line whose number cannot be read leaves the
  // figures it sets unknown, so that its nodes get no address rather than
  // one of the net before.
  if (keyword == "Zone") {
    zone_ = n;
    // A new zone starts outside any region. After Zone 2, entry 5 is 2:2/5; after Host 20, the
    // host itself is 2:20/0 and entry 5 is 2:20/5.
    region_.reset();
    net_ = n;
    return {zone_, region_, net_, n ? std::optional<std::uint32_t>(0) : n};
  }
  if (keyword == "Region") {
    region_ = n;
    net_ = n;
    return {zone_, region_, net_, n ? std::optional<std::uint32_t>(0) : n};
  }
  if (keyword == "Host") {
    net_ = n;
    return {zone_, region_, net_, n ? std::optional<std::uint32_t>(0) : n};
  }
  return {zone_, region_, net_, n};
}

}  // namespace vork::nodes
