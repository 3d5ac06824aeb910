/*
 * Compares the entries of a zip archive's central directory with the local headers they point to,
 * reading by position and unpacking nothing. find_directory locates the directory through the end
 * record; zip_headers_agree loads it whole and hands each entry with its name to agrees. A
 * directory that cannot be found or followed ends the walk with true, even after some entries were
 * compared. The views passed to agrees point into the loaded directory, which must outlive them.
 */
#include "input/formats/zip_headers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "input/formats/little_endian.h"

namespace vork::lists {
namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kLongestComment = 0xffff;
constexpr std::size_t kDirectoryEntry = 46;
constexpr std::size_t kLocalHeader = 30;
constexpr std::uint32_t kUnknown32 = 0xffffffff;  // held in zip64 fields
constexpr unsigned kDataDescriptor = 0x08;  // CRC and sizes after the data

// `count` bytes at `offset`, or fewer when the file ends first.
std::string bytes_at(const InputFile& input, std::int64_t offset,
                     std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t filled = 0;
  // A read error ends the loop just as the end of the file does, so callers compare the length
  // they get with the length they asked for.
  while (filled < count) {
    const long got = input.read_at(offset + static_cast<std::int64_t>(filled),
                                   bytes.data() + filled, count - filled);
    if (got <= 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

struct Directory {
  std::int64_t offset = 0;
  std::size_t size = 0;
  std::size_t entries = 0;
};

// The end record: the last signature whose comment reaches the file's end.
bool find_directory(const InputFile& input, Directory& directory) {
  const std::int64_t size = input.size();
  // A comment's length is a 16-bit number, so the record starts within the last 22 + 65535 bytes
  // and one read of that tail is enough.
  const auto tail_size = static_cast<std::size_t>(std::min<std::int64_t>(
      size, static_cast<std::int64_t>(kEndRecord + kLongestComment)));
  const std::int64_t tail_start = size - static_cast<std::int64_t>(tail_size);
  const std::string tail = bytes_at(input, tail_start, tail_size);
  if (tail.size() != tail_size || tail_size < kEndRecord) {
    return false;
  }
  // Runs from the last place where a whole record fits down to 0; the check above keeps this start
  // from wrapping. With a 5-byte comment the record is found at tail_size - 27, as 22 + 5 then
  // reaches the end exactly.
  for (std::size_t at = tail_size - kEndRecord + 1; at-- > 0;) {
    if (std::memcmp(tail.data() + at, "PK\5\6", 4) != 0 ||
        at + kEndRecord + little_endian::u16(tail.data() + at + 20) !=
            tail_size) {
      continue;
    }
    const char* record = tail.data() + at;
    const std::uint16_t entries = little_endian::u16(record + 10);
    const std::uint32_t directory_size = little_endian::u32(record + 12);
    const std::uint32_t directory_offset = little_endian::u32(record + 16);
    // The largest values mean that the real ones are in zip64 fields, which are not read here. The
    // offset is widened to 64 bits so that the sum cannot wrap.
    if (entries == 0xffff || directory_size == kUnknown32 ||
        directory_offset == kUnknown32 ||
        std::int64_t{directory_offset} + directory_size > size) {
      return false;
    }
    directory = {directory_offset, directory_size, entries};
    return true;
  }
  return false;
}

// Whether the local header at the entry's offset agrees with the entry.
bool agrees(const InputFile& input, std::string_view entry,
            std::string_view name) {
  const std::uint32_t offset = little_endian::u32(entry.data() + 42);
  if (offset == kUnknown32) {
    return true;
  }
  // The name follows the fixed part, so one read gets both. An offset too near or past the file's
  // end gives too few bytes and counts as a disagreement.
  const std::string local = bytes_at(input, offset, kLocalHeader + name.size());
  if (local.size() != kLocalHeader + name.size() ||
      std::memcmp(local.data(), "PK\3\4", 4) != 0) {
    return false;
  }
  // The method is at 8 in the local header and at 10 in the entry.
  if (std::string_view(local).substr(kLocalHeader) != name ||
      little_endian::u16(local.data() + 8) !=
          little_endian::u16(entry.data() + 10)) {
    return false;
  }
  // With this flag the local header need not hold the CRC and sizes, so the comparison stops at
  // name and method.
  if ((little_endian::u16(local.data() + 6) & kDataDescriptor) != 0) {
    return true;
  }
  // CRC, packed and unpacked size, in the same order in both.
  for (std::size_t field = 0; field < 3; ++field) {
    // The three fields are at 14, 18 and 22 here, and at 16, 20 and 24 in the entry.
    const std::uint32_t in_local =
        little_endian::u32(local.data() + 14 + 4 * field);
    const std::uint32_t in_entry =
        little_endian::u32(entry.data() + 16 + 4 * field);
    if (in_local != in_entry && in_local != kUnknown32 &&
        in_entry != kUnknown32) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool zip_headers_agree(const InputFile& input, std::string& reason) {
  Directory directory;
  if (!find_directory(input, directory)) {
    return true;
  }
  const std::string entries = bytes_at(input, directory.offset, directory.size);
  if (entries.size() != directory.size) {
    return true;
  }
  std::size_t at = 0;
  for (std::size_t n = 0; n < directory.entries; ++n) {
    // `at` grows only by entry sizes found to fit, so this subtraction cannot wrap.
    if (entries.size() - at < kDirectoryEntry ||
        std::memcmp(entries.data() + at, "PK\1\2", 4) != 0) {
      return true;
    }
    const std::string_view entry(entries.data() + at, kDirectoryEntry);
    const std::size_t name_size = little_endian::u16(entry.data() + 28);
    // Name, extra field and comment follow the fixed part: lengths of 8, 4 and 0 make an entry of
    // 58 bytes.
    const std::size_t entry_size = kDirectoryEntry + name_size +
                                   little_endian::u16(entry.data() + 30) +
                                   little_endian::u16(entry.data() + 32);
    if (entries.size() - at < entry_size) {
      return true;
    }
    const std::string_view name(entries.data() + at + kDirectoryEntry,
                                name_size);
    if (!agrees(input, entry, name)) {
      reason = "a zip member's header differs from the central directory";
      return false;
    }
    at += entry_size;
  }
  return true;
}

}  // namespace vork::lists
