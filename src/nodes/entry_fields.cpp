#include "nodes/entry_fields.h"

#include <algorithm>
#include <cstring>

#include "text/prefix.h"

namespace vork::nodes {
namespace {

constexpr std::array<std::string_view, 7> kKeywords{
    "Zone", "Region", "Host", "Hub", "Pvt", "Hold", "Down"};

std::string_view examined(std::string_view line) {
  return line.substr(0, line.find('\0'));
}

// Where the fields of an entry begin in the examined line, or npos when
// the line is no entry. Most lines are plain entries or comments, told by
// their first byte.
std::size_t fields_start(std::string_view text, bool had_line_feed) {
  if (!text.empty() && text.front() == ',') {
    return 1;
  }
  char head[kLineHeadLength + 1];
  const std::size_t length = std::min(text.size(), kLineHeadLength);
  std::memcpy(head, text.data(), length);
  std::size_t used = length;
  if (had_line_feed && text.size() < kLineHeadLength) {
    head[used++] = '\n';
  }
  const LineHead start = read_line_head({head, used});
  switch (start.fields) {
    case LineHead::Fields::none:
      return std::string_view::npos;
    case LineHead::Fields::after_head:
      return start.head_length;
    case LineHead::Fields::after_first_comma: {
      const std::size_t comma = text.find(',');
      return comma == std::string_view::npos ? comma : comma + 1;
    }
  }
  return std::string_view::npos;
}

// The reader's copy of a field: its first 39 characters, and the line feed
// when the field ends a line that had one and there is room for it.
std::string_view kept_field(std::string_view field, bool ends_with_line_feed,
                            Feilds& room) {
  std::size_t length = std::min<std::size_t>(field.size(), kFieldCapacity);
  std::memcpy(room.text.data(), field.data(), length);
  if (ends_with_line_feed && length < kFieldCapacity) {
    room.text[length++] = '\n';
  }
  room.length = static_cast<std::uint8_t>(length);
  return room.view();
}

}  // namespace

EntryFields split_entry(std::string_view line) {
  EntryFields entry;
  const std::string_view text = examined(line);
  // Whether the line had a line feed matters only to a head shorter than
  // the reader's look-ahead, and no keyword with its comma is that short
  // without one; a plain entry begins with its comma either way.
  const std::size_t start = fields_start(text, true);
  if (start == std::string_view::npos) {
    return entry;
  }
  entry.is_entry = true;
  const std::size_t comma = text.find(',');
  entry.keyword = comma < start ? text.substr(0, comma) : std::string_view{};
  std::string_view rest = text.substr(std::min(start, text.size()));
  std::string_view* const fields[] = {&entry.number,   &entry.name,
                                      &entry.location, &entry.sysop,
                                      &entry.phone,    &entry.speed};
  for (std::string_view* field : fields) {
    const std::size_t end = rest.find(',');
    *field = rest.substr(0, end);
    if (field == &entry.phone) {
      entry.has_phone = true;
      entry.phone_ends_line = end == std::string_view::npos;
    }
    if (end == std::string_view::npos) {
      return entry;
    }
    rest.remove_prefix(end + 1);
  }
  entry.flags = rest;
  return entry;
}

bool is_entry_head(std::string_view examined) {
  return fields_start(examined, true) != std::string_view::npos;
}

std::string_view phone_as_compared(std::string_view line, bool had_line_feed,
                                   Feilds& room) {
  return phone_as_compared(split_entry(line), line, had_line_feed, room);
}

std::string_view phone_as_compared(const EntryFields& entry,
                                   std::string_view line, bool had_line_feed,
                                   Feilds& room) {
  return phone_as_compared(entry, had_line_feed,
                           line.find('\0') != std::string_view::npos, room);
}

std::string_view phone_as_compared(const EntryFields& entry, bool had_line_feed,
                                   bool zero_byte, Feilds& room) {
  if (!entry.is_entry || !entry.has_phone) {
    return {};
  }
  // A zero byte ends what is examined before the line feed.
  return kept_field(entry.phone,
                    entry.phone_ends_line && had_line_feed && !zero_byte, room);
}

std::string_view keyword_spelling(std::string_view keyword) {
  if (keyword.empty()) {
    return keyword;
  }
  for (const std::string_view spelling : kKeywords) {
    if (keyword.size() == spelling.size() &&
        begins_with_ignoring_case(keyword, spelling)) {
      return spelling;
    }
  }
  return keyword;
}

}  // namespace vork::nodes
