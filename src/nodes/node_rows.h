#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "nodes/entry_fields.h"
#include "nodes/entry_lines.h"
#include "nodes/node_address.h"
#include "nodes/split_lines.h"
#include "register/allocator.h"
#include "register/phone_register.h"
#include "text/byte_source.h"

namespace vork::nodes {

// One entry of a list, as a row: views into the reader's current line,
// valid until the next call of `next`.
struct NodeRow {
  std::uint64_t line = 0;
  std::string_view keyword;  // spelled as keyword_spelling spells it
  NodePlace place;
  EntryFields fields;
  // The phone repeats an earlier entry's, by the rule the counts use: the
  // rows without it are the list's counted entries.
  bool duplicate = false;
};

// Reads a list's entries one at a time, in list order.
class NodeRows {
 public:
  enum class End { complete, read_failure, out_of_memory };

  NodeRows(ByteSource& source, Allocator& allocator, std::uint64_t seed);
  // The same from a list's text held whole in memory, which must outlive
  // the reader: its lines are read where they lie.
  NodeRows(std::string_view text, Allocator& allocator, std::uint64_t seed);

  // False when no entry is left; `end` then says why.
  bool next(NodeRow& row);
  End end() const { return end_; }
  std::string failure_reason() const {
    return lines_ ? lines_->failure_reason() : std::string();
  }

 private:
  // The next line's fields and what the phone check needs of it; false
  // when none is left.
  bool next_line();

  std::optional<EntryLines> lines_;  // from a source
  std::optional<SplitLines> split_;  // from a text in memory
  EntryFields fields_;
  bool line_feed_ = false;
  bool zero_byte_ = false;
  std::uint64_t number_ = 0;
  std::size_t expected_entries_ = 0;
  PhoneRegister phones_;
  AddressTracker addresses_;
  std::string line_;
  Feilds phone_room_;
  bool started_ = false;
  End end_ = End::complete;
};

}  // namespace vork::nodes
