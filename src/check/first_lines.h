#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vork::lists {

// The line each key (an address, a zone's or a net's number) was first
// seen at: an open-addressing table, since a list asks it once an entry.
class FirstLines {
 public:
  // The line `key` was seen at before, or 0 when it is new, and then kept
  // with `line` (from 1). Memory running out is std::bad_alloc.
  // Room for `count` keys in all without growing.
  void reserve(std::size_t count) {
    while (2 * count > slots_.size()) {
      grow();
    }
  }

  std::uint64_t first_or_keep(std::uint64_t key, std::uint64_t line) {
    if (2 * (used_ + 1) > slots_.size()) {
      grow();
    }
    for (std::size_t at = slot_of(key);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.line == 0) {
        slot = {key, line};
        ++used_;
        return 0;
      }
      if (slot.key == key) {
        return slot.line;
      }
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint64_t line = 0;  // 0: empty
  };

  std::size_t slot_of(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> shift_);
  }

  void grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : 2 * slots_.size());
    old.swap(slots_);
    shift_ = 64;
    for (std::size_t size = slots_.size(); size > 1; size /= 2) {
      --shift_;
    }
    used_ = 0;
    for (const Slot& slot : old) {
      if (slot.line != 0) {
        first_or_keep(slot.key, slot.line);
      }
    }
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  int shift_ = 64;
};

}  // namespace vork::lists
