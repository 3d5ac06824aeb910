#include "input/formats/arc_methods.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vork::lists::arc {

int PackedBytes::refill() {
  if (left_ == 0) {
    return kEnd;
  }
  const auto wanted = static_cast<std::size_t>(
      left_ < static_cast<std::int64_t>(kBlock) ? left_ : kBlock);
  const long got = input_.read_at(position_, buffer_.data(), wanted);
  if (got <= 0) {
    error_ = got < 0 ? std::strerror(errno) : "the ARC archive is cut short";
    return kDamage;
  }
  position_ += got;
  left_ -= got;
  at_ = 1;
  filled_ = static_cast<std::size_t>(got);
  return static_cast<unsigned char>(buffer_[0]);
}

namespace {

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

// What the LZW stages share: each code's string is handed out a byte at a
// time, and once the codes end or are damaged every later call says so.
// `Decoder::decode_next` reads a code and returns the first byte of its
// string, leaving the rest in `pending_`, or ends through `finish`.
template <class Decoder>
class LzwStage : public Stage {
 public:
  int next() final {
    if (!pending_.empty()) {
      const int c = pending_.back();
      pending_.pop_back();
      return c;
    }
    if (state_ != State::decoding) {
      return state_ == State::ended ? kEnd : kDamage;
    }
    return static_cast<Decoder*>(this)->decode_next();
  }

 protected:
  int finish(int result) {
    state_ = result == kEnd ? State::ended : State::damaged;
    return result;
  }

  std::vector<int> pending_;  // the rest of a string, last byte first

 private:
  enum class State { decoding, ended, damaged };

  State state_ = State::decoding;
};

// Crunched (8) and squashed (9): LZW codes of 9 bits up to `max_bits`, each
// code width read in groups of as many bytes as it has bits (eight codes), a
// group left unfinished when the width changes; code 256 clears the table.
class GrowingLzw final : public LzwStage<GrowingLzw> {
 public:
  GrowingLzw(PackedBytes& in, int max_bits)
      : in_(in),
        max_bits_(max_bits),
        largest_(1 << max_bits),
        prefix_(static_cast<std::size_t>(largest_)),
        suffix_(static_cast<std::size_t>(largest_)) {}

 private:
  friend class LzwStage<GrowingLzw>;

  static constexpr int kClear = 256;
  static constexpr int kFirstFree = 257;
  static constexpr int kStartBits = 9;

  // The largest code that may be read at a width before it grows; at the
  // largest width the table is full at that code and stays so.
  int max_code_at(int bits) const {
    return bits == max_bits_ ? largest_ : (1 << bits) - 1;
  }

  int code() {
    if (clearing_ || offset_ >= size_ || next_free_ > max_code_) {
      if (next_free_ > max_code_ && bits_ < max_bits_) {
        ++bits_;
        max_code_ = max_code_at(bits_);
      }
      if (clearing_) {
        bits_ = kStartBits;
        max_code_ = max_code_at(bits_);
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

  int decode_next() {
    int code_read = code();
    if (code_read < 0 || code_read >= largest_) {
      return finish(code_read < 0 ? code_read : kDamage);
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
      if (code_read < 0 || code_read >= largest_) {
        return finish(code_read < 0 ? code_read : kDamage);
      }
    }
    const int incoming = code_read;
    int walk = code_read;
    if (walk >= next_free_) {
      // Only the string about to be added may be named before it is there,
      // and none past a full table.
      if (walk > next_free_ || next_free_ >= largest_) {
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
  std::array<unsigned char, 16> group_{};
  int bits_ = kStartBits;
  int max_code_ = max_code_at(kStartBits);
  int next_free_ = kFirstFree;
  int offset_ = 0;
  int size_ = 0;
  bool clearing_ = false;
  bool started_ = false;
  int old_code_ = 0;
  int last_first_ = 0;
};

// The early crunched methods: 12-bit LZW codes, two to three bytes, high
// bits first, into a table of 4096 strings that both ends fill alike: each
// string, the 256 single bytes first, goes where a hash of its last byte
// and the code of the rest points, or, when that place is taken, after the
// end of the chain of places from there, 101 places on or the first free
// one after. Methods 5 and 6 hash by the middle bits of a square, method 7
// by a product. The table, once full, stays as it is.
class HashedLzw final : public LzwStage<HashedLzw> {
 public:
  HashedLzw(PackedBytes& in, bool product_hash)
      : in_(in), product_hash_(product_hash) {
    for (unsigned c = 0; c < 256; ++c) {
      add(kNoPredecessor, c);
    }
  }

 private:
  friend class LzwStage<HashedLzw>;

  static constexpr unsigned kTableSize = 4096;
  static constexpr unsigned kNoPredecessor = 0xffff;
  static constexpr unsigned kProbeStep = 101;

  struct Entry {
    bool used = false;
    std::uint16_t next = 0;  // the chain's next place; 0 ends it
    std::uint16_t predecessor = 0;
    std::uint8_t follower = 0;
  };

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

  int decode_next() {
    int code_read = code();
    if (code_read < 0) {
      return finish(code_read);
    }
    const int incoming = code_read;
    int walk = code_read;
    const bool unknown = !table_[static_cast<std::size_t>(walk)].used;
    if (unknown) {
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
    // A code not known yet names the string just added, nothing else.
    if (unknown && !table_[static_cast<std::size_t>(incoming)].used) {
      return finish(kDamage);
    }
    started_ = true;
    old_code_ = incoming;
    return first_byte_;
  }

  PackedBytes& in_;
  bool product_hash_;
  std::array<Entry, kTableSize> table_{};
  unsigned entries_ = 0;
  bool odd_ = false;
  int low_half_ = 0;
  bool started_ = false;
  int old_code_ = 0;
  int first_byte_ = 0;
};

constexpr int kCrunchedBits = 12;
constexpr int kSquashedBits = 13;

}  // namespace

std::unique_ptr<Stage> make_unpacker(int method, PackedBytes& in,
                                     std::string& reason) {
  switch (method) {
    case 1:
    case 2:
      return std::make_unique<Stored>(in);
    case 3:
      return std::make_unique<Runs>(std::make_unique<Stored>(in));
    case kSqueezed:
      return std::make_unique<Runs>(std::make_unique<Squeezed>(in));
    case 5:
      return std::make_unique<HashedLzw>(in, false);
    case 6:
    case 7:
      return std::make_unique<Runs>(
          std::make_unique<HashedLzw>(in, method == 7));
    case 8: {
      // Crunched data begins with its largest code width, which ARC always
      // wrote as 12 and would read no other.
      const int max_bits = in.next();
      if (max_bits != kCrunchedBits) {
        reason = max_bits < 0 ? "damaged ARC data"
                              : "damaged ARC data (crunched with " +
                                    std::to_string(max_bits) + "-bit codes)";
        return nullptr;
      }
      return std::make_unique<Runs>(std::make_unique<GrowingLzw>(in, max_bits));
    }
    case 9:
      return std::make_unique<GrowingLzw>(in, kSquashedBits);
    default:
      reason = "ARC method " + std::to_string(method) + " is not read";
      return nullptr;
  }
}

}  // namespace vork::lists::arc
