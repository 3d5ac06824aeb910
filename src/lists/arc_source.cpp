#include "lists/arc_source.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace vork::lists {
namespace {

constexpr int kEnd = -1;     // a stage has no more bytes
constexpr int kDamage = -2;  // a stage found its input damaged
constexpr int kMarker = 0x1a;
constexpr int kSqueezed = 4;

// The CRC-16 of ARC (polynomial 0xA001, reflected, starting at zero).
class Crc16 {
 public:
  void add(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      value_ = static_cast<std::uint16_t>(
          (value_ >> 8) ^
          table()[(value_ ^ static_cast<unsigned char>(bytes[i])) & 0xffU]);
    }
  }
  std::uint16_t value() const { return value_; }

 private:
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

// The packed bytes of one member, read forward from the archive.
class PackedBytes {
 public:
  PackedBytes(const InputFile& input, std::int64_t start, std::int64_t size)
      : input_(input), position_(start), left_(size), buffer_(kBlock) {}

  // The next byte, kEnd after the member's last, kDamage when reading
  // failed.
  int next() {
    if (at_ == filled_) {
      if (left_ == 0) {
        return kEnd;
      }
      const auto wanted = static_cast<std::size_t>(
          left_ < static_cast<std::int64_t>(kBlock) ? left_ : kBlock);
      const long got = input_.read_at(position_, buffer_.data(), wanted);
      if (got <= 0) {
        error_ =
            got < 0 ? std::strerror(errno) : "the ARC archive is cut short";
        return kDamage;
      }
      position_ += got;
      left_ -= got;
      at_ = 0;
      filled_ = static_cast<std::size_t>(got);
    }
    return static_cast<unsigned char>(buffer_[at_++]);
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  const InputFile& input_;
  std::int64_t position_;
  std::int64_t left_;
  std::vector<char> buffer_;
  std::size_t at_ = 0;
  std::size_t filled_ = 0;
  std::string error_;
};

// One stage of unpacking: each call gives the next byte, kEnd or kDamage.
class Stage {
 public:
  virtual ~Stage() = default;
  virtual int next() = 0;
};

class Stored final : public Stage {
 public:
  explicit Stored(PackedBytes& in) : in_(in) {}
  int next() override { return in_.next(); }

 private:
  PackedBytes& in_;
};

// Runs: a byte 0x90 and a count n repeat the byte before it until it stands
// n times; 0x90 and a zero stand for a byte 0x90 itself.
class Runs final : public Stage {
 public:
  explicit Runs(std::unique_ptr<Stage> in) : in_(std::move(in)) {}

  int next() override {
    for (;;) {
      if (repeats_ > 0) {
        --repeats_;
        return last_;
      }
      const int c = in_->next();
      if (c != kRunMark) {
        if (c >= 0) {
          last_ = c;
        }
        return c;
      }
      const int count = in_->next();
      if (count < 0) {
        return kDamage;  // a run mark must have its count
      }
      if (count == 0) {
        last_ = kRunMark;
        return kRunMark;
      }
      repeats_ = count - 1;
    }
  }

 private:
  static constexpr int kRunMark = 0x90;
  std::unique_ptr<Stage> in_;
  int last_ = 0;
  int repeats_ = 0;
};

// Bits of the packed bytes, lowest first.
class LowBitsFirst {
 public:
  explicit LowBitsFirst(PackedBytes& in) : in_(in) {}
  int bit() {
    if (left_ == 0) {
      const int byte = in_.next();
      if (byte < 0) {
        return byte;
      }
      byte_ = static_cast<unsigned>(byte);
      left_ = 8;
    }
    const int bit = static_cast<int>(byte_ & 1U);
    byte_ >>= 1;
    --left_;
    return bit;
  }

 private:
  PackedBytes& in_;
  unsigned byte_ = 0;
  int left_ = 0;
};

// Squeezed: a Huffman tree (a count of nodes, then each node's two children:
// a node's index, or -1 - value for a leaf) and the codes, read lowest bit
// first; value 256 ends.
class Squeezed final : public Stage {
 public:
  explicit Squeezed(PackedBytes& in) : in_(in), bits_(in) {}

  int next() override {
    if (!tree_read_ && !read_tree()) {
      return kDamage;
    }
    if (ended_) {
      return kEnd;
    }
    if (nodes_.empty()) {
      ended_ = true;
      return kEnd;
    }
    int node = 0;
    for (;;) {
      const int bit = bits_.bit();
      if (bit < 0) {
        // ARC's squeezer does not always write the end code out in full:
        // the packed data's end is the end too. The length and the CRC
        // tell whether it was.
        ended_ = true;
        return bit;
      }
      const int child = nodes_[static_cast<std::size_t>(node)][bit];
      if (child < 0) {
        const int value = -1 - child;
        if (value == kEndValue) {
          ended_ = true;
          return kEnd;
        }
        return value;
      }
      node = child;
    }
  }

 private:
  static constexpr int kEndValue = 256;

  int int16_value() {
    const int low = in_.next();
    const int high = low < 0 ? low : in_.next();
    if (high < 0) {
      return kNoValue;
    }
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(low | (high << 8)));
  }

  bool read_tree() {
    tree_read_ = true;
    const int count = int16_value();
    if (count < 0 || count > kEndValue) {
      return false;
    }
    nodes_.resize(static_cast<std::size_t>(count));
    for (auto& node : nodes_) {
      for (int& child : node) {
        child = int16_value();
        // A node's index must be in the tree, a leaf's value at most 256.
        if (child == kNoValue || child >= count || child < -1 - kEndValue) {
          return false;
        }
      }
    }
    return true;
  }

  static constexpr int kNoValue = 1 << 20;
  PackedBytes& in_;
  LowBitsFirst bits_;
  std::vector<std::array<int, 2>> nodes_;
  bool tree_read_ = false;
  bool ended_ = false;
};

// Crunched (8) and squashed (9): LZW codes of 9 bits up to `max_bits`, each
// code width read in groups of as many bytes as it has bits (eight codes), a
// group left unfinished when the width changes; code 256 clears the table.
class GrowingLzw final : public Stage {
 public:
  GrowingLzw(PackedBytes& in, int max_bits)
      : in_(in),
        max_bits_(max_bits),
        largest_(1 << max_bits),
        prefix_(static_cast<std::size_t>(largest_)),
        suffix_(static_cast<std::size_t>(largest_)) {}

  int next() override {
    if (!pending_.empty()) {
      const int c = pending_.back();
      pending_.pop_back();
      return c;
    }
    if (state_ != State::decoding) {
      return state_ == State::ended ? kEnd : kDamage;
    }
    return decode_next();
  }

 private:
  static constexpr int kClear = 256;
  static constexpr int kFirstFree = 257;
  static constexpr int kStartBits = 9;

  enum class State { decoding, ended, damaged };

  int code() {
    if (clearing_ || offset_ >= size_ || next_free_ > max_code_) {
      if (next_free_ > max_code_) {
        ++bits_;
        max_code_ = bits_ == max_bits_ ? largest_ : (1 << bits_) - 1;
      }
      if (clearing_) {
        bits_ = kStartBits;
        max_code_ = (1 << bits_) - 1;
        clearing_ = false;
      }
      int filled = 0;
      while (filled < bits_) {
        const int byte = in_.next();
        if (byte == kDamage) {
          return kDamage;
        }
        if (byte == kEnd) {
          break;
        }
        group_[static_cast<std::size_t>(filled++)] =
            static_cast<unsigned char>(byte);
      }
      if (filled == 0) {
        return kEnd;
      }
      offset_ = 0;
      // A code must lie whole within the bytes there are.
      size_ = filled * 8 - (bits_ - 1);
    }
    int value = 0;
    for (int i = 0; i < bits_; ++i) {
      const int at = offset_ + i;
      const int bit =
          (group_[static_cast<std::size_t>(at >> 3)] >> (at & 7)) & 1;
      value |= bit << i;
    }
    offset_ += bits_;
    return value;
  }

  int finish(int result) {
    state_ = result == kEnd ? State::ended : State::damaged;
    return result;
  }

  int decode_next() {
    int code_read = code();
    if (code_read < 0) {
      return finish(code_read);
    }
    if (!started_) {
      started_ = true;
      if (code_read >= 256) {
        return finish(kDamage);
      }
      old_code_ = code_read;
      last_first_ = code_read;
      return code_read;
    }
    if (code_read == kClear) {
      clearing_ = true;
      next_free_ = kFirstFree - 1;
      code_read = code();
      if (code_read < 0) {
        return finish(code_read);
      }
    }
    const int incoming = code_read;
    int walk = code_read;
    if (walk >= next_free_) {
      if (walk > next_free_) {
        return finish(kDamage);
      }
      pending_.push_back(last_first_);
      walk = old_code_;
    }
    while (walk >= 256) {
      if (pending_.size() >= static_cast<std::size_t>(largest_)) {
        return finish(kDamage);
      }
      pending_.push_back(suffix_[static_cast<std::size_t>(walk)]);
      walk = prefix_[static_cast<std::size_t>(walk)];
    }
    last_first_ = walk;
    if (next_free_ < largest_) {
      prefix_[static_cast<std::size_t>(next_free_)] = old_code_;
      suffix_[static_cast<std::size_t>(next_free_)] =
          static_cast<unsigned char>(last_first_);
      ++next_free_;
    }
    old_code_ = incoming;
    return walk;
  }

  PackedBytes& in_;
  int max_bits_;
  int largest_;
  std::vector<int> prefix_;
  std::vector<unsigned char> suffix_;
  std::vector<int> pending_;  // the rest of a string, last byte first
  std::array<unsigned char, 16> group_{};
  int bits_ = kStartBits;
  int max_code_ = (1 << kStartBits) - 1;
  int next_free_ = kFirstFree;
  int offset_ = 0;
  int size_ = 0;
  bool clearing_ = false;
  bool started_ = false;
  int old_code_ = 0;
  int last_first_ = 0;
  State state_ = State::decoding;
};

// The early crunched methods: 12-bit LZW codes, two to three bytes, high
// bits first, into a table of 4096 strings that both ends fill alike: each
// string, the 256 single bytes first, goes where a hash of its last byte
// and the code of the rest points, or, when that place is taken, after the
// end of the chain of places from there, 101 places on or the first free
// one after. Methods 5 and 6 hash by the middle bits of a square, method 7
// by a product. The table, once full, stays as it is.
class HashedLzw final : public Stage {
 public:
  HashedLzw(PackedBytes& in, bool product_hash)
      : in_(in), product_hash_(product_hash) {
    for (unsigned c = 0; c < 256; ++c) {
      add(kNoPredecessor, c);
    }
  }

  int next() override {
    if (!pending_.empty()) {
      const int c = pending_.back();
      pending_.pop_back();
      return c;
    }
    if (state_ != State::decoding) {
      return state_ == State::ended ? kEnd : kDamage;
    }
    return decode_next();
  }

 private:
  static constexpr unsigned kTableSize = 4096;
  static constexpr unsigned kNoPredecessor = 0xffff;
  static constexpr unsigned kProbeStep = 101;

  struct Entry {
    bool used = false;
    std::uint16_t next = 0;  // the chain's next place; 0 ends it
    std::uint16_t predecessor = 0;
    std::uint8_t follower = 0;
  };

  enum class State { decoding, ended, damaged };

  unsigned hash(unsigned predecessor, unsigned follower) const {
    // The sum is of 16-bit numbers, as ARC's were.
    const unsigned sum = (predecessor + follower) & 0xffffU;
    if (product_hash_) {
      return (sum * 15073U) & (kTableSize - 1);
    }
    const std::uint32_t key = sum | 0x0800U;
    return ((key * key) >> 6) & (kTableSize - 1);
  }

  void add(unsigned predecessor, unsigned follower) {
    unsigned place = hash(predecessor, follower);
    if (table_[place].used) {
      for (unsigned steps = 0; table_[place].next != 0 && steps < kTableSize;
           ++steps) {
        place = table_[place].next;
      }
      unsigned free = (place + kProbeStep) & (kTableSize - 1);
      while (table_[free].used) {
        free = (free + 1) & (kTableSize - 1);
      }
      table_[place].next = static_cast<std::uint16_t>(free);
      place = free;
    }
    table_[place] = {true, 0, static_cast<std::uint16_t>(predecessor),
                     static_cast<std::uint8_t>(follower)};
    ++entries_;
  }

  int code() {
    const int first = in_.next();
    if (first < 0) {
      return first;
    }
    if (!odd_) {
      const int second = in_.next();
      if (second < 0) {
        // The last code's half byte, padding the end.
        return second == kEnd ? kEnd : kDamage;
      }
      odd_ = true;
      low_half_ = second & 0x0f;
      return (first << 4) | (second >> 4);
    }
    odd_ = false;
    return (low_half_ << 8) | first;
  }

  int finish(int result) {
    state_ = result == kEnd ? State::ended : State::damaged;
    return result;
  }

  int decode_next() {
    int code_read = code();
    if (code_read < 0) {
      return finish(code_read);
    }
    const int incoming = code_read;
    int walk = code_read;
    if (!table_[static_cast<std::size_t>(walk)].used) {
      // The string the encoder added last, which this end adds only now:
      // the one before, and its first byte again.
      if (!started_) {
        return finish(kDamage);
      }
      pending_.push_back(first_byte_);
      walk = old_code_;
    }
    while (table_[static_cast<std::size_t>(walk)].predecessor !=
           kNoPredecessor) {
      if (pending_.size() >= kTableSize) {
        return finish(kDamage);
      }
      const Entry& entry = table_[static_cast<std::size_t>(walk)];
      pending_.push_back(entry.follower);
      walk = entry.predecessor;
      if (walk >= static_cast<int>(kTableSize) ||
          !table_[static_cast<std::size_t>(walk)].used) {
        return finish(kDamage);
      }
    }
    first_byte_ = table_[static_cast<std::size_t>(walk)].follower;
    if (started_ && entries_ < kTableSize) {
      add(static_cast<unsigned>(old_code_), static_cast<unsigned>(first_byte_));
    }
    started_ = true;
    old_code_ = incoming;
    return first_byte_;
  }

  PackedBytes& in_;
  bool product_hash_;
  std::array<Entry, kTableSize> table_{};
  unsigned entries_ = 0;
  std::vector<int> pending_;  // the rest of a string, last byte first
  bool odd_ = false;
  int low_half_ = 0;
  bool started_ = false;
  int old_code_ = 0;
  int first_byte_ = 0;
  State state_ = State::decoding;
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

std::uint32_t little_endian(const char* bytes, int width) {
  std::uint32_t value = 0;
  for (int i = width; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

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
    stage_.reset();
    packed_.reset();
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
    if (checked_ || capacity == 0) {
      return 0;
    }
    if (!stage_ && !start_unpacking()) {
      return -1;
    }
    // The squeezer writes no end code: what the last byte's spare bits
    // decode to lies past the member's length and is no part of it.
    if (header_.method == kSqueezed &&
        static_cast<std::uint64_t>(header_.unpacked_size - produced_) <
            capacity) {
      capacity = static_cast<std::size_t>(header_.unpacked_size - produced_);
    }
    std::size_t count = 0;
    while (count < capacity) {
      const int c = stage_->next();
      if (c < 0) {
        if (c == kDamage) {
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
    const long got = input_->read_at(position_, bytes, 2);
    if (got < 0) {
      fail(std::strerror(errno));
      return Step::failed;
    }
    if (got < 2 || bytes[0] != kMarker) {
      fail(got < 2 ? "the ARC archive is cut short" : "a damaged ARC header");
      return Step::failed;
    }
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
    header.packed_size = little_endian(bytes + 15, 4);
    header.crc = static_cast<std::uint16_t>(little_endian(bytes + 23, 2));
    header.unpacked_size =
        header.method == 1 ? header.packed_size : little_endian(bytes + 25, 4);
    data_start_ = position_ + size;
    next_header_ = data_start_ + header.packed_size;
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
    PackedBytes& in = *packed_;
    switch (header_.method) {
      case 1:
      case 2:
        stage_ = std::make_unique<Stored>(in);
        return true;
      case 3:
        stage_ = std::make_unique<Runs>(std::make_unique<Stored>(in));
        return true;
      case kSqueezed:
        stage_ = std::make_unique<Runs>(std::make_unique<Squeezed>(in));
        return true;
      case 5:
        stage_ = std::make_unique<HashedLzw>(in, false);
        return true;
      case 6:
      case 7:
        stage_ = std::make_unique<Runs>(
            std::make_unique<HashedLzw>(in, header_.method == 7));
        return true;
      case 8: {
        const int max_bits = in.next();
        if (max_bits < 9 || max_bits > 16) {
          fail("damaged ARC data");
          return false;
        }
        stage_ =
            std::make_unique<Runs>(std::make_unique<GrowingLzw>(in, max_bits));
        return true;
      }
      case 9:
        stage_ = std::make_unique<GrowingLzw>(in, 13);
        return true;
      default:
        fail("ARC method " + std::to_string(header_.method) + " is not read");
        return false;
    }
  }

  std::shared_ptr<const InputFile> input_;
  std::int64_t position_ = 0;
  std::int64_t next_header_ = 0;
  std::int64_t data_start_ = 0;
  Header header_;
  std::unique_ptr<PackedBytes> packed_;
  std::unique_ptr<Stage> stage_;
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
