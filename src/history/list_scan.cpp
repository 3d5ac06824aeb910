#include "history/list_scan.h"

#include <algorithm>
#include <cstring>

#include "nodes/entry_fields.h"
#include "records/text_encoding.h"

namespace vork::history {
namespace {

// A payload's fields are split by a byte no field holds: a zero byte ends
// what is read of a line.
constexpr char kFieldEnd = '\0';
constexpr char kRecordEnd = '\n';

void append_fields(std::string& out, const EntryViews& fields) {
  for (const std::string_view field : fields) {
    out.append(field);
    out.push_back(kFieldEnd);
  }
}

// Splits `text` at `separator` into at most `count` pieces.
template <std::size_t count>
std::array<std::string_view, count> pieces(std::string_view text,
                                           char separator) {
  std::array<std::string_view, count> out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t end = text.find(separator);
    out[i] = text.substr(0, end);
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return out;
}

// An entry split as nodes::split_entry splits it, a plain node (a line
// that begins with its comma, the most of any list) by a shorter way.
nodes::EntryFields split_line(std::string_view line) {
  if (line.empty() || line.front() != ',') {
    return nodes::split_entry(line);
  }
  nodes::EntryFields entry;
  entry.is_entry = true;
  std::string_view rest = line.substr(0, line.find('\0')).substr(1);
  std::string_view* const fields[] = {&entry.number,   &entry.name,
                                      &entry.location, &entry.sysop,
                                      &entry.phone,    &entry.speed};
  for (std::string_view* field : fields) {
    const std::size_t end = rest.find(',');
    *field = rest.substr(0, end);
    if (end == std::string_view::npos) {
      return entry;
    }
    rest.remove_prefix(end + 1);
  }
  entry.flags = rest;
  return entry;
}

bool has_only_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 128;
  });
}

}  // namespace

TextLines::TextLines(std::string_view text)
    : rest_(text.substr(0, text.find('\x1a'))) {}

bool TextLines::next(std::string_view& line) {
  while (!rest_.empty()) {
    const std::size_t line_feed = rest_.find('\n');
    const bool ended = line_feed != std::string_view::npos;
    std::string_view text = rest_.substr(0, line_feed);
    rest_.remove_prefix(ended ? line_feed + 1 : rest_.size());
    if (!text.empty() && text.back() == '\r') {
      text.remove_suffix(1);
    }
    if (text.find('\r') != std::string_view::npos) {
      room_.clear();
      for (const char c : text) {
        if (c != '\r') {
          room_.push_back(c);
        }
      }
      text = room_;
    }
    // A last piece without a line feed is a line when anything is left of
    // it once its carriage returns are gone.
    if (!ended && text.empty()) {
      return false;
    }
    ++number_;
    line = text;
    return true;
  }
  return false;
}

bool AddressedEntries::next() {
  while (lines_.next(line_)) {
    fields_ = split_line(line_);
    if (!fields_.is_entry) {
      continue;
    }
    ++entries_;
    place_ = tracker_.place(nodes::keyword_spelling(fields_.keyword),
                            fields_.number);
    const std::optional<Address> address = address_of(place_);
    if (address) {
      address_ = *address;
      return true;
    }
  }
  return false;
}

std::string history_payload(std::string_view text, const Address& address) {
  // Only a Zone, Region or Host line moves the place on, and a line that
  // begins with a comma is none of them: such a line, or a comment, is
  // split only when it stands in the address's net.
  TextLines lines(text);
  nodes::AddressTracker tracker;
  nodes::NodePlace net;  // the place the last keyword line set
  std::string_view line;
  while (lines.next(line)) {
    const char first = line.empty() ? '\0' : line.front();
    if (first == ';') {
      continue;
    }
    if (first == ',' && !(net.net == address.net && net.zone == address.zone)) {
      continue;
    }
    const nodes::EntryFields fields = split_line(line);
    if (!fields.is_entry) {
      continue;
    }
    const nodes::NodePlace place =
        tracker.place(nodes::keyword_spelling(fields.keyword), fields.number);
    if (first != ',') {
      net = place;
    }
    if (address_of(place) == address) {
      std::string payload(1, '+');
      append_fields(payload, views_of(fields));
      return payload;
    }
  }
  return {};
}

std::optional<EntryTexts> listed_at(std::string_view payload) {
  if (payload.empty()) {
    return std::nullopt;
  }
  payload.remove_prefix(1);
  return utf8_texts(pieces<kFieldCount>(payload, kFieldEnd));
}

std::string folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c == '_') {
      c = ' ';
    }
  }
  return out;
}

std::string find_payload(std::string_view text, const std::string& needle) {
  // An ASCII text is found in a field's bytes exactly where it is found in
  // the field read as UTF-8, in every character set: their ASCII bytes are
  // the same and stand in the same runs.
  const bool ascii = has_only_ascii(needle);
  std::string payload;
  std::string room;
  AddressedEntries entries(text);
  while (entries.next()) {
    const EntryViews fields = views_of(entries.fields());
    for (const std::size_t field : {kName, kLocation, kSysop}) {
      room = folded(ascii ? std::string(fields[field])
                          : lists::list_to_utf8(fields[field]));
      if (room.find(needle) == std::string::npos) {
        continue;
      }
      payload += entries.address().text();
      payload.push_back(kFieldEnd);
      payload.push_back(static_cast<char>('0' + field));
      payload.push_back(kFieldEnd);
      payload.append(fields[field]);
      payload.push_back(kRecordEnd);
    }
  }
  return payload;
}

std::vector<FindHit> hits_in(std::string_view payload) {
  std::vector<FindHit> hits;
  while (!payload.empty()) {
    const std::size_t end = payload.find(kRecordEnd);
    const auto [address, field, text] =
        pieces<3>(payload.substr(0, end), kFieldEnd);
    hits.push_back({*parse_address(address),
                    static_cast<std::size_t>(field[0] - '0'),
                    lists::list_to_utf8(text)});
    payload.remove_prefix(end + 1);
  }
  return hits;
}

std::string changes_payload(std::string_view text, bool keep_lines) {
  // Room for as many entries as a list of short lines holds, so that the
  // table is seldom moved while it grows.
  std::vector<ComparedEntry> entries;
  entries.reserve(text.size() / 64);
  std::string lines;
  if (keep_lines) {
    lines.reserve(text.size());
  }
  AddressedEntries each(text);
  while (each.next()) {
    const nodes::NodePlace& place = each.place();
    ComparedEntry entry;
    entry.has_zone = place.zone ? 1 : 0;
    entry.zone = place.zone.value_or(0);
    entry.net = *place.net;
    entry.node = *place.node;
    entry.has_region = place.region ? 1 : 0;
    entry.region = place.region.value_or(0);
    entry.digest = digest_of(views_of(each.fields()));
    if (keep_lines) {
      entry.offset = lines.size();
      entry.length = static_cast<std::uint32_t>(
          std::min<std::size_t>(each.line_text().size(), UINT32_MAX));
      lines.append(each.line_text().substr(0, entry.length));
    }
    entries.push_back(entry);
  }
  // The first entry of an address counts: a stable sort keeps list order
  // among an address's entries.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const ComparedEntry& a, const ComparedEntry& b) {
                     return a.key() < b.key();
                   });
  std::uint64_t twice = 0;
  std::size_t kept = 0;
  bool repeated = false;  // the address kept last was met again
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (kept != 0 && entries[kept - 1].key() == entries[i].key()) {
      twice += repeated ? 0 : 1;
      repeated = true;
      continue;
    }
    entries[kept++] = entries[i];
    repeated = false;
  }
  entries.resize(kept);
  const std::uint64_t head[3] = {entries.size(), twice, each.entries()};
  const std::size_t table = entries.size() * sizeof(ComparedEntry);
  std::string payload;
  payload.reserve(sizeof head + table + lines.size());
  payload.append(reinterpret_cast<const char*>(head), sizeof head);
  payload.append(reinterpret_cast<const char*>(entries.data()), table);
  payload.append(lines);
  return payload;
}

ComparedList compared_list(std::string payload) {
  ComparedList list;
  std::uint64_t head[3] = {};
  std::memcpy(head, payload.data(), sizeof head);
  list.entries.resize(static_cast<std::size_t>(head[0]));
  list.listed_twice = head[1];
  list.all_entries = head[2];
  const std::size_t table = list.entries.size() * sizeof(ComparedEntry);
  if (table != 0) {
    std::memcpy(list.entries.data(), payload.data() + sizeof head, table);
  }
  list.lines_at = sizeof head + table;
  list.payload = std::move(payload);
  return list;
}

EntryTexts ComparedList::texts_of(const ComparedEntry& entry) const {
  return utf8_texts(
      views_of(nodes::split_entry(std::string_view(payload).substr(
          lines_at + entry.offset, entry.length))));
}

}  // namespace vork::history
