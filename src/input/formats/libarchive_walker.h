#pragma once

#include <memory>

#include "input/file_kind.h"
#include "input/input_file.h"
#include "input/member_walker.h"

namespace vork::lists {

// A pass through an archive or a compressed stream that libarchive reads,
// with only the formats and filters a nodelist comes in: zip, 7z, LHA, RAR
// 4 and 5, tar, and gzip, bzip2, xz, lzma, zstd and compress streams. None
// that sniffs text (uu, mtree, ...) is ever enabled. Null when there is no
// memory for it.
std::unique_ptr<MemberWalker> make_libarchive_walker(
    FileKind kind, std::shared_ptr<const InputFile> input);

}  // namespace vork::lists
