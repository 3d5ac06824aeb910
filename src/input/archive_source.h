#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "input/file_kind.h"
#include "text/byte_source.h"

namespace vork::lists {

// Why a file's lists could not be told: it could not be opened (no such
// file, no nodelist in the archive), or it could not be read whole.
enum class ListFailure { none, cannot_open, cannot_read };

// The nodelists a file holds.
struct Contents {
  FileKind kind = FileKind::plain;
  // Each list's member name, in the archive's order; a plain text or a
  // single compressed stream is one list without a name.
  std::vector<std::optional<std::string>> lists;
  ListFailure failure = ListFailure::none;
  std::string reason;  // the failure in words

  bool ok() const { return failure == ListFailure::none; }
};

// Lists the nodelists of the file at `path` ("-" is standard input). An
// archive's nodelists are its members whose names end in a day number after
// a dot (NODELIST.362); failing those, its only regular file.
Contents list_contents(const std::string& path);

// Opens one list of the file at `path` ("-" is standard input) as its
// unpacked text, streamed through buffers of a fixed size however long it
// is. `member` is a name that list_contents gave; without one, a plain text
// or a compressed stream opens whole and an archive as its first nodelist.
// Null, with `reason`, when the file or the member cannot be opened. An
// archive that turns out damaged anywhere, before the member, inside it or
// after it, opens and then fails to read: reading goes on through the rest
// of the archive after the member's data, and ends only when all of it has
// been read. A member's text ends at its first byte 26, as a nodelist's
// does for every reader: the piece that holds it comes only once the rest
// of the archive was read and found whole, and nothing comes after it.
//
// Standard input and other files that can be read only once (pipes) are
// read once: a plain text opens once, as it arrives, and an archive is
// first copied to an unnamed temporary file, for as many opens as needed.
std::unique_ptr<ByteSource> open_list(const std::string& path,
                                      const std::optional<std::string>& member,
                                      std::string& reason);

// What the classic run opens its one file with: a plain text exactly as
// FileOpener opens it (a name "-" included), an archive as its first
// nodelist. Null when the file cannot be opened or the archive holds no
// nodelist.
class ArchiveOpener final : public SourceOpener {
 public:
  std::unique_ptr<ByteSource> open(const char* name) override;
  // Why the last open returned null.
  const std::string& failure_reason() const { return reason_; }

 private:
  std::string reason_;
};

}  // namespace vork::lists
