#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "diffs/diff_plan.h"
#include "records/record.h"
#include "text/byte_source.h"

namespace vork::lists {

// One list of a batch: a file as named ("-" is standard input) and, inside
// an archive, its member.
struct ListName {
  std::string file;
  std::optional<std::string> member;
  // The folder argument the file was found in, by its index among the
  // folders; null for a file named as an argument.
  std::optional<std::size_t> folder = std::nullopt;
};

// A list's bytes, opened.
struct OpenedList {
  std::unique_ptr<ByteSource> source;  // null when they cannot be opened
  std::string reason;                  // why not
  // Standard input or a pipe: what is read of it cannot be read again.
  bool reads_once = false;
};

using ListOpener = std::function<OpenedList(const ListName& list)>;

// What the first look at a list found.
struct PeekedList {
  ListHead head;
  // When it could not be opened or its first bytes read.
  ListStatus failure = ListStatus::ok;
  std::string reason;
  // A list that can be read only once: the bytes peeked at, then the rest,
  // so that its one reader misses nothing. Null for a list opened again
  // for each use.
  std::unique_ptr<ByteSource> once;

  bool is_diff() const { return failure == ListStatus::ok && head.is_diff; }
};

// Opens `list` through `open` and reads as many of its first bytes as tell
// what the plan must know (see read_head). A list that can be opened again
// is let go after that.
PeekedList peek_list(const ListName& list, const ListOpener& open);

}  // namespace vork::lists
