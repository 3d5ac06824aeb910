#include "census_counter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "prefix.h"

namespace vork {
namespace {

std::uint32_t hash_text(std::string_view text) {
  std::uint32_t h = 2166136261U;
  for (const char c : text) {
    h = (h ^ static_cast<unsigned char>(c)) * 16777619U;
  }
  return h;
}

std::string_view without_line_feed(std::string_view field) {
  if (!field.empty() && field.back() == '\n') {
    field.remove_suffix(1);
  }
  return field;
}

}  // namespace

void CensusCounter::TextCounts::add(std::string_view text, std::int64_t delta) {
  if ((used_ + 1) * 2 > slots_.size()) {
    grow();
  }
  const std::uint32_t h = hash_text(text);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) {
      slot.used = true;
      slot.hash = h;
      slot.length = static_cast<std::uint8_t>(text.size());
      std::memcpy(slot.text, text.data(), text.size());
      slot.count = delta;
      ++used_;
      return;
    }
    if (slot.hash == h && std::string_view(slot.text, slot.length) == text) {
      slot.count += delta;
      return;
    }
  }
}

void CensusCounter::TextCounts::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (!slot.used) {
      continue;
    }
    std::size_t at = slot.hash & mask;
    while (slots_[at].used) {
      at = (at + 1) & mask;
    }
    slots_[at] = slot;
  }
}

void CensusCounter::TextCounts::move_into(
    std::unordered_map<std::string, std::uint64_t>& counts) {
  for (const Slot& slot : slots_) {
    // A text met only in entries taken back is not in the census at all.
    if (slot.used && slot.count != 0) {
      counts[std::string(slot.text, slot.length)] +=
          static_cast<std::uint64_t>(slot.count);
    }
  }
  slots_.clear();
  used_ = 0;
}

void CensusCounter::flush_zone() {
  if (zone_count_ != 0) {
    zones_[zone_] += zone_count_;
  }
  zone_count_ = 0;
}

void CensusCounter::count(const EntryCut& entry, std::int32_t zone,
                          std::int64_t delta) {
  if (zone != zone_) {
    flush_zone();
    zone_ = zone;
  }
  zone_count_ += delta;
  speeds_.add(without_line_feed(entry.field(6)), delta);

  // A flag counts once for the entry, however often it stands in it.
  std::array<std::array<char, kFieldCapacity>, kMaxFields> seen;
  std::array<std::size_t, kMaxFields> seen_length;
  std::size_t seen_count = 0;
  for (int number = 7; number <= entry.last_field; ++number) {
    std::string_view text = without_line_feed(entry.field(number));
    text = text.substr(0, text.find(':'));
    if (text.empty()) {
      continue;
    }
    std::array<char, kFieldCapacity>& key = seen[seen_count];
    for (std::size_t i = 0; i < text.size(); ++i) {
      key[i] = fold_ascii_case(text[i]);
    }
    const std::string_view folded(key.data(), text.size());
    bool repeated = false;
    for (std::size_t i = 0; i < seen_count && !repeated; ++i) {
      repeated = std::string_view(seen[i].data(), seen_length[i]) == folded;
    }
    if (repeated) {
      continue;
    }
    seen_length[seen_count++] = folded.size();
    flags_.add(folded, delta);
  }
}

void CensusCounter::move_into(Census& census) {
  flush_zone();
  speeds_.move_into(census.speeds);
  flags_.move_into(census.flags);
  for (const auto& [zone, count] : zones_) {
    if (count != 0) {
      census.zones[zone] += static_cast<std::uint64_t>(count);
    }
  }
  zones_.clear();
}

}  // namespace vork
