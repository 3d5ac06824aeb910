#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/input_file.h"

namespace vork::lists {

// The unpacked text of a gzip file, member after member, read forward. Every
// member's CRC-32 and length are checked when it ends (libarchive's own gzip
// filter checks neither), and anything after the last member but zero
// padding is damage.
class GzipStream {
 public:
  explicit GzipStream(std::shared_ptr<const InputFile> input);
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // Up to `capacity` unpacked bytes: the count, 0 at the end of the file,
  // -1 when it cannot be read (then `failure_reason` tells why).
  long read(char* buffer, std::size_t capacity);
  // Reads whatever is left, so that the checks at its end are made.
  bool read_to_end();
  const std::string& failure_reason() const { return failure_; }

 private:
  enum class State { inflating, member_ended, end, failed };

  bool refill();
  long fail(std::string reason);
  // After a member: the next one, zero padding to the end, or damage.
  bool start_next_member();

  std::shared_ptr<const InputFile> input_;
  std::vector<unsigned char> compressed_;
  std::int64_t position_ = 0;
  bool input_ended_ = false;
  z_stream zlib_{};
  bool zlib_ready_ = false;
  State state_ = State::inflating;
  std::string failure_;
};

}  // namespace vork::lists
