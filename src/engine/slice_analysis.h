#pragma once

#include <cstddef>
#include <cstdint>

#include "count/analysis.h"
#include "count/census_counter.h"
#include "count/modem_tally.h"
#include "register/allocator.h"
#include "register/phone_partitions.h"

namespace vork {

// One entry's phone number on its way to the register.
struct NumberRecord {
  std::uint64_t hash;
  std::uint32_t at;  // where the number stands in the slice's text
  std::uint8_t length;
  std::uint8_t part;  // of the register
};

// A Zone, Region or Host line that set its figure.
struct FigureEvent {
  std::uint32_t line_at;
  Figure figure;
  std::int32_t value;
  std::int32_t zone;  // after the line, for the census
};

// The work on one slice of a list's text: some whole lines of it. Cutting
// it counts everything but which numbers are duplicates, which depends on
// every line before the slice; settling then asks each part of the
// register about the slice's numbers that belong to it, in file order, and
// takes the duplicates' counts back.
class SliceWork {
 public:
  // The most parts of a register a slice sorts its numbers for.
  static constexpr unsigned kMostParts = 256;

  // Room for a slice of up to `text_bytes` bytes of text; false when there
  // is no memory for it.
  bool reserve(Allocator& allocator, std::size_t text_bytes, unsigned parts);

  // The same in room the caller holds: `room_for` bytes at `room`, which
  // is aligned for any object.
  static std::size_t room_for(std::size_t text_bytes, unsigned parts);
  void place(char* room, std::size_t text_bytes, unsigned parts);

  // Cuts the slice's text (`size` bytes, followed by a zero byte and
  // TextCutter::kSlack readable bytes, no more than reserved). `start` is
  // where the list stands before the slice, which only the census needs.
  void cut(const char* text, std::size_t size, const PhonePartitions& phones,
           const Location& start, CensusCounter* census);

  // Settles the slice's numbers of register part `part`; takes the counts
  // of its duplicates back from `ctrs` (and the census). False when the
  // register ran out of memory.
  bool settle(unsigned part, PhoneRegister& phones, Counters& ctrs,
              CensusCounter* census) const;

  // What cutting found, duplicates counted as if they were not.
  const Counters& counters() const { return ctrs_; }
  std::uint64_t lines() const { return lines_; }
  std::uint64_t entries() const { return entries_; }
  // Entries without a phone number: duplicates of the empty number.
  std::int64_t empty_numbers() const { return empty_numbers_; }
  const FigureEvent* events() const { return events_; }
  std::size_t event_count() const { return event_count_; }

 private:
  template <bool kCensus>
  void count_entries(const PhonePartitions& phones, const Location& start,
                     CensusCounter* census);
  static void tally_entry(const EntryCut& entry, Counters& ctrs);
  std::size_t line_start(std::size_t at) const;
  std::int32_t zone_at(std::size_t line_at) const;

  AllocatedBlock own_room_;
  NumberRecord* records_ = nullptr;          // in file order
  NumberRecord* records_by_part_ = nullptr;  // the same, part after part
  std::size_t* part_starts_ = nullptr;       // of each part in the above
  FigureEvent* events_ = nullptr;
  unsigned parts_ = 1;

  const char* text_ = nullptr;
  std::size_t size_ = 0;
  std::int32_t start_zone_ = 0;
  Counters ctrs_{};
  std::uint64_t lines_ = 0;
  std::uint64_t entries_ = 0;
  std::int64_t empty_numbers_ = 0;
  std::size_t record_count_ = 0;
  std::size_t event_count_ = 0;
};

}  // namespace vork
