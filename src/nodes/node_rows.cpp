/*
 * Turns a list, read from a source or held in memory, into rows that carry a place and a duplicate
 * mark. `next_line` fills the same members whichever reader is in use, and `next` builds the row
 * from them. The phone register and address tracker carry state between entries.
 */
#include "nodes/node_rows.h"

namespace vork::nodes {

NodeRows::NodeRows(ByteSource& source, Allocator& allocator, std::uint64_t seed)
    : phones_(allocator, seed) {
  lines_.emplace(source);
}

NodeRows::NodeRows(std::string_view text, Allocator& allocator,
                   std::uint64_t seed)
    : phones_(allocator, seed) {
  split_.emplace(text);
  // Room in the register for as many numbers as a list of such a size
  // holds, so that it seldom grows on the way.
  expected_entries_ = text.size() / 96;
}

bool NodeRows::next_line() {
  if (split_) {
    if (!split_->next()) {
      return false;
    }
    fields_ = split_->fields();
    line_feed_ = split_->had_line_feed();
    zero_byte_ = split_->has_zero_byte();
    number_ = split_->number();
    return true;
  }
  if (!lines_->next(line_)) {
    return false;
  }
  // These views point into `line_`, so they hold only until the next line is read into it.
  fields_ = split_entry(line_);
  line_feed_ = lines_->had_line_feed();
  zero_byte_ = line_.find('\0') != std::string::npos;
  number_ = lines_->number();
  return true;
}

bool NodeRows::next(NodeRow& row) {
  if (!started_) {
    started_ = true;
    if (!phones_.init_register()) {
      end_ = End::out_of_memory;
      return false;
    }
    // Without the room, the register grows as it goes.
    phones_.reserve(expected_entries_);
  } else if (end_ != End::complete) {
    return false;
  }
  while (next_line()) {
    const EntryFields& fields = fields_;
    if (!fields.is_entry) {
      continue;
    }
    row.line = number_;
    row.fields = fields;
    row.keyword = keyword_spelling(fields.keyword);
    // Placed before the phone check, so a duplicate Zone or Host entry still moves the tracker for
    // the entries after it. The tracker compares keywords exactly, hence the spelled form.
    row.place = addresses_.place(row.keyword, fields.number);
    const std::string_view phone =
        phone_as_compared(fields, line_feed_, zero_byte_, phone_room_);
    switch (phones_.register_phone(phone)) {
      case PhoneRegister::Outcome::duplicate:
        row.duplicate = true;
        return true;
      case PhoneRegister::Outcome::out_of_memory:
        end_ = End::out_of_memory;
        return false;
      case PhoneRegister::Outcome::stored:
      case PhoneRegister::Outcome::exempt:
        row.duplicate = false;
        return true;
    }
  }
  // A text in memory has no read to fail, so `end_` stays `complete` there.
  if (lines_ && lines_->failed()) {
    end_ = End::read_failure;
  }
  return false;
}

}  // namespace vork::nodes
