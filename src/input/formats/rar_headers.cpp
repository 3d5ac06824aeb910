/*
 * Collects the member list of a RAR archive by hopping from one block header to the next, without
 * unpacking any data. read_rar_headers wraps the input in Bytes and picks the RAR 4 or the RAR 5
 * reader; both keep a byte position that moves past a header or its data only once those bytes are
 * known to lie inside the file. RAR 4 fields sit at fixed offsets, while RAR 5 fields vary in
 * length and must be taken in order through Fields. A reader leaves through failed at the first
 * problem, or with ok set at an end it accepts.
 */
#include "input/formats/rar_headers.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "input/formats/little_endian.h"

namespace vork::lists {
namespace {

constexpr const char* kCutShort = "the RAR archive is cut short";
constexpr const char* kSplit =
    "a RAR member split across volumes (each file is read alone)";

// Bytes of the archive by position, and little-endian numbers in them.
class Bytes {
 public:
  explicit Bytes(const InputFile& input) : input_(input) {}

  // `count` bytes at `offset` into `out`; false when fewer are there.
  bool at(std::int64_t offset, std::size_t count, std::string& out) const {
    out.resize(count);
    std::size_t filled = 0;
    // read_at may deliver less than it was asked for, so the loop asks again for the rest. On
    // false, `out` may hold only part of the bytes and must not be used.
    while (filled < count) {
      const long got =
          input_.read_at(offset + static_cast<std::int64_t>(filled),
                         out.data() + filled, count - filled);
      if (got <= 0) {
        return false;
      }
      filled += static_cast<std::size_t>(got);
    }
    return true;
  }

  std::int64_t size() const { return input_.size(); }

 private:
  const InputFile& input_;
};

// The members found before the failure stay in the returned list, so a caller must look at ok
// first.
RarHeaders failed(RarHeaders headers, std::string reason) {
  headers.ok = false;
  headers.failure = std::move(reason);
  return headers;
}

RarHeaders read_rar4(const Bytes& bytes) {
  constexpr unsigned kFileBlock = 0x74;
  constexpr unsigned kEndBlock = 0x7b;
  constexpr unsigned kLongBlock = 0x8000;  // a data size follows the header
  RarHeaders headers;
  std::string block;
  std::int64_t position = 7;  // past the marker
  for (;;) {
    // Only a position exactly at the file's end is accepted here; with 1 to 6 bytes left, the read
    // below fails as cut short.
    if (position == bytes.size()) {
      // Archives before RAR 3 have no end block.
      headers.ok = true;
      return headers;
    }
    if (!bytes.at(position, 7, block)) {
      return failed(headers, kCutShort);
    }
    const auto type =
        static_cast<unsigned>(little_endian::value(block.data() + 2, 1));
    const auto flags =
        static_cast<unsigned>(little_endian::value(block.data() + 3, 2));
    const auto size =
        static_cast<std::size_t>(little_endian::value(block.data() + 5, 2));
    // The first seven bytes tell the header's full size, so it is read again whole from its start,
    // which keeps the offsets below counted from the block's first byte. A size under 7 would
    // leave the position inside this header, or not move it at all.
    if (size < 7 || !bytes.at(position, size, block)) {
      return failed(headers, size < 7 ? "a damaged RAR block" : kCutShort);
    }
    if (type == kEndBlock) {
      headers.ok = true;
      return headers;
    }
    std::uint64_t data_size = 0;
    // A file block has a data size whether or not the long flag is set. It takes the four bytes
    // after the common seven, hence the least size of 11.
    if (type == kFileBlock || (flags & kLongBlock) != 0) {
      if (size < 11) {
        return failed(headers, "a damaged RAR block");
      }
      data_size = little_endian::value(block.data() + 7, 4);
    }
    if (type == kFileBlock) {
      constexpr unsigned kSplitFlags = 0x03;  // continued from or to a volume
      constexpr unsigned kLarge = 0x100;      // 64-bit sizes
      constexpr unsigned kFolderMask = 0xe0;  // the dictionary bits, all set
      // The fixed file fields fill 32 bytes; the high halves of the two large sizes take bytes 32
      // to 39.
      if (size < 32 || ((flags & kLarge) != 0 && size < 40)) {
        return failed(headers, "a damaged RAR file header");
      }
      if ((flags & kSplitFlags) != 0) {
        return failed(headers, kSplit);
      }
      std::uint64_t unpacked = little_endian::value(block.data() + 11, 4);
      if ((flags & kLarge) != 0) {
        // The high halves go above the low ones already read: a low half of 5 and a high half of 1
        // make 4294967301.
        data_size |= little_endian::value(block.data() + 32, 4) << 32;
        unpacked |= little_endian::value(block.data() + 36, 4) << 32;
      }
      RarHeaders::File file;
      file.folder = (flags & kFolderMask) == kFolderMask;
      file.crc = static_cast<std::uint32_t>(
          little_endian::value(block.data() + 16, 4));
      file.size = unpacked;
      headers.files.push_back(file);
    }
    position += static_cast<std::int64_t>(size);
    // Compared unsigned before the cast below, so a size too large for a signed position is
    // refused instead of wrapping it. The header was read whole, so the subtraction cannot be
    // negative.
    if (data_size > static_cast<std::uint64_t>(bytes.size() - position)) {
      return failed(headers, kCutShort);
    }
    position += static_cast<std::int64_t>(data_size);
  }
}

// A RAR 5 variable-length number: seven bits a byte, lowest first.
class Fields {
 public:
  explicit Fields(const std::string& bytes, std::size_t offset = 0)
      : bytes_(bytes), offset_(offset) {}

  // A set top bit says another byte follows: 0x83 0x01 gives 3 + (1 << 7) = 131. At most ten bytes
  // are taken; running out of bytes, or a tenth that asks for more, fails. The offset has moved
  // even then, so the caller must stop.
  bool number(std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (offset_ >= bytes_.size()) {
        return false;
      }
      const auto byte = static_cast<unsigned char>(bytes_[offset_++]);
      value |= static_cast<std::uint64_t>(byte & 0x7fU) << shift;
      if ((byte & 0x80U) == 0) {
        return true;
      }
    }
    return false;
  }

  // Unlike number, this moves the offset only when the whole field is there.
  bool fixed(std::size_t width, std::uint64_t& value) {
    const std::optional<std::uint64_t> read =
        little_endian::at(bytes_, offset_, width);
    if (!read) {
      return false;
    }
    value = *read;
    offset_ += width;
    return true;
  }

  std::size_t offset() const { return offset_; }

 private:
  const std::string& bytes_;
  std::size_t offset_;
};

RarHeaders read_rar5(const Bytes& bytes) {
  constexpr std::uint64_t kFileHeader = 2;
  constexpr std::uint64_t kEncryptionHeader = 4;
  constexpr std::uint64_t kEndHeader = 5;
  constexpr std::uint64_t kLargestHeader = std::uint64_t{2} << 20;
  constexpr std::size_t kLongestSizeField = 3;  // for headers up to 2 MB
  RarHeaders headers;
  std::string start;
  std::string header;
  std::int64_t position = 8;  // past the signature
  for (;;) {
    // The CRC and the header's size; a short read near the end is fine as
    // long as the size field itself is whole.
    const std::int64_t left = bytes.size() - position;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(left, 4 + kLongestSizeField));
    std::uint64_t size = 0;
    // Fields keeps a reference, so it can be made before `start` is filled, but the condition
    // below must read the bytes before it parses them. Offset 4 steps over the CRC. When `left` is
    // 4 or less, or negative, the test stops before `wanted` is used.
    Fields size_field(start, 4);
    if (left <= 4 || !bytes.at(position, wanted, start) ||
        !size_field.number(size)) {
      return failed(headers, kCutShort);
    }
    // The size counts neither the CRC nor the size field. With a one-byte size field saying 30,
    // the header starts at 5 and its data at 35.
    const std::size_t fields_start = size_field.offset();
    if (size == 0 || size > kLargestHeader ||
        !bytes.at(position + static_cast<std::int64_t>(fields_start),
                  static_cast<std::size_t>(size), header)) {
      return failed(headers, size == 0 ? "a damaged RAR header" : kCutShort);
    }
    Fields fields(header);
    std::uint64_t type = 0;
    std::uint64_t flags = 0;
    std::uint64_t extra_size = 0;
    std::uint64_t data_size = 0;
    // Each size is there only when its flag bit is set, and each call moves the offset, so the
    // order must stay. extra_size is taken only to reach data_size.
    if (!fields.number(type) || !fields.number(flags) ||
        ((flags & 0x01U) != 0 && !fields.number(extra_size)) ||
        ((flags & 0x02U) != 0 && !fields.number(data_size))) {
      return failed(headers, "a damaged RAR header");
    }
    if (type == kEndHeader || type == kEncryptionHeader) {
      // What follows an encryption header cannot be read here at all.
      headers.ok = true;
      return headers;
    }
    if (type == kFileHeader) {
      std::uint64_t file_flags = 0;
      std::uint64_t unpacked = 0;
      std::uint64_t unused = 0;
      std::uint64_t crc = 0;
      // Two fields that are not needed go into `unused`, to bring the offset to the CRC.
      if (!fields.number(file_flags) || !fields.number(unpacked) ||
          !fields.number(unused) ||
          ((file_flags & 0x02U) != 0 && !fields.fixed(4, unused)) ||
          ((file_flags & 0x04U) != 0 && !fields.fixed(4, crc))) {
        return failed(headers, "a damaged RAR file header");
      }
      constexpr std::uint64_t kSplitFlags = 0x08 | 0x10;  // from or to a volume
      constexpr std::uint64_t kSizeUnknown = 0x08;
      // The split bits are in the flags common to all headers, not in file_flags, where 0x08 means
      // an unknown size.
      if ((flags & kSplitFlags) != 0) {
        return failed(headers, kSplit);
      }
      RarHeaders::File file;
      file.folder = (file_flags & 0x01U) != 0;
      if ((file_flags & 0x04U) != 0) {
        file.crc = static_cast<std::uint32_t>(crc);
      }
      if ((file_flags & kSizeUnknown) == 0) {
        file.size = unpacked;
      }
      headers.files.push_back(file);
    }
    position += static_cast<std::int64_t>(fields_start + size);
    if (data_size > static_cast<std::uint64_t>(bytes.size() - position)) {
      return failed(headers, kCutShort);
    }
    position += static_cast<std::int64_t>(data_size);
  }
}

}  // namespace

// Whatever kind is not rar5 is read as RAR 4, so only the two RAR kinds may be passed.
RarHeaders read_rar_headers(const InputFile& input, FileKind kind) {
  const Bytes bytes(input);
  return kind == FileKind::rar5 ? read_rar5(bytes) : read_rar4(bytes);
}

}  // namespace vork::lists
