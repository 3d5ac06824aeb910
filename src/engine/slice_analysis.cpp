#include "engine/slice_analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "count/tally_accumulator.h"
#include "text/prefix.h"
#include "text/text_cutter.h"

namespace vork {
namespace {

// The fewest bytes of text that carry a number to register (",,,,,1") or
// set a figure ("Zone,1"), with the line feed that ends every line but
// the last.
constexpr std::size_t kShortestCountedLine = 7;

// How many numbers ahead of the one being settled have their slots
// prefetched.
constexpr std::size_t kPrefetchDistance = 8;

// Whether a number begins with the exempt one, letter case ignored, as
// begins_with_ignoring_case tells it: its 13 bytes as two overlapping words,
// with bit 0x20 forced on in the places of letters.
bool is_unpublished(std::string_view number) {
  static_assert(PhoneRegister::kUnpublished.size() == 13);
  if (number.size() < 13 || number.front() != '-') {
    return false;
  }
  struct Word {
    std::uint64_t literal;
    std::uint64_t fold;
  };
  static constexpr auto word_at = [](std::size_t at) {
    Word word{0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
      const char c = PhoneRegister::kUnpublished[at + i];
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      const std::uint64_t fold = letter ? 0x20 : 0;
      const std::size_t shift =
          8 * (std::endian::native == std::endian::little ? i : 7 - i);
      word.literal |=
          (static_cast<std::uint64_t>(static_cast<unsigned char>(c)) | fold)
          << shift;
      word.fold |= fold << shift;
    }
    return word;
  };
  static constexpr Word kFirst = word_at(0);
  static constexpr Word kLast = word_at(5);
  std::uint64_t first;
  std::uint64_t last;
  std::memcpy(&first, number.data(), sizeof first);
  std::memcpy(&last, number.data() + 5, sizeof last);
  return (first | kFirst.fold) == kFirst.literal &&
         (last | kLast.fold) == kLast.literal;
}

}  // namespace

namespace {

// Bytes kept for `count` objects of type T, so that what follows them is
// aligned for anything.
template <typename T>
std::size_t aligned_bytes(std::size_t count) {
  constexpr std::size_t kAlign = alignof(std::max_align_t);
  return (count * sizeof(T) + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

std::size_t SliceWork::room_for(std::size_t text_bytes, unsigned parts) {
  parts = std::clamp(parts, 1U, kMostParts);
  // Only the part of these arrays that a slice fills is ever touched.
  const std::size_t records = text_bytes / kShortestCountedLine + 2;
  return aligned_bytes<NumberRecord>(records) * (parts == 1 ? 1 : 2) +
         aligned_bytes<std::size_t>(parts + 1) +
         aligned_bytes<FigureEvent>(records);
}

void SliceWork::place(char* room, std::size_t text_bytes, unsigned parts) {
  parts_ = std::clamp(parts, 1U, kMostParts);
  const std::size_t records = text_bytes / kShortestCountedLine + 2;
  records_ = reinterpret_cast<NumberRecord*>(room);
  room += aligned_bytes<NumberRecord>(records);
  if (parts_ > 1) {
    records_by_part_ = reinterpret_cast<NumberRecord*>(room);
    room += aligned_bytes<NumberRecord>(records);
  }
  part_starts_ = reinterpret_cast<std::size_t*>(room);
  room += aligned_bytes<std::size_t>(parts_ + 1);
  events_ = reinterpret_cast<FigureEvent*>(room);
}

bool SliceWork::reserve(Allocator& allocator, std::size_t text_bytes,
                        unsigned parts) {
  if (!own_room_.allocate(allocator, room_for(text_bytes, parts))) {
    return false;
  }
  place(own_room_.as<char>(), text_bytes, parts);
  return true;
}

void SliceWork::tally_entry(const EntryCut& entry, Counters& ctrs) {
  std::array<FieldHead, kMaxFields> heads;
  std::size_t count = 0;
  for (int number = 6; number <= entry.last_field; ++number) {
    const std::string_view field =
        entry.fields[static_cast<std::size_t>(number)];
    heads[count++] = field_head(field.data(), field.size());
  }
  tally_heads({heads.data(), count}, ctrs);
}

namespace {

// Counts the entries of a slice as they are cut: each number goes to a
// record for the register, each head of a counted entry to the tally, and
// with `kCensus` the whole entry to the census.
template <bool kCensus>
class EntryCounter {
 public:
  // The number and what follows it: the census too takes only the speed
  // and the flags.
  static constexpr int kFirstField = 5;

  EntryCounter(const char* text, const PhonePartitions& phones,
               NumberRecord* records, FigureEvent* events,
               const Location& start, CensusCounter* census)
      : text_(text),
        phones_(phones),
        records_(records),
        events_(events),
        location_(start),
        census_(census) {}

  void begin_line(std::size_t at) {
    line_at_ = at;
    ++lines_;
  }

  void begin_entry(Figure figure) {
    ++entries_;
    figure_ = figure;
    tallied_ = false;
  }

  bool field(int number, const char* text, std::size_t length) {
    if (number >= 6) [[likely]] {
      if constexpr (kCensus) {
        entry_.fields[static_cast<std::size_t>(number)] = {text, length};
      }
      tally_.add_head(field_head(text, length));
      return true;
    }
    const std::string_view phone(text, length);
    if (phone.empty()) {
      // The register holds the empty number from its start.
      return false;
    }
    if (!is_unpublished(phone)) {
      const std::uint64_t hash = phones_.hash(phone);
      records_[record_count_++] = {
          hash, static_cast<std::uint32_t>(text - text_),
          static_cast<std::uint8_t>(length),
          static_cast<std::uint8_t>(phones_.part_of(hash))};
    }
    tallied_ = true;
    return true;
  }

  void figure(std::optional<std::int32_t> value) {
    if (!value) {
      return;
    }
    FigureEvent& event = events_[event_count_++];
    event.line_at = static_cast<std::uint32_t>(line_at_);
    event.figure = figure_;
    event.value = *value;
    apply_figure(event.figure, event.value, location_);
    event.zone = location_.Zone;
  }

  void end_entry(int last_field) {
    if (!tallied_) {
      ++empty_numbers_;
      return;
    }
    tally_.end_entry();
    if constexpr (kCensus) {
      entry_.last_field = last_field;
      census_->count(entry_, location_.Zone, 1);
    }
  }

  TallyAccumulator& tally() { return tally_; }
  std::uint64_t lines() const { return lines_; }
  std::uint64_t entries() const { return entries_; }
  std::int64_t empty_numbers() const { return empty_numbers_; }
  std::size_t record_count() const { return record_count_; }
  std::size_t event_count() const { return event_count_; }

 private:
  const char* const text_;
  const PhonePartitions& phones_;
  NumberRecord* const records_;
  FigureEvent* const events_;
  Location location_;
  CensusCounter* const census_;
  TallyAccumulator tally_;
  EntryCut entry_;
  std::size_t line_at_ = 0;
  Figure figure_ = Figure::none;
  bool tallied_ = false;
  std::uint64_t lines_ = 0;
  std::uint64_t entries_ = 0;
  std::int64_t empty_numbers_ = 0;
  std::size_t record_count_ = 0;
  std::size_t event_count_ = 0;
};

}  // namespace

template <bool kCensus>
void SliceWork::count_entries(const PhonePartitions& phones,
                              const Location& start, CensusCounter* census) {
  EntryCounter<kCensus> counter(text_, phones, records_, events_, start,
                                census);
  TextCutter(text_, size_).cut_lines(0, UINT64_MAX, counter);
  counter.tally().move_into(ctrs_);
  lines_ = counter.lines();
  entries_ = counter.entries();
  empty_numbers_ = counter.empty_numbers();
  record_count_ = counter.record_count();
  event_count_ = counter.event_count();
}

void SliceWork::cut(const char* text, std::size_t size,
                    const PhonePartitions& phones, const Location& start,
                    CensusCounter* census) {
  text_ = text;
  size_ = size;
  start_zone_ = start.Zone;
  ctrs_ = {};
  if (census != nullptr) {
    count_entries<true>(phones, start, census);
  } else {
    count_entries<false>(phones, start, census);
  }

  // Part after part, each in file order, by counting.
  NumberRecord* const records = records_;
  std::size_t* const starts = part_starts_;
  std::fill(starts, starts + parts_ + 1, 0);
  if (parts_ == 1) {
    starts[1] = record_count_;
    return;
  }
  for (std::size_t i = 0; i < record_count_; ++i) {
    ++starts[records[i].part + 1];
  }
  for (unsigned part = 0; part < parts_; ++part) {
    starts[part + 1] += starts[part];
  }
  std::array<std::size_t, kMostParts> next{};
  std::copy(starts, starts + parts_, next.begin());
  NumberRecord* const by_part = records_by_part_;
  for (std::size_t i = 0; i < record_count_; ++i) {
    by_part[next[records[i].part]++] = records[i];
  }
}

std::size_t SliceWork::line_start(std::size_t at) const {
  const void* line_feed = at == 0 ? nullptr : ::memrchr(text_, '\n', at);
  return line_feed == nullptr
             ? 0
             : static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                        text_) +
                   1;
}

std::int32_t SliceWork::zone_at(std::size_t line_at) const {
  const FigureEvent* const events = events_;
  const FigureEvent* const after =
      std::upper_bound(events, events + event_count_, line_at,
                       [](std::size_t at, const FigureEvent& event) {
                         return at < event.line_at;
                       });
  return after == events ? start_zone_ : (after - 1)->zone;
}

bool SliceWork::settle(unsigned part, PhoneRegister& phones, Counters& ctrs,
                       CensusCounter* census) const {
  const std::size_t* const starts = part_starts_;
  const NumberRecord* const records =
      (parts_ == 1 ? records_ : records_by_part_) + starts[part];
  const std::size_t count = starts[part + 1] - starts[part];
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kPrefetchDistance < count) {
      // The slot, and the number itself, which another thread may have
      // read in.
      const NumberRecord& ahead = records[i + kPrefetchDistance];
      phones.prefetch(ahead.hash);
      __builtin_prefetch(text_ + ahead.at);
    }
    const NumberRecord& record = records[i];
    switch (phones.register_hashed({text_ + record.at, record.length},
                                   record.hash)) {
      case PhoneRegister::Outcome::stored:
      case PhoneRegister::Outcome::exempt:
        continue;
      case PhoneRegister::Outcome::out_of_memory:
        return false;
      case PhoneRegister::Outcome::duplicate:
        break;
    }
    // A duplicate: its line is cut again to take its counts back.
    const std::size_t line_at = line_start(record.at);
    LineCut line;
    EntryCut entry;
    cut_whole_line(TextCutter(text_, size_), line_at, line, entry);
    Counters counted{};
    tally_entry(entry, counted);
    for (std::size_t slot = 0; slot < ctrs.size(); ++slot) {
      ctrs[slot] -= counted[slot];
    }
    if (census != nullptr) {
      census->count(entry, zone_at(line_at), -1);
    }
  }
  return true;
}

}  // namespace vork
