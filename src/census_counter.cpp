#include "census_counter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "prefix.h"

namespace vork {
namespace {

std::string_view without_line_feed(std::string_view field) {
  if (!field.empty() && field.back() == '\n') {
    field.remove_suffix(1);
  }
  return field;
}

}  // namespace

CensusCounter::Key::Key(std::string_view text) : words{}, length(text.size()) {
  // Whole words only; most texts fill one.
  const std::size_t whole = length / 8;
  if (whole > 0) {
    std::memcpy(words.data(), text.data(), 8 * whole);
  }
  if (const std::size_t rest = length % 8; rest > 0) {
    // The last bytes of the text, read as a whole word where that stays
    // inside it, or past its end, which the caller lets us read.
    std::uint64_t word;
    std::memcpy(&word, text.data() + 8 * whole, sizeof word);
    std::uint64_t keep = (std::uint64_t{1} << (8 * rest)) - 1;
    if constexpr (std::endian::native == std::endian::big) {
      keep = __builtin_bswap64(keep);
    }
    words[whole] = word & keep;
  }
}

CensusCounter::Key CensusCounter::Key::in_capitals(std::string_view text) {
  Key key(text);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = kOnes * 0x80;
  for (std::size_t i = 0; i < (key.length + 7) / 8; ++i) {
    std::uint64_t& word = key.words[i];
    // High bit set in each byte from 'a' to 'z', plain ASCII only.
    const std::uint64_t low = word & ~kHighs;
    const std::uint64_t from_a = low + kOnes * (0x80 - 'a');
    const std::uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
    const std::uint64_t small = from_a & ~past_z & ~word & kHighs;
    word ^= small >> 2;  // 0x80 >> 2 is the bit of small letters
  }
  return key;
}

std::uint64_t CensusCounter::Key::hash() const {
  // Speeds and flags differ in their first bytes; texts alike in these
  // share a slot's neighbourhood and are told apart whole.
  std::uint64_t h = (words[0] ^ length) * 0x9e3779b97f4a7c15ULL;
  h ^= words[1] * 0xd6e8feb86659fd93ULL;
  return h ^ (h >> 31);
}

void CensusCounter::TextCounts::add(const Key& key, std::uint64_t hash,
                                    std::int64_t delta) {
  if ((used_ + 1) * 2 > slots_.size()) {
    grow();
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) {
      slot.used = true;
      slot.key = key;
      slot.count = delta;
      ++used_;
      return;
    }
    if (slot.key == key) {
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
    std::size_t at = slot.key.hash() & mask;
    while (slots_[at].used) {
      at = (at + 1) & mask;
    }
    slots_[at] = slot;
  }
}

void CensusCounter::TextCounts::move_into(vork::TextCounts& counts) {
  for (const Slot& slot : slots_) {
    // A text met only in entries taken back is not in the census at all.
    if (slot.used && slot.count != 0) {
      counts[std::string(slot.key.text())] +=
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
  const Key speed(without_line_feed(entry.field(6)));
  speeds_.add(speed, speed.hash(), delta);

  // A flag counts once for the entry, however often it stands in it.
  std::array<Key, kMaxFields> seen;
  std::array<std::uint64_t, kMaxFields> seen_hashes;
  std::size_t seen_count = 0;
  bool internet = false;
  for (int number = 7; number <= entry.last_field; ++number) {
    std::string_view text = without_line_feed(entry.field(number));
    text = text.substr(0, text.find(':'));
    if (text.empty()) {
      continue;
    }
    const Key key = Key::in_capitals(text);
    const std::uint64_t hash = key.hash();
    bool repeated = false;
    for (std::size_t i = 0; i < seen_count && !repeated; ++i) {
      repeated = seen_hashes[i] == hash && seen[i] == key;
    }
    if (repeated) {
      continue;
    }
    seen[seen_count] = key;
    seen_hashes[seen_count++] = hash;
    flags_.add(key, hash, delta);
    internet = internet || is_internet_flag(key.text());
  }
  if (internet) {
    internet_entries_ += delta;
  }
}

void CensusCounter::move_into(Census& census) {
  flush_zone();
  census.internet_entries += static_cast<std::uint64_t>(internet_entries_);
  internet_entries_ = 0;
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
