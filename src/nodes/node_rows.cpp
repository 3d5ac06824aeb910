#include "nodes/node_rows.h"

namespace vork::nodes {

NodeRows::NodeRows(ByteSource& source, Allocator& allocator, std::uint64_t seed)
    : lines_(source), phones_(allocator, seed) {}

bool NodeRows::next(NodeRow& row) {
  if (!started_) {
    started_ = true;
    if (!phones_.init_register()) {
      end_ = End::out_of_memory;
      return false;
    }
  } else if (end_ != End::complete) {
    return false;
  }
  while (lines_.next(line_)) {
    const EntryFields fields = split_entry(line_);
    if (!fields.is_entry) {
      continue;
    }
    row.line = lines_.number();
    row.fields = fields;
    row.keyword = keyword_spelling(fields.keyword);
    row.place = addresses_.place(row.keyword, fields.number);
    const std::string_view phone =
        phone_as_compared(fields, line_, lines_.had_line_feed(), phone_room_);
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
  if (lines_.failed()) {
    end_ = End::read_failure;
  }
  return false;
}

}  // namespace vork::nodes
