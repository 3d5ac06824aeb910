#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vork::lists {

// The line each node's address was first listed at. A list gives the nodes
// of a net together, so the current net's nodes are kept in an array by
// node number, which the lines of a net reach in order; a net left is put
// aside whole, and taken up again only if the list comes back to it (which
// the structure rule reports). Memory running out is std::bad_alloc.
class AddressBook {
 public:
  // The line `node` of `net` (zone and net in one number) was listed at
  // before, or 0 when it was not, and then kept with `line` (from 1).
  std::uint64_t first_or_keep(std::uint64_t net, std::uint32_t node,
                              std::uint64_t line) {
    if (lines_.empty()) {
      lines_.assign(kNodes, 0);
    }
    if (net != net_ || !in_net_) {
      enter(net);
    }
    std::uint64_t& first = lines_[node % kNodes];
    if (first != 0) {
      return first;
    }
    first = line;
    nodes_.emplace_back(node, line);
    return 0;
  }

 private:
  static constexpr std::size_t kNodes = 32768;  // node numbers 1 to 32767

  void enter(std::uint64_t net) {
    if (in_net_) {
      for (const auto& [node, line] : nodes_) {
        lines_[node % kNodes] = 0;
      }
      std::vector<std::pair<std::uint32_t, std::uint64_t>>& kept = left_[net_];
      kept.insert(kept.end(), nodes_.begin(), nodes_.end());
      nodes_.clear();
    }
    net_ = net;
    in_net_ = true;
    if (const auto again = left_.find(net); again != left_.end()) {
      nodes_ = std::move(again->second);
      left_.erase(again);
      for (const auto& [node, line] : nodes_) {
        lines_[node % kNodes] = line;
      }
    }
  }

  std::vector<std::uint64_t> lines_;  // by node number, 0: not listed
  std::vector<std::pair<std::uint32_t, std::uint64_t>> nodes_;  // in lines_
  std::uint64_t net_ = 0;
  bool in_net_ = false;
  // The nodes of each net left, with their lines.
  std::unordered_map<std::uint64_t,
                     std::vector<std::pair<std::uint32_t, std::uint64_t>>>
      left_;
};

}  // namespace vork::lists
