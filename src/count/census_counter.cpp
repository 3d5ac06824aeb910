/*
 * Counts census entries by number instead of by string. A text of up to eight bytes is first
 * looked up in a small cache; otherwise a hash table gives it a number, and its count stands at
 * that number in a parallel vector. Flag fields take one step more, from the field as written to
 * the flag in capitals. Numbers stay fixed until move_into, so counting the same entry and zone
 * with -1 before then cancels its +1. move_into carries the counts to a Census and empties the
 * tables together.
 */
#include "count/census_counter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "text/prefix.h"

namespace vork {
namespace {

std::string_view without_line_feed(std::string_view field) {
  if (!field.empty() && field.back() == '\n') {
    field.remove_suffix(1);
  }
  return field;
}

// Adds `count` to what `into` holds for `key`; false, and nothing added,
// when the key is new and `into` has no room for another.
template <typename Counts, typename Key>
bool add_kept(Counts& into, const Key& key, std::uint64_t count,
              bool always_kept) {
  if (const auto found = into.find(key); found != into.end()) {
    found->second += count;
    return true;
  }
  if (into.size() >= kCensusTextsKept && !always_kept) {
    return false;
  }
  // A std::string is built from a view only here, for a key the census does not hold yet.
  into.emplace(typename Counts::key_type(key), count);
  return true;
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
    // `rest` is 1 to 7, so the shift stays below 64. With 3 bytes left, keep is 0xffffff;
    // big-endian machines need it swapped to keep the bytes that come first in memory. The zeros
    // behind the text let operator== compare all five words.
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
    // Adding 0x1f sets a byte's high bit from 'a' on, and adding 5 sets it only past 'z'. `low` is
    // at most 0x7f, so no sum carries into the next byte. For 'k', 0x6b gives 0x8a and 0x70, so
    // `small` is 0x80 there; shifted to 0x20, it turns 0x6b into 0x4b, 'K'.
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
  // The tables pick a slot by the low bits, so the high bits of the products are folded down into
  // them.
  return h ^ (h >> 31);
}

std::uint32_t CensusCounter::TextNumbers::number_of(const Key& key) {
  // At most half the slots are in use, so every probe reaches a free slot and ends. The first call
  // makes 64 slots; with 32 texts held, the next call finds 66 > 64 and doubles them. Sizes stay
  // powers of two, which the mask relies on.
  if ((keys_.size() + 1) * 2 > slots_.size()) {
    grow();
  }
  const std::uint64_t hash = key.hash();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (slot.number == kNone) {
      slot = {hash, static_cast<std::uint32_t>(keys_.size())};
      keys_.push_back(key);
      return slot.number;
    }
    if (slot.hash == hash && keys_[slot.number] == key) {
      return slot.number;
    }
  }
}

std::uint32_t CensusCounter::TextNumbers::find(const Key& key) const {
  if (slots_.empty()) {
    return kNone;
  }
  const std::uint64_t hash = key.hash();
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    // A free slot's number is kNone, so one return serves both the text found and the text not
    // met.
    if (slot.number == kNone ||
        (slot.hash == hash && keys_[slot.number] == key)) {
      return slot.number;
    }
  }
}

void CensusCounter::TextNumbers::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.number == kNone) {
      continue;
    }
    // The stored hash places the slot again without reading its key. The keys are distinct and
    // stay where they are in keys_, so no comparison is needed and the numbers do not change.
    std::size_t at = slot.hash & mask;
    while (slots_[at].number != kNone) {
      at = (at + 1) & mask;
    }
    slots_[at] = slot;
  }
}

void CensusCounter::TextNumbers::clear() {
  slots_.clear();
  keys_.clear();
}

bool CensusCounter::ShortTexts::find(std::string_view text,
                                     std::uint32_t& number, std::uint64_t& word,
                                     std::size_t& place) const {
  // The text's bytes and zeros after them; readable past its end.
  word = 0;
  if (!text.empty()) {
    std::memcpy(&word, text.data(), sizeof word);
    if (text.size() < sizeof word) {
      std::uint64_t keep = (std::uint64_t{1} << (8 * text.size())) - 1;
      if constexpr (std::endian::native == std::endian::big) {
        keep = __builtin_bswap64(keep);
      }
      word &= keep;
    }
  }
  // The top 9 bits of the product choose one of 512 places. Each holds a single text, so texts
  // that share a place displace each other; this costs only another table lookup.
  place = static_cast<std::size_t>(
      ((word ^ text.size()) * 0x9e3779b97f4a7c15ULL) >> (64 - kPlaceBits));
  const Slot& slot = slots_[place];
  number = slot.number;
  // The length tells an empty text from an unused slot, as both have a zero word, and a text
  // ending in zero bytes from a shorter one.
  return slot.word == word && slot.length == text.size();
}

std::uint32_t CensusCounter::speed_number(std::string_view text) {
  const bool is_short = text.size() <= sizeof(std::uint64_t);
  std::uint32_t number = 0;
  std::uint64_t word = 0;
  std::size_t place = 0;
  if (is_short && short_speeds_.find(text, number, word, place)) {
    return number;
  }
  const Key key(text);
  if (speeds_.size() < kCensusTextsKept) {
    number = speeds_.number_of(key);
    // A new text's number equals the old table size, so one push keeps the counts in step with the
    // keys.
    if (number == speed_counts_.size()) {
      speed_counts_.push_back(0);
    }
  } else {
    number = speeds_.find(key);
    truncated_ = truncated_ || number == TextNumbers::kNone;
  }
  if (is_short) {
    // kNone is remembered too. That holds because a full table stays full until move_into, which
    // clears this cache as well, and truncated_ is already set.
    short_speeds_.remember(word, text.size(), place, number);
  }
  return number;
}

std::uint32_t CensusCounter::flag_number(std::string_view text) {
  const bool is_short = text.size() <= sizeof(std::uint64_t);
  std::uint32_t number = 0;
  std::uint64_t word = 0;
  std::size_t place = 0;
  if (is_short && short_fields_.find(text, number, word, place)) {
    return number;
  }
  number = flag_of(Key(text));
  if (is_short) {
    short_fields_.remember(word, text.size(), place, number);
  }
  return number;
}

std::uint32_t CensusCounter::flag_of(const Key& field) {
  // Past the bound, fields are no longer remembered: the flag is worked out
  // again each time, which costs time but no memory.
  const std::uint32_t number = fields_.size() < kCensusTextsKept
                                   ? fields_.number_of(field)
                                   : fields_.find(field);
  // A field met before has its answer here. A new one gets the number equal to the vector's size,
  // and kNone is larger than any size, so both go on to work the flag out.
  if (number < flag_of_field_.size()) {
    return flag_of_field_[number];
  }
  std::string_view text = field.text();
  // The cut text still starts at the key's own 40 bytes, so in_capitals can read whole words from
  // it and mask off the colon and what follows.
  text = text.substr(0, text.find(':'));
  const std::uint32_t flag = text.empty()
                                 ? TextNumbers::kNone
                                 : flag_in_capitals(Key::in_capitals(text));
  if (number != TextNumbers::kNone) {
    flag_of_field_.push_back(flag);
  }
  return flag;
}

std::uint32_t CensusCounter::flag_in_capitals(const Key& flag) {
  // Internet flags pass even when the table is full, so it can exceed the bound by the few that
  // is_internet_flag knows.
  if (flags_.size() >= kCensusTextsKept && !is_internet_flag(flag.text())) {
    const std::uint32_t number = flags_.find(flag);
    truncated_ = truncated_ || number == TextNumbers::kNone;
    return number;
  }
  const std::uint32_t number = flags_.number_of(flag);
  if (number == flag_counts_.size()) {
    flag_is_internet_.push_back(is_internet_flag(flag.text()));
    flag_counts_.push_back(0);
  }
  return number;
}

void CensusCounter::flush_zone() {
  if (zone_count_ != 0) {
    if (const auto found = zones_.find(zone_); found != zones_.end()) {
      found->second += zone_count_;
    } else if (zones_.size() < kCensusTextsKept) {
      zones_.emplace(zone_, zone_count_);
    } else {
      truncated_ = true;
    }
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
  if (const std::uint32_t speed =
          speed_number(without_line_feed(entry.field(6)));
      speed != TextNumbers::kNone) {
    speed_counts_[speed] += delta;
  }

  // A flag counts once for the entry, however often it stands in it.
  std::array<std::uint32_t, kMaxFields> seen;
  std::size_t seen_count = 0;
  bool internet = false;
  for (int number = 7; number <= entry.last_field; ++number) {
    const std::uint32_t flag =
        flag_number(without_line_feed(entry.field(number)));
    // Numbers are compared, not texts: "ifc" and "IFC:host" share a flag number and count once.
    if (flag == TextNumbers::kNone ||
        std::find(seen.begin(), seen.begin() + seen_count, flag) !=
            seen.begin() + seen_count) {
      continue;
    }
    seen[seen_count++] = flag;
    flag_counts_[flag] += delta;
    internet = internet || flag_is_internet_[flag];
  }
  if (internet) {
    internet_entries_ += delta;
  }
}

void CensusCounter::move_into(Census& census) {
  // This must come before truncated_ is read: it adds the current zone's count to zones_ and may
  // itself find no room.
  flush_zone();
  census.internet_entries += static_cast<std::uint64_t>(internet_entries_);
  internet_entries_ = 0;
  bool whole = !truncated_;
  truncated_ = false;
  // A text met only in entries taken back is not in the census at all.
  const auto move = [&whole](const TextNumbers& texts,
                             std::vector<std::int64_t>& counts,
                             const std::vector<bool>* always_kept,
                             vork::TextCounts& into) {
    for (std::uint32_t number = 0; number < counts.size(); ++number) {
      if (counts[number] != 0) {
        // add_kept stands before `&& whole` so that it still runs for the remaining texts after
        // one has been refused.
        whole = add_kept(into, texts.key(number).text(),
                         static_cast<std::uint64_t>(counts[number]),
                         always_kept != nullptr && (*always_kept)[number]) &&
                whole;
      }
    }
    counts.clear();
  };
  move(speeds_, speed_counts_, nullptr, census.speeds);
  move(flags_, flag_counts_, &flag_is_internet_, census.flags);
  // Cached and stored numbers index the other tables, so all are cleared together; one left filled
  // would hand out numbers whose counts are gone.
  speeds_.clear();
  short_speeds_.clear();
  short_fields_.clear();
  fields_.clear();
  flag_of_field_.clear();
  flags_.clear();
  flag_is_internet_.clear();
  for (const auto& [zone, count] : zones_) {
    if (count != 0) {
      whole = add_kept(census.zones, zone, static_cast<std::uint64_t>(count),
                       false) &&
              whole;
    }
  }
  zones_.clear();
  // A census already marked as truncated stays so, whatever this counter found.
  census.truncated = census.truncated || !whole;
}

}  // namespace vork
