#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/input_file.h"

// How the members of an ARC archive are packed, one method each, and the
// stages that unpack them.
namespace vork::lists::arc {

inline constexpr int kEnd = -1;     // a stage has no more bytes
inline constexpr int kDamage = -2;  // a stage found its input damaged
inline constexpr int kSqueezed = 4;

// The packed bytes of one member, read forward from the archive.
class PackedBytes {
 public:
  PackedBytes(const InputFile& input, std::int64_t start, std::int64_t size)
      : input_(input), position_(start), left_(size), buffer_(kBlock) {}

  // The next byte, kEnd after the member's last, kDamage when reading
  // failed.
  int next() {
    return at_ < filled_ ? static_cast<unsigned char>(buffer_[at_++])
                         : refill();
  }

  const std::string& error() const { return error_; }

 private:
  static constexpr std::size_t kBlock = std::size_t{64} * 1024;
  // Reads the next block and gives its first byte.
  int refill();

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

// The stages that unpack a member packed by `method` from `in`: null, with
// `reason`, for a method not read or a member whose first bytes are
// damaged.
std::unique_ptr<Stage> make_unpacker(int method, PackedBytes& in,
                                     std::string& reason);

}  // namespace vork::lists::arc
