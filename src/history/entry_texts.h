#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "nodes/entry_fields.h"

namespace vork::history {

// The fields a node's history follows, in the order they are shown.
inline constexpr std::size_t kFieldCount = 7;
inline constexpr std::array<const char*, kFieldCount> kFieldNames = {
    "keyword", "name", "location", "sysop", "phone", "speed", "flags"};
inline constexpr std::size_t kName = 1, kLocation = 2, kSysop = 3;

// An entry's followed fields: as written in the list (raw), or in UTF-8 as
// the rows give them.
using EntryTexts = std::array<std::string, kFieldCount>;
using EntryViews = std::array<std::string_view, kFieldCount>;

// The followed fields of a split entry, the keyword spelled as the rows
// spell it; views into the entry's line.
EntryViews views_of(const nodes::EntryFields& fields);

// The fields in UTF-8, read in the list character set.
EntryTexts utf8_texts(const EntryViews& raw);

// A digest of an entry's followed fields, equal for equal fields (the
// keyword compared as spelled by the rows); two entries that differ share
// one with a chance of one in 2^64.
std::uint64_t entry_digest(const nodes::EntryFields& fields);

}  // namespace vork::history
