#include "input/file_kind.h"

#include <cstdint>

#include "input/formats/little_endian.h"

namespace vork::lists {
namespace {

using namespace std::string_view_literals;

std::uint8_t byte_at(std::string_view head, std::size_t offset) {
  return static_cast<std::uint8_t>(head[offset]);
}

bool starts_with(std::string_view head, std::string_view signature,
                 std::size_t offset = 0) {
  return head.size() >= offset + signature.size() &&
         head.substr(offset, signature.size()) == signature;
}

bool is_bzip2(std::string_view head) {
  // A block's magic (the digits of pi), or the end of an empty stream's.
  return starts_with(head, "BZh"sv) && head.size() >= 10 &&
         byte_at(head, 3) >= '1' && byte_at(head, 3) <= '9' &&
         (starts_with(head, "\x31\x41\x59\x26\x53\x59"sv, 4) ||
          starts_with(head, "\x17\x72\x45\x38\x50\x90"sv, 4));
}

bool is_gzip(std::string_view head) {
  // Deflate is the only method, and the top three flag bits are reserved.
  return starts_with(head, "\x1f\x8b\x08"sv) && head.size() >= 10 &&
         (byte_at(head, 3) & 0xe0) == 0;
}

bool is_compress(std::string_view head) {
  // The third byte holds the largest code width, 9 to 16 bits, and two
  // unused bits.
  if (!starts_with(head, "\x1f\x9d"sv) || head.size() < 3) {
    return false;
  }
  const unsigned bits = byte_at(head, 2) & 0x1fU;
  return bits >= 9 && bits <= 16 && (byte_at(head, 2) & 0x60U) == 0;
}

// The header that xz --format=lzma and the old lzma tools write: a
// properties byte, a dictionary size that is 2^n or 2^n + 2^(n-1), the
// unpacked size (all ones when unknown), then the stream, whose first byte
// is always zero.
bool is_lzma_alone(std::string_view head) {
  if (head.size() < 14 || byte_at(head, 0) >= 9 * 5 * 5 ||
      byte_at(head, 13) != 0) {
    return false;
  }
  const std::uint32_t dictionary = little_endian::u32(head.data() + 1);
  bool plausible_dictionary = false;
  for (int n = 12; n <= 30 && !plausible_dictionary; ++n) {
    const std::uint32_t power = std::uint32_t{1} << n;
    plausible_dictionary =
        dictionary == power || dictionary == power + (power >> 1);
  }
  const std::string_view size_high = head.substr(10, 3);
  return plausible_dictionary &&
         (size_high == "\0\0\0"sv ||
          head.substr(5, 8) == std::string_view("\xff\xff\xff\xff"
                                                "\xff\xff\xff\xff",
                                                8));
}

// An LHA header: "-lh?-" or "-lz?-" after the header's size and checksum,
// with a known method letter and a header level of 0 to 3 at offset 20.
bool is_lha(std::string_view head) {
  if (head.size() < 22 || byte_at(head, 2) != '-' || byte_at(head, 6) != '-' ||
      byte_at(head, 3) != 'l' || byte_at(head, 20) > 3) {
    return false;
  }
  const std::string_view methods = byte_at(head, 4) == 'h'   ? "01234567d"sv
                                   : byte_at(head, 4) == 'z' ? "s45"sv
                                                             : ""sv;
  return methods.find(head[5]) != std::string_view::npos;
}

// A POSIX or GNU tar header: the magic and version at 257 and, when the
// whole header is there, a checksum that adds up.
bool is_tar(std::string_view head) {
  if (!starts_with(head,
                   "ustar\0"
                   "00"sv,
                   257) &&
      !starts_with(head, "ustar  \0"sv, 257)) {
    return false;
  }
  if (head.size() < 512) {
    return true;
  }
  unsigned stored = 0;
  std::size_t i = 148;
  while (i < 156 && head[i] == ' ') {
    ++i;
  }
  const std::size_t digits_start = i;
  for (; i < 156 && head[i] >= '0' && head[i] <= '7'; ++i) {
    stored = stored * 8 + static_cast<unsigned>(head[i] - '0');
  }
  if (i == digits_start || (i < 156 && head[i] != ' ' && head[i] != '\0')) {
    return false;
  }
  // The checksum counts its own field as eight blanks; old tars summed
  // signed bytes.
  unsigned unsigned_sum = 8 * ' ';
  int signed_sum = 8 * ' ';
  for (std::size_t j = 0; j < 512; ++j) {
    if (j >= 148 && j < 156) {
      continue;
    }
    unsigned_sum += byte_at(head, j);
    signed_sum += static_cast<signed char>(head[j]);
  }
  return stored == unsigned_sum || static_cast<int>(stored) == signed_sum;
}

// An ARC member header: byte 26, a method from 1 to 9, and a DOS file name
// of 1 to 12 printable characters ending in a zero byte within its 13.
// The classic reader ends the text at the first byte 26, so a text that
// merely begins with one is empty, not an archive.
bool is_arc(std::string_view head) {
  constexpr std::size_t kNameField = 13;
  if (head.size() < 2 || byte_at(head, 0) != 26 || byte_at(head, 1) < 1 ||
      byte_at(head, 1) > 9) {
    return false;
  }
  // Method 1, the oldest, lacks the four bytes of the unpacked size.
  const std::size_t header_size = byte_at(head, 1) == 1 ? 25 : 29;
  if (head.size() < header_size) {
    return false;
  }
  std::size_t length = 0;
  while (length < kNameField && head[2 + length] != '\0') {
    const std::uint8_t c = byte_at(head, 2 + length);
    if (c <= ' ' || c >= 0x7f) {
      return false;
    }
    ++length;
  }
  return length >= 1 && length < kNameField;
}

}  // namespace

FileKind sniff_kind(std::string_view head) {
  if (starts_with(head, "PK\3\4"sv) || starts_with(head, "PK\5\6"sv)) {
    return FileKind::zip;
  }
  if (starts_with(head, "7z\xbc\xaf\x27\x1c"sv)) {
    return FileKind::seven_zip;
  }
  if (starts_with(head, "Rar!\x1a\x07\x00"sv)) {
    return FileKind::rar4;
  }
  if (starts_with(head, "Rar!\x1a\x07\x01\x00"sv)) {
    return FileKind::rar5;
  }
  if (is_lha(head)) {
    return FileKind::lha;
  }
  if (is_tar(head)) {
    return FileKind::tar;
  }
  if (is_arc(head)) {
    return FileKind::arc;
  }
  if (is_gzip(head)) {
    return FileKind::gzip;
  }
  if (is_bzip2(head)) {
    return FileKind::bzip2;
  }
  if (starts_with(head,
                  "\xfd"
                  "7zXZ\0"sv)) {
    return FileKind::xz;
  }
  if (starts_with(head, "\x28\xb5\x2f\xfd"sv)) {
    return FileKind::zstd;
  }
  if (is_compress(head)) {
    return FileKind::compress;
  }
  if (is_lzma_alone(head)) {
    return FileKind::lzma;
  }
  return FileKind::plain;
}

bool is_compressed_stream(FileKind kind) {
  switch (kind) {
    case FileKind::gzip:
    case FileKind::bzip2:
    case FileKind::xz:
    case FileKind::lzma:
    case FileKind::zstd:
    case FileKind::compress:
      return true;
    case FileKind::plain:
    case FileKind::zip:
    case FileKind::seven_zip:
    case FileKind::rar4:
    case FileKind::rar5:
    case FileKind::lha:
    case FileKind::tar:
    case FileKind::arc:
      return false;
  }
  return false;
}

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::plain:
      return "plain text";
    case FileKind::zip:
      return "zip";
    case FileKind::seven_zip:
      return "7z";
    case FileKind::rar4:
      return "rar";
    case FileKind::rar5:
      return "rar5";
    case FileKind::lha:
      return "lha";
    case FileKind::tar:
      return "tar";
    case FileKind::arc:
      return "arc";
    case FileKind::gzip:
      return "gzip";
    case FileKind::bzip2:
      return "bzip2";
    case FileKind::xz:
      return "xz";
    case FileKind::lzma:
      return "lzma";
    case FileKind::zstd:
      return "zstd";
    case FileKind::compress:
      return "compress";
  }
  return "unknown";
}

}  // namespace vork::lists
