/*
 * Analyses one slice of text in two passes, so that duplicate numbers can be settled apart from
 * the cutting. The first pass, cut, counts each entry that has a number as if that number were
 * new, and notes the number's hash and part as well as the zone after every figure line. The
 * second, settle, takes one part's numbers to a register and subtracts what the duplicates had
 * added. Room must be reserved before cutting, and the text must stay in place until settling is
 * over, because duplicates are read from it again.
 */
#include "slice_analysis.h"

#include <algorithm>
#include <array>

#include "prefix.h"
#include "text_cutter.h"

namespace vork {
namespace {

// The fewest bytes of text that carry a number to register (",,,,,1") or
// set a figure ("Zone,1"), with the line feed that ends every line but
// the last.
constexpr std::size_t kShortestCountedLine = 7;

// How many numbers ahead of the one being settled have their slots
// prefetched.
constexpr std::size_t kPrefetchDistance = 8;

}  // namespace

bool SliceWork::reserve(Allocator& allocator, std::size_t text_bytes,
                        unsigned parts) {
  // A request for 0 parts works as 1. The upper bound matters to cut, whose array of write
  // positions has kMostParts elements.
  parts_ = std::clamp(parts, 1U, kMostParts);
  // Two lines ",,,,,1" with a line feed between them are 13 bytes, and 13 / 7 gives only 1; the
  // added 2 makes room for the last, unended line. cut appends without checking, so its text must
  // not be longer than `text_bytes`.
  record_capacity_ = text_bytes / kShortestCountedLine + 2;
  // Only the part of these blocks that a slice fills is ever touched.
  const std::size_t record_bytes = record_capacity_ * sizeof(NumberRecord);
  // A single part needs no second block, as its records are already in order. The starts have one
  // element more than there are parts, to hold the end of the last.
  return records_.allocate(allocator, record_bytes) &&
         (parts_ == 1 || records_by_part_.allocate(allocator, record_bytes)) &&
         part_starts_.allocate(allocator, (parts_ + 1) * sizeof(std::size_t)) &&
         events_.allocate(allocator, record_capacity_ * sizeof(FigureEvent));
}

// Both passes count through this method, so that what settle takes back is exactly what cut added.
// An entry that ends before field 6 yields no heads.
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

void SliceWork::cut(const char* text, std::size_t size,
                    const PhonePartitions& phones, const Location& start,
                    CensusCounter* census) {
  text_ = text;
  size_ = size;
  start_zone_ = start.Zone;
  ctrs_ = {};
  lines_ = 0;
  entries_ = 0;
  empty_numbers_ = 0;
  record_count_ = 0;
  event_count_ = 0;
  NumberRecord* const records = records_.as<NumberRecord>();
  FigureEvent* const events = events_.as<FigureEvent>();
  Location location = start;

  TextCutter cutter(text, size);
  LineCut line;
  EntryCut entry;
  for (std::size_t at = 0; at < size;) {
    const std::size_t line_at = at;
    at = cutter.cut_line(at, line, entry);
    ++lines_;
    if (!line.is_entry) {
      continue;
    }
    ++entries_;
    if (line.figure_value) {
      apply_figure(line.figure, *line.figure_value, location);
      // Noted after apply_figure, so the event holds the zone in force from this line on, the line
      // itself included.
      events[event_count_++] = {static_cast<std::uint32_t>(line_at),
                                line.figure, *line.figure_value, location.Zone};
    }
    const std::string_view number = entry.field(5);
    if (number.empty()) {
      // The register holds the empty number from its start.
      ++empty_numbers_;
      // Such an entry reaches neither the counters nor the census, so settle has nothing to take
      // back for it.
      continue;
    }
    // An unpublished number is tallied below but leaves no record, which keeps it away from
    // register_hashed, where exempt numbers must not go.
    if (!begins_with_ignoring_case(number, PhoneRegister::kUnpublished)) {
      const std::uint64_t hash = phones.hash(number);
      records[record_count_++] = {
          hash, static_cast<std::uint32_t>(number.data() - text),
          static_cast<std::uint8_t>(number.size()),
          static_cast<std::uint8_t>(phones.part_of(hash))};
    }
    tally_entry(entry, ctrs_);
    if (census != nullptr) {
      census->count(entry, location.Zone, 1);
    }
  }

  // Part after part, each in file order, by counting.
  std::size_t* const starts = part_starts_.as<std::size_t>();
  std::fill(starts, starts + parts_ + 1, 0);
  if (parts_ == 1) {
    starts[1] = record_count_;
    return;
  }
  // Counts go one place to the right, so that summing them gives the starts. For parts 1, 0, 1 of
  // two, `starts` becomes 0, 1, 2 and then 0, 1, 3: part 0 has record 0, part 1 has records 1 and
  // 2.
  for (std::size_t i = 0; i < record_count_; ++i) {
    ++starts[records[i].part + 1];
  }
  for (unsigned part = 0; part < parts_; ++part) {
    starts[part + 1] += starts[part];
  }
  std::array<std::size_t, kMostParts> next{};
  std::copy(starts, starts + parts_, next.begin());
  NumberRecord* const by_part = records_by_part_.as<NumberRecord>();
  // Taking the records in file order keeps that order within each part, so the earliest entry with
  // a number is the one that stays counted.
  for (std::size_t i = 0; i < record_count_; ++i) {
    by_part[next[records[i].part]++] = records[i];
  }
}

std::int32_t SliceWork::zone_at(std::size_t line_at) const {
  const FigureEvent* const events = events_.as<FigureEvent>();
  // Finds the first event behind the line; the one before it is in force. With events at 0 and
  // 500, a line at 300 takes the zone of the first and a line at 500 that of the second.
  const FigureEvent* const after =
      std::upper_bound(events, events + event_count_, line_at,
                       [](std::size_t at, const FigureEvent& event) {
                         return at < event.line_at;
                       });
  return after == events ? start_zone_ : (after - 1)->zone;
}

// For the first entry in the file to win, slices sharing a register must settle a part in file
// order. On false, the corrections made so far remain in `ctrs` and `census`.
bool SliceWork::settle(unsigned part, PhoneRegister& phones, Counters& ctrs,
                       CensusCounter* census) const {
  const std::size_t* const starts = part_starts_.as<std::size_t>();
  const NumberRecord* const records =
      (parts_ == 1 ? records_ : records_by_part_).as<NumberRecord>() +
      starts[part];
  const std::size_t count = starts[part + 1] - starts[part];
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kPrefetchDistance < count) {
      phones.prefetch(records[i + kPrefetchDistance].hash);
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
        // This leaves only the switch and goes on to the correction, whereas continue above moves
        // to the next record.
        break;
    }
    // A duplicate: its line is cut again to take its counts back.
    TextCutter cutter(text_, size_);
    const std::size_t line_at = cutter.line_start(record.at);
    LineCut line;
    EntryCut entry;
    cutter.cut_line(line_at, line, entry);
    Counters counted{};
    tally_entry(entry, counted);
    for (std::size_t slot = 0; slot < ctrs.size(); ++slot) {
      ctrs[slot] -= counted[slot];
    }
    if (census != nullptr) {
      // The zone must be the one cut counted this line under, or the -1 would not cancel its 1.
      census->count(entry, zone_at(line_at), -1);
    }
  }
  return true;
}

}  // namespace vork
