#pragma once

#include <memory>
#include <string>

#include "input/file_kind.h"
#include "input/input_file.h"
#include "input/list_failure.h"
#include "text/byte_source.h"

// Opening a file and looking at its first bytes to tell its kind, without
// losing them: a plain text goes on through the same file source, with the
// bytes looked at handed out first.
namespace vork::lists {

// A file's first bytes, as many as sniffing needs, and how reading them
// ended.
struct Head {
  enum class After { more, end, failure };
  std::string bytes;
  After after = After::more;
  std::string reason;  // the failure's
};

// A file looked at: its first bytes and kind, and what is left to read it
// with: the rest of its plain text, or the archive's bytes.
struct LookedAt {
  FileKind kind = FileKind::plain;
  Head head;
  std::unique_ptr<ByteSource> text;  // plain: the text after the head
  std::shared_ptr<const InputFile> archive;
  ListFailure failure = ListFailure::none;
  std::string reason;

  // A file whose first bytes could not be read is read as a text: its
  // reader then meets the failure where the file source met it.
  bool is_text() const {
    return kind == FileKind::plain || head.after == Head::After::failure;
  }
};

// A regular file (or one that cannot be opened at all), looked at afresh.
LookedAt look_at_file(const std::string& path);

// A file that can be read only once, looked at: an archive is copied to a
// temporary file on the way, for as many passes as needed.
LookedAt look_at_read_once_file(const std::string& path);

// Standard input, looked at, and left open: an archive redirected from a
// regular file is read where it stands, one through a pipe is copied.
LookedAt look_at_standard_input();

// The plain text of a file looked at: its head, then the rest. Null, with
// `reason`, when that was handed out already.
std::unique_ptr<ByteSource> take_text(LookedAt& looked, std::string& reason);

}  // namespace vork::lists
