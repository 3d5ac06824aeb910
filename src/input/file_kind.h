#pragma once

#include <cstddef>
#include <string_view>

namespace vork::lists {

// What a file holds, told from its first bytes: a plain text, an archive of
// members, or one compressed stream.
enum class FileKind {
  plain,
  zip,
  seven_zip,
  rar4,
  rar5,
  lha,
  tar,
  arc,
  gzip,
  bzip2,
  xz,
  lzma,
  zstd,
  compress,
};

// How many of a file's first bytes `sniff_kind` looks at: a tar header.
inline constexpr std::size_t kSniffBytes = 512;

// The kind of a file whose first bytes (up to kSniffBytes of them, fewer
// when the file is shorter) are `head`. Every signature is checked in full,
// and so are the fields around it that a text could not have, so that no
// nodelist is ever taken for an archive: anything else is plain.
FileKind sniff_kind(std::string_view head);

// A single compressed stream (gzip, bzip2, ...) rather than an archive of
// named members; it may still hold a tar archive.
bool is_compressed_stream(FileKind kind);

// A short name for messages: "zip", "gzip", "plain text", ...
const char* kind_name(FileKind kind);

}  // namespace vork::lists
