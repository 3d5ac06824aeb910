#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input/file_kind.h"
#include "input/input_file.h"

namespace vork::lists {

// What a RAR archive's headers say of its members, in their order. libarchive
// 3.6 checks neither a stored member's CRC nor that the archive's last
// block is whole; these headers let the walker do both. A member split
// across volumes, of which this file holds only a part (or holds parts
// that libarchive makes one), is a failure: one file is read alone.
struct RarHeaders {
  struct File {
    bool folder = false;
    std::optional<std::uint32_t> crc;   // the unpacked data's CRC-32
    std::optional<std::uint64_t> size;  // unpacked, when the header tells
  };
  std::vector<File> files;  // every file and folder header
  bool ok = false;
  std::string failure;  // what is wrong when not ok
};

// Walks the block headers of a RAR 4 or RAR 5 archive (`kind`), passing
// over the data, up to the end-of-archive block: RAR 5 always has one; RAR 4
// archives made before version 3 may end without it, but never inside a
// block. (libarchive checks each header's own CRC.)
RarHeaders read_rar_headers(const InputFile& input, FileKind kind);

}  // namespace vork::lists
