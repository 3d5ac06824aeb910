#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vork::nodes {

// Where an entry stands in the network, as the nodelist standard sets it:
// a Zone line starts zone N and its net N, a Region line region N and net
// N, a Host line net N in the current region, and every other entry is node
// N of the current net. Each figure is null where the list has not set it.
struct NodePlace {
  std::optional<std::uint32_t> zone, region, net, node;

  // "Z:N/F", or "N/F" before any Zone line; empty when the net or the node
  // is not known.
  std::string address() const;
};

// Follows a list's Zone, Region and Host lines from entry to entry.
class AddressTracker {
 public:
  // The place of the next entry, with its keyword as spelled by
  // keyword_spelling and its number field as written.
  NodePlace place(std::string_view keyword, std::string_view number);
  // The same with the number field read already (by node_number).
  NodePlace place_of(std::string_view keyword,
                     const std::optional<std::uint32_t>& n);

 private:
  std::optional<std::uint32_t> zone_, region_, net_;
};

// A number field that is all digits (blanks around it allowed), as a
// number; null for anything else, or one too large for 32 bits.
std::optional<std::uint32_t> node_number(std::string_view field);

// The same without the blanks: digits alone, within 32 bits.
std::optional<std::uint32_t> whole_number(std::string_view digits);

}  // namespace vork::nodes
