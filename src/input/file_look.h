#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "input/archive_source.h"
#include "input/file_kind.h"
#include "input/input_file.h"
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

// Whether the file at `path` can be read only once (a pipe, a device), so
// that it is looked at once and kept.
bool is_read_once(const std::string& path);

// Held while a file that can be read only once is looked at and taken
// from: the batch reads lists on many threads.
std::mutex& read_once_mutex();

// What the first look at a file that can be read only once found: standard
// input when `standard_input`, else the file at `path`. Kept for every
// later use in the process.
LookedAt& look_once(const std::string& path, bool standard_input);

// A regular file (or one that cannot be opened at all), looked at afresh.
LookedAt look_at_file(const std::string& path);

// The plain text of a file looked at: its head, then the rest. Null, with
// `reason`, when that was handed out already.
std::unique_ptr<ByteSource> take_text(LookedAt& looked, std::string& reason);

}  // namespace vork::lists
