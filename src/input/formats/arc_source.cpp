/*
 * Walks an ARC archive from front to back and unpacks a member's data only when it is asked for. A
 * call to next parses one header and notes where the following one starts; calls to read then pull
 * bytes through the unpacking stages and add them to a running CRC. Length and CRC are judged on
 * the read that finds no more data, so a caller must read until 0 to know the member is sound. A
 * failure is final: both calls keep reporting it.
 */
#include "input/formats/arc_source.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "input/formats/arc_methods.h"
#include "input/formats/little_endian.h"

namespace vork::lists {
namespace {

using arc::kDamage;
using arc::kSqueezed;
using arc::PackedBytes;

constexpr int kMarker = 0x1a;

// The CRC-16 of ARC (polynomial 0xA001, reflected, starting at zero).
class Crc16 {
 public:
  // Can be called block by block, since value_ carries over. From a fresh start the single byte
  // 0x01 picks entry 1 and gives 0xC0C1.
  void add(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      value_ = static_cast<std::uint16_t>(
          (value_ >> 8) ^
          table()[(value_ ^ static_cast<unsigned char>(bytes[i])) & 0xffU]);
    }
  }
  std::uint16_t value() const { return value_; }

 private:
  // Built on first use: entry n is what eight shift steps make of the byte n, so add needs one
  // lookup per byte.
  static const std::array<std::uint16_t, 256>& table() {
    static const std::array<std::uint16_t, 256> entries = [] {
      std::array<std::uint16_t, 256> made{};
      for (unsigned n = 0; n < 256; ++n) {
        unsigned crc = n;
        for (int bit = 0; bit < 8; ++bit) {
          crc = (crc & 1U) != 0 ? (crc >> 1) ^ 0xa001U : crc >> 1;
        }
        made[n] = static_cast<std::uint16_t>(crc);
      }
      return made;
    }();
    return entries;
  }

  std::uint16_t value_ = 0;
};

// The member header: byte 26, the method, the name, the packed size, date,
// time, CRC and (but for method 1) the unpacked size.
struct Header {
  int method = 0;
  std::string name;
  std::int64_t packed_size = 0;
  std::int64_t unpacked_size = 0;
  std::uint16_t crc = 0;
};

class ArcWalker final : public MemberWalker {
 public:
  explicit ArcWalker(std::shared_ptr<const InputFile> input)
      : input_(std::move(input)) {}

  Step next(Member& member) override {
    if (failed_) {
      return Step::failed;
    }
    if (ended_) {
      return Step::end;
    }
    // The stage reads from packed_, so it goes first.
    stage_.reset();
    packed_.reset();
    // Taken from the last header, not from how far read got, so a member can be skipped unread or
    // half read.
    position_ = next_header_;
    Header header;
    switch (read_header(header)) {
      case Step::end:
        ended_ = true;
        return Step::end;
      case Step::failed:
        return Step::failed;
      case Step::member:
        break;
    }
    header_ = header;
    member.name = header.name;
    // Methods above 19 hold notes and folders of later ARC versions, no
    // file's data.
    member.regular = header.method < 20;
    member.whole_stream = false;
    produced_ = 0;
    crc_ = Crc16();
    checked_ = false;
    return Step::member;
  }

  long read(char* buffer, std::size_t capacity) override {
    if (failed_) {
      return -1;
    }
    // An empty buffer must leave here, because a count of 0 further down means the member's end
    // and starts the final checks.
    if (checked_ || capacity == 0) {
      return 0;
    }
    // Unpacking starts at the first read, so a member with a method that is not read fails only if
    // its data is wanted.
    if (!stage_ && !start_unpacking()) {
      return -1;
    }
    // The squeezer writes no end code: what the last byte's spare bits
    // decode to lies past the member's length and is no part of it.
    if (header_.method == kSqueezed &&
        static_cast<std::uint64_t>(header_.unpacked_size - produced_) <
            capacity) {
      // With 10 bytes unpacked, 8 produced and room for 4096, this leaves 2. The next call gets 0,
      // skips the loop and goes to the checks. The difference is not negative, as producing too
      // much has already failed.
      capacity = static_cast<std::size_t>(header_.unpacked_size - produced_);
    }
    std::size_t count = 0;
    while (count < capacity) {
      const int c = stage_->next();
      if (c < 0) {
        if (c == kDamage) {
          // An error text in packed_ means that reading the file failed; without one the packed
          // data itself is bad.
          return fail(packed_->error().empty() ? "damaged ARC data"
                                               : packed_->error());
        }
        break;
      }
      buffer[count++] = static_cast<char>(c);
    }
    produced_ += static_cast<std::int64_t>(count);
    crc_.add(buffer, count);
    if (produced_ > header_.unpacked_size) {
      return fail("an ARC member longer than its header says");
    }
    if (count == 0) {
      if (produced_ != header_.unpacked_size) {
        return fail("an ARC member shorter than its header says");
      }
      if (crc_.value() != header_.crc) {
        return fail("CRC error in the ARC member's data");
      }
      checked_ = true;
    }
    return static_cast<long>(count);
  }

  std::string failure_reason() const override { return failure_; }

 private:
  long fail(std::string reason) {
    failed_ = true;
    failure_ = std::move(reason);
    return -1;
  }

  Step read_header(Header& header) {
    char bytes[29];
    // Two bytes first, because the end mark may be the last two in the file, where a full header
    // would not fit.
    const long got = input_->read_at(position_, bytes, 2);
    if (got < 0) {
      fail(std::strerror(errno));
      return Step::failed;
    }
    if (got < 2 || bytes[0] != kMarker) {
      fail(got < 2 ? "the ARC archive is cut short" : "a damaged ARC header");
      return Step::failed;
    }
    // Through unsigned char, or a method above 127 could turn negative and pass for a regular file
    // in next.
    header.method = static_cast<unsigned char>(bytes[1]);
    if (header.method == 0) {
      // The end mark. Bytes after it (padding from a transfer, say) are not
      // the archive's.
      return Step::end;
    }
    const int size = header.method == 1 ? 25 : 29;
    if (input_->read_at(position_, bytes, static_cast<std::size_t>(size)) !=
        size) {
      fail("the ARC archive is cut short");
      return Step::failed;
    }
    const char* name = bytes + 2;
    header.name.assign(name, strnlen(name, 13));
    header.packed_size = little_endian::u32(bytes + 15);
    header.crc = little_endian::u16(bytes + 23);
    // Method 1 stores data as it is, so its one size serves for both.
    header.unpacked_size = header.method == 1 ? header.packed_size
                                              : little_endian::u32(bytes + 25);
    data_start_ = position_ + size;
    // For a 29-byte header at 0 with 1000 packed bytes, data starts at 29 and the next header at
    // 1029.
    next_header_ = data_start_ + header.packed_size;
    // The name field has 13 bytes with its closing zero, so 13 characters mean the zero is
    // missing.
    if (header.name.size() == 13 || next_header_ > input_->size()) {
      fail(header.name.size() == 13 ? "a damaged ARC header"
                                    : "the ARC archive is cut short");
      return Step::failed;
    }
    return Step::member;
  }

  bool start_unpacking() {
    packed_ = std::make_unique<PackedBytes>(*input_, data_start_,
                                            header_.packed_size);
    std::string reason;
    stage_ = arc::make_unpacker(header_.method, *packed_, reason);
    if (!stage_) {
      fail(reason);
      return false;
    }
    return true;
  }

  std::shared_ptr<const InputFile> input_;
  std::int64_t position_ = 0;
  std::int64_t next_header_ = 0;
  std::int64_t data_start_ = 0;
  Header header_;
  std::unique_ptr<PackedBytes> packed_;
  // Declared after packed_ so that it is destroyed before it.
  std::unique_ptr<arc::Stage> stage_;
  std::int64_t produced_ = 0;
  Crc16 crc_;
  bool checked_ = false;
  bool ended_ = false;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace

std::unique_ptr<MemberWalker> make_arc_walker(
    std::shared_ptr<const InputFile> input) {
  return std::unique_ptr<MemberWalker>(new (std::nothrow)
                                           ArcWalker(std::move(input)));
}

}  // namespace vork::lists
