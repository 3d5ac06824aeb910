#pragma once

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "count/analysis.h"
#include "records/list_header.h"
#include "records/place_counter.h"
#include "register/allocator.h"
#include "text/byte_source.h"

namespace vork::lists {

enum class ListStatus {
  ok,
  open_failed,
  read_failed,
  out_of_memory,
  diff_failed,
  // Neither a ";A" first line nor a single entry: a file that is no list.
  not_a_list
};

// The name a record gives the status: "ok", "open_failed", ...
std::string_view status_name(ListStatus status);

// One list of a run of the new faces: where it came from, what its header
// says, and what reading it found.
struct Record {
  std::string file;                         // as typed
  std::optional<std::string> member;        // inside an archive
  std::optional<std::string> rebuilt_from;  // the list a diff was applied to
  // The first record of the run with the same list, as "file" or
  // "file:member".
  std::optional<std::string> same_as;
  ListStatus status = ListStatus::ok;
  std::string reason;  // why it failed, for the message
  std::optional<ListHeader> header;
  Analysis analysis;   // complete only when the status is ok
  PlaceCounts places;  // likewise
  // The list's bytes as they were read, when the batch was asked to keep
  // them for a reading of its own (the node rows).
  std::string text;
  // What a face's own reading made of the list on the worker that read it,
  // for the face to take back; empty when there was none. `made_bytes` is
  // the memory it holds, counted with the text's while it waits.
  std::any made;
  std::size_t made_bytes = 0;
};

// The list's name as messages give it: the file, and the member inside an
// archive in brackets ("1997.zip (NODELIST.003)"). Control bytes are left
// as they are, for the message to escape.
std::string list_name(const Record& record);

// Reads one list from `source` into `record`: its header, CRC, counts and
// census. The caller has set `file` and `member`.
void read_list(ByteSource& source, Allocator& allocator, std::uint64_t seed,
               Record& record);

}  // namespace vork::lists
