#pragma once

#include <cstdint>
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

// How many of `request` bytes a skip from `position` in a file of `size`
// bytes passes over: never fewer than none, never past the end.
std::int64_t skippable_bytes(std::int64_t request, std::int64_t position,
                             std::int64_t size);

// The dictionary size libarchive is given for an LZMA-alone stream whose
// header says `dictionary`: the smallest it takes that is as large, or its
// largest.
std::uint32_t libarchive_lzma_dictionary(std::uint32_t dictionary);

}  // namespace vork::lists
