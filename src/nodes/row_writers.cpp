/*
 * Writes rows as CSV or JSON lines. The constructor renders the cells that are the same for the
 * whole list once, and `know_place` keeps the rendered zone, region and net until they change. For
 * each row, `put` checks the raw fields: if they can be copied unchanged, `put_plain` writes
 * straight into the sink's room, otherwise `put_csv` or `put_json` builds the row in `scratch_`
 * first. Both ways must give the same layout. The const methods change these buffers, so threads
 * must not share a writer without a lock.
 */
#include "nodes/row_writers.h"

#include <charconv>
#include <cstring>

#include "records/cells.h"
#include "records/text_encoding.h"

namespace vork::nodes {
namespace {

void put_number(std::string& out, std::uint64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// A comma, a quote or a line break would otherwise be taken for the structure of the CSV.
bool needs_quotes(std::string_view text) {
  return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

// A cell of the list's own text.
void put_csv_text(std::string& out, std::string_view text) {
  if (!needs_quotes(text)) {
    lists::append_list_text(out, text);
    return;
  }
  lists::put_csv_cell(out, lists::list_to_utf8(text));
}

bool needs_json_escape(std::string_view text) {
  for (const char c : text) {
    // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and pass
    // for control bytes.
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
      return true;
    }
  }
  return false;
}

void put_json_text(std::string& out, std::string_view text) {
  if (needs_json_escape(text)) {
    lists::put_json_string(out, lists::list_to_utf8(text));
    return;
  }
  out.push_back('"');
  lists::append_list_text(out, text);
  out.push_back('"');
}

// An unknown figure is `null` in JSON and an empty cell in CSV, which keeps it apart from a real
// 0.
void put_optional_figure(std::string& out,
                         const std::optional<std::uint32_t>& value, bool json) {
  if (value) {
    put_number(out, *value);
  } else if (json) {
    out.append("null");
  }
}

// Zone 2, net 20, node 5 give 2:20/5, or 20/5 without the zone. `put_plain` writes the same form
// from `address_head_`, so the two must change together.
void put_address(std::string& out, const NodePlace& place, bool json) {
  if (!place.net || !place.node) {
    if (json) {
      out.append("null");
    }
    return;
  }
  if (json) {
    out.push_back('"');
  }
  if (place.zone) {
    put_number(out, *place.zone);
    out.push_back(':');
  }
  put_number(out, *place.net);
  out.push_back('/');
  put_number(out, *place.node);
  if (json) {
    out.push_back('"');
  }
}

// Writes into room made for it beforehand, with no check for room on each
// piece: a row is written a few dozen pieces at a time.
class Cursor {
 public:
  // `at` must point to room for everything that will be put, since nothing here checks for the
  // end.
  explicit Cursor(char* at) : at_(at) {}
  void put(std::string_view text) {
    // Most pieces are a few bytes: a call to copy them costs more than
    // the copying.
    if (text.size() <= 16) {
      for (const char c : text) {
        *at_++ = c;
      }
      return;
    }
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void put(char c) { *at_++ = c; }
  void number(std::uint64_t value) {
    // Most figures of a row are short: two digits at a time from a table,
    // written from the end.
    static constexpr char kPairs[] =
        "0001020304050607080910111213141516171819"
        "2021222324252627282930313233343536373839"
        "4041424344454647484950515253545556575859"
        "6061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    // Twenty digits hold the largest 64-bit value.
    char digits[20];
    char* end = digits + sizeof digits;
    char* p = end;
    // For 12345 this writes 45, then 23, and leaves 1 for the single digit below. Pairs keep their
    // leading zero, so 100 becomes 00 and then 1 in front of it.
    while (value >= 100) {
      const auto pair = static_cast<std::size_t>(value % 100) * 2;
      value /= 100;
      p -= 2;
      std::memcpy(p, kPairs + pair, 2);
    }
    // What is left is below 100 and gets no leading zero; a value of 0 ends up in the single-digit
    // branch and is written as 0.
    if (value >= 10) {
      p -= 2;
      std::memcpy(p, kPairs + static_cast<std::size_t>(value) * 2, 2);
    } else {
      *--p = static_cast<char>('0' + value);
    }
    put({p, static_cast<std::size_t>(end - p)});
  }
  void figure(const std::optional<std::uint32_t>& value, bool json) {
    if (value) {
      number(*value);
    } else if (json) {
      put("null");
    }
  }
  char* at() const { return at_; }

 private:
  char* at_;
};

// The stretch of the line that holds every field of `fields`.
std::string_view fields_stretch(const EntryFields& fields) {
  // All the fields must be views into one line, because their pointers are compared. The stretch
  // also takes in the separators between the fields, so its length is enough room for the fields
  // themselves.
  const char* low = nullptr;
  const char* high = nullptr;
  for (const std::string_view field :
       {fields.keyword, fields.number, fields.name, fields.location,
        fields.sysop, fields.phone, fields.speed, fields.flags}) {
    // An empty field needs no room, and its pointer may be null, which would spoil the lower
    // bound.
    if (field.empty()) {
      continue;
    }
    if (low == nullptr || field.data() < low) {
      low = field.data();
    }
    if (high == nullptr || field.data() + field.size() > high) {
      high = field.data() + field.size();
    }
  }
  return low == nullptr
             ? std::string_view()
             : std::string_view(low, static_cast<std::size_t>(high - low));
}

// Whether every byte of the fields goes into a cell as it is: ASCII, and
// no quote (nor, in JSON, a backslash or a control byte). Most lines of
// every list are such; a comma matters to the flags alone.
bool plain_fields(std::string_view stretch, bool json) {
  // Eight bytes at a time: a byte that is zero in `x` shows as a high bit
  // of `any_zero(x)` (and none shows where there is none).
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto any_zero = [](std::uint64_t x) {
    return (x - kOnes) & ~x & kHighs;
  };
  // XOR with a repeated character turns each byte equal to it into zero, which `any_zero` then
  // finds. Only whether the result is zero counts, so the byte order of the machine does not
  // matter.
  const auto special = [&](std::uint64_t word) {
    std::uint64_t found = (word & kHighs) | any_zero(word ^ (kOnes * '"'));
    if (json) {
      // Below 0x20, once no byte has its high bit set.
      found |= any_zero(word ^ (kOnes * '\\')) |
               ((word - kOnes * 0x20) & ~word & kHighs);
    }
    return found != 0;
  };
  std::size_t at = 0;
  for (; at + 8 <= stretch.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, stretch.data() + at, 8);
    if (special(word)) {
      return false;
    }
  }
  if (at == stretch.size()) {
    return true;
  }
  // The last bytes, filled out with a letter.
  char last[8] = {'a', 'a', 'a', 'a', 'a', 'a', 'a', 'a'};
  // The filler is not special to any of the tests, so only the real bytes decide. A stretch of 13
  // bytes is tested as one word of 8, then 5 bytes with three filler letters.
  std::memcpy(last, stretch.data() + at, stretch.size() - at);
  std::uint64_t word;
  std::memcpy(&word, last, 8);
  return !special(word);
}

}  // namespace

// Column names are written without quoting, and their order has to match the cells of `put_csv`
// and `put_plain`.
std::string csv_row_header() {
  std::string out;
  for (const char* column : kRowColumns) {
    if (!out.empty()) {
      out.push_back(',');
    }
    out.append(column);
  }
  out.append("\r\n");
  return out;
}

RowWriter::RowWriter(const RowList& list, bool json) : json_(json) {
  using lists::list_to_utf8;
  using lists::name_to_utf8;
  // Adds one cell that is the same in every row of the list. A missing value becomes `null` in
  // JSON and nothing in CSV.
  const auto put_cell = [&](const char* key,
                            const std::optional<std::string>& utf8) {
    if (json_) {
      lists::put_json_string(list_cells_, key);
      list_cells_.push_back(':');
      if (utf8) {
        lists::put_json_string(list_cells_, *utf8);
      } else {
        list_cells_.append("null");
      }
    } else if (utf8) {
      lists::put_csv_cell(list_cells_, *utf8);
    }
    // The comma is added even after an empty cell, so that the line number can follow the list's
    // cells directly.
    list_cells_.push_back(',');
  };
  const auto latin1 = [&](const std::optional<std::string>& text) {
    return text ? std::optional(list_to_utf8(*text)) : std::nullopt;
  };
  if (json_) {
    list_cells_.push_back('{');
  }
  put_cell("file", name_to_utf8(list.file));
  put_cell("member", list.member ? std::optional(name_to_utf8(*list.member))
                                 : std::nullopt);
  put_cell("network", latin1(list.network));
  put_cell("date", latin1(list.date));
}

void RowWriter::put(std::string& out, const NodeRow& row) const {
  StringSink sink(out);
  put(sink, row);
}

// The check runs over the whole stretch at once, so a single special byte in any field, even the
// number, sends the row the slower way. Fields that are all empty give an empty stretch, which
// counts as plain.
void RowWriter::put(RowSink& out, const NodeRow& row) const {
  const std::string_view stretch = fields_stretch(row.fields);
  if (plain_fields(stretch, json_)) {
    put_plain(out, row, stretch.size());
    return;
  }
  scratch_.clear();
  if (json_) {
    put_json(scratch_, row);
  } else {
    put_csv(scratch_, row);
  }
  // Room is asked for once the row is complete, so its exact size is known and the sink is not
  // touched before then.
  char* const room = out.room(scratch_.size());
  std::memcpy(room, scratch_.data(), scratch_.size());
  out.wrote(room + scratch_.size());
}

void RowWriter::put_plain(RowSink& out, const NodeRow& row,
                          std::size_t field_bytes) const {
  // The cells of the list, the keys, the figures, the fields and the
  // quotes around the flags fit in this.
  constexpr std::size_t kAllButFields = 320;
  // The cursor does not check for room, so this sum must never be less than the row takes.
  // Anything added to the fixed text of a row has to fit in `kAllButFields` too.
  Cursor cursor(out.room(list_cells_.size() + place_cells_.size() +
                         address_head_.size() + field_bytes + kAllButFields));
  const EntryFields& f = row.fields;
  const NodePlace& place = row.place;
  know_place(place);
  cursor.put(list_cells_);
  if (json_) {
    cursor.put("\"line\":");
    cursor.number(row.line);
    cursor.put(",\"keyword\":\"");
    cursor.put(row.keyword);
    // In JSON these cells begin with the quote that closes the keyword, and in both formats they
    // end where the node figure goes.
    cursor.put(place_cells_);
    cursor.figure(place.node, true);
    cursor.put(",\"address\":");
  } else {
    cursor.number(row.line);
    cursor.put(',');
    cursor.put(row.keyword);
    cursor.put(place_cells_);
    cursor.figure(place.node, false);
    cursor.put(',');
  }
  if (place.net && place.node) {
    if (json_) {
      cursor.put('"');
    }
    // The head already holds the zone and net with their separators, such as "2:20/", so only the
    // node is added.
    cursor.put(address_head_);
    cursor.number(*place.node);
    if (json_) {
      cursor.put('"');
    }
  } else if (json_) {
    cursor.put("null");
  }
  if (json_) {
    // Each key after the first also closes the quote of the value before it; the first does not,
    // as the address is already closed. The duplicate mark closes the flags.
    const char* const names[] = {",\"name\":\"",    "\",\"location\":\"",
                                 "\",\"sysop\":\"", "\",\"phone\":\"",
                                 "\",\"speed\":\"", "\",\"flags\":\""};
    const std::string_view fields[] = {f.name,  f.location, f.sysop,
                                       f.phone, f.speed,    f.flags};
    for (int i = 0; i < 6; ++i) {
      cursor.put(names[i]);
      cursor.put(fields[i]);
    }
    cursor.put(row.duplicate ? "\",\"duplicate\":true}\n"
                             : "\",\"duplicate\":false}\n");
  } else {
    for (const std::string_view field :
         {f.name, f.location, f.sysop, f.phone, f.speed}) {
      cursor.put(',');
      cursor.put(field);
    }
    cursor.put(',');
    // Of the fields, only the flags can hold a comma.
    const bool quoted = f.flags.find(',') != std::string_view::npos;
    // Surrounding quotes are enough: `plain_fields` has ruled out a quote inside the flags, so
    // none needs doubling.
    if (quoted) {
      cursor.put('"');
    }
    cursor.put(f.flags);
    if (quoted) {
      cursor.put('"');
    }
    cursor.put(row.duplicate ? ",true\r\n" : ",false\r\n");
  }
  // Tells the sink how much of the room was used; the rest of the estimate is not part of the row.
  out.wrote(cursor.at());
}

// Entries of one net usually follow each other, so the text is rendered again only when the zone,
// region or net differs.
void RowWriter::know_place(const NodePlace& place) const {
  // `place_known_` covers the first row: a place with no figures would equal the initial members,
  // and the cells would be left unwritten.
  if (place_known_ && place.zone == zone_ && place.region == region_ &&
      place.net == net_) {
    return;
  }
  place_known_ = true;
  zone_ = place.zone;
  region_ = place.region;
  net_ = place.net;
  place_cells_.clear();
  address_head_.clear();
  if (json_) {
    place_cells_.append("\",\"zone\":");
    put_optional_figure(place_cells_, zone_, true);
    place_cells_.append(",\"region\":");
    put_optional_figure(place_cells_, region_, true);
    place_cells_.append(",\"net\":");
    put_optional_figure(place_cells_, net_, true);
    place_cells_.append(",\"node\":");
  } else {
    // Zone 2, no region and net 204 give ",2,,204,".
    for (const auto* figure : {&zone_, &region_, &net_}) {
      place_cells_.push_back(',');
      put_optional_figure(place_cells_, *figure, false);
    }
    place_cells_.push_back(',');
  }
  // Without a net the head stays empty, and `put_plain` writes no address for such a place.
  if (net_) {
    if (zone_) {
      put_number(address_head_, *zone_);
      address_head_.push_back(':');
    }
    put_number(address_head_, *net_);
    address_head_.push_back('/');
  }
}

// Used for rows whose fields may need quoting or conversion. Each field is judged separately, so
// only the cells that need quotes get them.
void RowWriter::put_csv(std::string& out, const NodeRow& row) const {
  out.append(list_cells_);
  put_number(out, row.line);
  out.push_back(',');
  put_csv_text(out, row.keyword);
  for (const auto* figure :
       {&row.place.zone, &row.place.region, &row.place.net, &row.place.node}) {
    out.push_back(',');
    put_optional_figure(out, *figure, false);
  }
  out.push_back(',');
  put_address(out, row.place, false);
  const EntryFields& f = row.fields;
  for (const std::string_view field :
       {f.name, f.location, f.sysop, f.phone, f.speed, f.flags}) {
    out.push_back(',');
    put_csv_text(out, field);
  }
  out.append(row.duplicate ? ",true\r\n" : ",false\r\n");
}

// The same keys in the same order as the JSON of `put_plain`. Here `put_json_text` writes both
// quotes of a value, so the keys end at the colon.
void RowWriter::put_json(std::string& out, const NodeRow& row) const {
  out.append(list_cells_);
  out.append("\"line\":");
  put_number(out, row.line);
  out.append(",\"keyword\":");
  put_json_text(out, row.keyword);
  const char* const keys[] = {
      ",\"zone\":", ",\"region\":", ",\"net\":", ",\"node\":"};
  const std::optional<std::uint32_t>* const figures[] = {
      &row.place.zone, &row.place.region, &row.place.net, &row.place.node};
  for (int i = 0; i < 4; ++i) {
    out.append(keys[i]);
    put_optional_figure(out, *figures[i], true);
  }
  out.append(",\"address\":");
  put_address(out, row.place, true);
  const EntryFields& f = row.fields;
  const char* const names[] = {",\"name\":",  ",\"location\":", ",\"sysop\":",
                               ",\"phone\":", ",\"speed\":",    ",\"flags\":"};
  const std::string_view fields[] = {f.name,  f.location, f.sysop,
                                     f.phone, f.speed,    f.flags};
  for (int i = 0; i < 6; ++i) {
    out.append(names[i]);
    put_json_text(out, fields[i]);
  }
  out.append(row.duplicate ? ",\"duplicate\":true}\n"
                           : ",\"duplicate\":false}\n");
}

}  // namespace vork::nodes
