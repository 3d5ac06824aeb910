#include "history/list_scan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/thread_starter.h"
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
    text = nodes::without_returns(text, room_);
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
  while (lines_.next()) {
    const nodes::EntryFields& fields = lines_.fields();
    if (!fields.is_entry) {
      continue;
    }
    ++entries_;
    place_ =
        tracker_.place(nodes::keyword_spelling(fields.keyword), fields.number);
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

namespace {

std::size_t slot_of(const std::pair<std::uint64_t, std::uint64_t>& key,
                    std::size_t mask) {
  std::uint64_t hash = (key.first * 0x9E3779B97F4A7C15ULL) ^ key.second;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::size_t>(hash ^ (hash >> 31)) & mask;
}

// The slot of the table that holds the entry with `key`, or the empty one
// where it would go.
std::size_t probe(const ComparedEntries& list,
                  const std::pair<std::uint64_t, std::uint64_t>& key) {
  const std::size_t mask = list.slots.size() - 1;
  std::size_t slot = slot_of(key, mask);
  while (list.slots[slot] != 0 &&
         list.entries[list.slots[slot] - 1].key() != key) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

}  // namespace

const ComparedEntry* ComparedEntries::find(
    const std::pair<std::uint64_t, std::uint64_t>& key) const {
  if (slots.empty()) {
    return nullptr;
  }
  const std::uint32_t held = slots[probe(*this, key)];
  return held == 0 ? nullptr : &entries[held - 1];
}

namespace {

// The keywords that move the place on; anything else is a node.
constexpr std::string_view kPlaceKeywords[] = {"", "Zone", "Region", "Host"};

// The entries of `stretch`, a run of whole lines of `text`, as their own
// lines tell them: where each stands waits for the lines before it, and
// until then `node` holds the number field read, `has_zone` whether it
// could be read, and `has_region` the keyword's index in kPlaceKeywords.
void pending_entries(std::string_view text, std::string_view stretch,
                     std::size_t room, std::vector<ComparedEntry>& out) {
  out.reserve(room);
  nodes::SplitLines lines(stretch);
  while (lines.next()) {
    const nodes::EntryFields& fields = lines.fields();
    if (!fields.is_entry) {
      continue;
    }
    ComparedEntry entry;
    const std::string_view keyword = nodes::keyword_spelling(fields.keyword);
    for (std::size_t k = 1; k < std::size(kPlaceKeywords); ++k) {
      if (keyword == kPlaceKeywords[k]) {
        entry.has_region = static_cast<std::uint8_t>(k);
      }
    }
    const std::optional<std::uint32_t> n = nodes::node_number(fields.number);
    entry.has_zone = n ? 1 : 0;
    entry.node = n.value_or(0);
    entry.digest = entry_digest(fields);
    const std::string_view line = lines.written();
    entry.offset = static_cast<std::uint64_t>(line.data() - text.data());
    entry.length = static_cast<std::uint32_t>(
        std::min<std::size_t>(line.size(), UINT32_MAX));
    out.push_back(entry);
  }
}

// Sets where each pending entry of `part` stands, and keeps those that
// have an address.
void place_entries(nodes::AddressTracker& tracker,
                   std::vector<ComparedEntry>& part) {
  std::size_t kept = 0;
  for (ComparedEntry entry : part) {
    const nodes::NodePlace place = tracker.place_of(
        kPlaceKeywords[entry.has_region],
        entry.has_zone != 0 ? std::optional<std::uint32_t>(entry.node)
                            : std::nullopt);
    if (!place.net || !place.node) {
      continue;  // no address
    }
    entry.has_zone = place.zone ? 1 : 0;
    entry.zone = place.zone.value_or(0);
    entry.net = *place.net;
    entry.node = *place.node;
    entry.has_region = place.region ? 1 : 0;
    entry.region = place.region.value_or(0);
    part[kept++] = entry;
  }
  part.resize(kept);
}

// Where `text` is cut into `parts` runs of whole lines, about as long.
std::vector<std::size_t> stretch_ends(std::string_view text,
                                      std::size_t parts) {
  std::vector<std::size_t> ends;
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t line_feed = text.find('\n', text.size() / parts * k);
    const std::size_t end =
        line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    if (ends.empty() || end > ends.back()) {
      ends.push_back(end);
    }
  }
  if (ends.empty() || ends.back() != text.size()) {
    ends.push_back(text.size());
  }
  return ends;
}

}  // namespace

ComparedEntries compared_entries(std::string_view text,
                                 std::size_t most_stretches) {
  ComparedEntries out;
  // Everything after a byte 26 is no part of the list.
  text = text.substr(0, text.find('\x1a'));
  // A large list is taken apart in stretches on threads of their own, each
  // entry as its line tells it; where each stands then follows from the
  // keyword lines before it, in one pass.
  constexpr std::size_t kStretch = std::size_t{512} << 10;
  const std::vector<std::size_t> ends = stretch_ends(
      text, std::clamp<std::size_t>(text.size() / kStretch, 1,
                                    std::max<std::size_t>(most_stretches, 1)));
  std::vector<std::vector<ComparedEntry>> pending(ends.size());
  std::vector<char> failed(ends.size(), 0);
  const auto scan = [&](std::size_t k) noexcept {
    const std::size_t begin = k == 0 ? 0 : ends[k - 1];
    // The first part has room for the entries of all, which join its own
    // once placed.
    const std::size_t room = (k == 0 ? text.size() : ends[k] - begin) / 64;
    try {
      pending_entries(text, text.substr(begin, ends[k] - begin), room,
                      pending[k]);
    } catch (const std::bad_alloc&) {
      failed[k] = 1;
    }
  };
  {
    ThreadCrew crew(system_threads(), static_cast<unsigned>(ends.size() - 1));
    std::vector<char> started(ends.size(), 0);
    for (std::size_t k = 1; k < ends.size(); ++k) {
      started[k] = crew.start([&scan, k] { scan(k); }) ? 1 : 0;
    }
    // The calling thread takes the first, and those no thread was had for.
    scan(0);
    for (std::size_t k = 1; k < ends.size(); ++k) {
      if (started[k] == 0) {
        scan(k);
      }
    }
  }
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) {
    throw std::bad_alloc();
  }
  nodes::AddressTracker tracker;
  for (std::vector<ComparedEntry>& part : pending) {
    out.all_entries += part.size();
    place_entries(tracker, part);
  }
  std::vector<ComparedEntry>& entries = out.entries;
  entries = std::move(pending[0]);
  for (std::size_t k = 1; k < pending.size(); ++k) {
    entries.insert(entries.end(), pending[k].begin(), pending[k].end());
    pending[k] = {};
  }
  // The table holds positions in 32 bits: more entries than that would not
  // fit in memory either.
  if (entries.size() >= UINT32_MAX / 2) {
    throw std::bad_alloc();
  }
  // At most half the slots taken, so that a search meets an empty one soon.
  std::size_t size = 16;
  while (size < 2 * entries.size()) {
    size *= 2;
  }
  out.slots.assign(size, 0);
  // Addresses already met more than once.
  std::vector<bool> repeated(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint32_t& slot = out.slots[probe(out, entries[i].key())];
    if (slot == 0) {
      slot = static_cast<std::uint32_t>(i + 1);
      continue;
    }
    entries[i].later = 1;
    if (!repeated[slot - 1]) {
      repeated[slot - 1] = true;
      ++out.listed_twice;
    }
  }
  return out;
}

EntryTexts ComparedList::texts_of(const ComparedEntry& entry) const {
  // The entry's line as written, taken apart again by the same rules.
  nodes::SplitLines line(
      std::string_view(text).substr(entry.offset, entry.length));
  line.next();
  return utf8_texts(views_of(line.fields()));
}

}  // namespace vork::history
