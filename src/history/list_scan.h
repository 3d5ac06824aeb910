#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/address.h"
#include "history/entry_texts.h"
#include "nodes/entry_lines.h"
#include "nodes/node_address.h"
#include "text/byte_source.h"

namespace vork::history {

// The entries of a list's text that have an address, in list order.
class AddressedEntries {
 public:
  explicit AddressedEntries(std::string_view text)
      : source_(text), lines_(source_) {}
  bool next();
  const Address& address() const { return address_; }
  const nodes::NodePlace& place() const { return place_; }
  const nodes::EntryFields& fields() const { return fields_; }
  std::uint64_t line() const { return lines_.number(); }
  // The entries read so far, with an address or not.
  std::uint64_t entries() const { return entries_; }

 private:
  MemorySource source_;
  nodes::EntryLines lines_;
  nodes::AddressTracker tracker_;
  std::string line_;
  nodes::EntryFields fields_;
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

// An entry as --changes compares it: where it stands and a digest of its
// fields, with the line to read them from again.
struct ComparedEntry {
  std::uint32_t zone = 0, net = 0, node = 0, region = 0;
  std::uint8_t has_zone = 0, has_region = 0;
  std::uint64_t digest = 0;
  std::uint64_t line = 0;

  Address address() const {
    return {has_zone ? std::optional<std::uint32_t>(zone) : std::nullopt, net,
            node};
  }
  std::optional<std::uint32_t> region_number() const {
    return has_region ? std::optional<std::uint32_t>(region) : std::nullopt;
  }
};

// A list's entries for --changes: one for each address, its first entry,
// in address order.
struct ComparedList {
  std::vector<ComparedEntry> entries;
  std::uint64_t listed_twice = 0;  // addresses with more than one entry
  std::uint64_t all_entries = 0;   // with an address or not
  std::string text;                // the list's text, when it was kept
};

// What a worker keeps of a list for --changes; with `keep_text` the list's
// text too, to read the fields of changed entries from.
std::string changes_payload(std::string_view text, bool keep_text);
ComparedList compared_list(std::string_view payload);

// The fields of the entries on `lines` (ascending) of a list's text, in
// UTF-8, in the order of `lines`.
std::vector<EntryTexts> texts_on_lines(std::string_view text,
                                       const std::vector<std::uint64_t>& lines);

}  // namespace vork::history
