#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/address.h"
#include "history/entry_texts.h"
#include "nodes/node_address.h"
#include "nodes/split_lines.h"

namespace vork::history {

// The lines of a list's text held whole in memory, by the line rules every
// reading of a list keeps (those of nodes::EntryLines): carriage returns
// vanish wherever they stand, a byte 26 ends the text, and a line ends at
// its line feed or at the end of the text. A line is a view into the text
// where it holds no carriage return but one before its line feed, and is
// copied only where it does.
class TextLines {
 public:
  explicit TextLines(std::string_view text);
  bool next(std::string_view& line);
  // The number of the line last given: 1 for the first.
  std::uint64_t number() const { return number_; }

 private:
  std::string_view rest_;
  std::string room_;
  std::uint64_t number_ = 0;
};

// The entries of a list's text that have an address, in list order.
class AddressedEntries {
 public:
  explicit AddressedEntries(std::string_view text) : lines_(text) {}
  bool next();
  const Address& address() const { return address_; }
  const nodes::NodePlace& place() const { return place_; }
  const nodes::EntryFields& fields() const { return lines_.fields(); }
  std::uint64_t line() const { return lines_.number(); }
  // The entry's line, without its line feed.
  std::string_view line_text() const { return lines_.line(); }
  // The same as the text holds it.
  std::string_view written_line() const { return lines_.written(); }
  // The entries read so far, with an address or not.
  std::uint64_t entries() const { return entries_; }

 private:
  nodes::SplitLines lines_;
  nodes::AddressTracker tracker_;
  nodes::NodePlace place_;
  Address address_;
  std::uint64_t entries_ = 0;
};

// What a worker keeps of a list for --history: the first entry at
// `address`, its fields as written. `listed_at` reads it back in UTF-8;
// null when the list does not hold the address.
std::string history_payload(std::string_view text, const Address& address);
std::optional<EntryTexts> listed_at(std::string_view payload);

// Text as --find compares it: ASCII letters in lower case, an underscore
// a blank.
std::string folded(std::string_view text);

// One name, location or sysop that holds the text looked for.
struct FindHit {
  Address address;
  std::size_t field = 0;  // kName, kLocation or kSysop
  std::string text;       // UTF-8
};

// What a worker keeps of a list for --find: each entry's fields that hold
// `needle` (folded). `hits_in` reads them back.
std::string find_payload(std::string_view text, const std::string& needle);
std::vector<FindHit> hits_in(std::string_view payload);

// An entry as --changes compares it: where it stands, a digest of its
// fields, and where its line stands in the list's text, to read them from
// again.
struct ComparedEntry {
  std::uint32_t zone = 0, net = 0, node = 0, region = 0;
  std::uint8_t has_zone = 0, has_region = 0;
  // An earlier entry of the list has the same address: only the first
  // counts.
  std::uint8_t later = 0;
  std::uint32_t length = 0;  // of its line as written
  std::uint64_t digest = 0;
  std::uint64_t offset = 0;  // of its line in the text

  // Orders as the addresses do, without making them.
  std::pair<std::uint64_t, std::uint64_t> key() const {
    return {(std::uint64_t{has_zone} << 32) | zone,
            (std::uint64_t{net} << 32) | node};
  }
  Address address() const {
    return {has_zone ? std::optional<std::uint32_t>(zone) : std::nullopt, net,
            node};
  }
  std::optional<std::uint32_t> region_number() const {
    return has_region ? std::optional<std::uint32_t>(region) : std::nullopt;
  }
};

// What a worker makes of a list for --changes: its entries with an
// address, in list order, and where the first entry of each address is.
struct ComparedEntries {
  std::vector<ComparedEntry> entries;
  std::uint64_t listed_twice = 0;  // addresses with more than one entry
  std::uint64_t all_entries = 0;   // with an address or not

  // The first entry with that address; null when none has it.
  const ComparedEntry* find(
      const std::pair<std::uint64_t, std::uint64_t>& key) const;

  // Open addressing: each slot holds an entry's position plus one, or 0.
  std::vector<std::uint32_t> slots;
};
// A large text is cut into up to `most_stretches` runs of lines, each taken
// apart on a thread of its own.
ComparedEntries compared_entries(std::string_view text,
                                 std::size_t most_stretches = 4);

// A list's entries for --changes, with the text they were read from where
// it was kept.
struct ComparedList {
  ComparedEntries compared;
  std::string text;

  // The fields of an entry, from its line in the text, in UTF-8.
  EntryTexts texts_of(const ComparedEntry& entry) const;
};

}  // namespace vork::history
