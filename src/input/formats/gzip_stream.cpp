#include "input/formats/gzip_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vork::lists {
namespace {

constexpr std::size_t kCompressedBlock = std::size_t{64} * 1024;
// zlib's window bits for a gzip wrapper, whose trailer it then checks.
constexpr int kGzipWindow = 15 + 16;
// What zlib's counts can hold, and more than any caller asks for.
constexpr std::size_t kLargestRead = std::size_t{1} << 30;
constexpr unsigned char kMagic[] = {0x1f, 0x8b};

}  // namespace

GzipStream::GzipStream(std::shared_ptr<const InputFile> input)
    : input_(std::move(input)), compressed_(kCompressedBlock) {
  zlib_ready_ = inflateInit2(&zlib_, kGzipWindow) == Z_OK;
  if (!zlib_ready_) {
    fail("out of memory");
  }
}

GzipStream::~GzipStream() {
  if (zlib_ready_) {
    inflateEnd(&zlib_);
  }
}

long GzipStream::fail(std::string reason) {
  state_ = State::failed;
  failure_ = std::move(reason);
  return -1;
}

bool GzipStream::refill() {
  if (zlib_.avail_in > 0 || input_ended_) {
    return true;
  }
  const long got =
      input_->read_at(position_, reinterpret_cast<char*>(compressed_.data()),
                      compressed_.size());
  if (got < 0) {
    fail(std::strerror(errno));
    return false;
  }
  position_ += got;
  input_ended_ = got == 0;
  zlib_.next_in = compressed_.data();
  zlib_.avail_in = static_cast<uInt>(got);
  return true;
}

bool GzipStream::start_next_member() {
  if (!refill()) {
    return false;
  }
  if (zlib_.avail_in == 0) {
    state_ = State::end;
    return true;
  }
  if (zlib_.next_in[0] != 0) {
    // A member's magic, or bytes that are no gzip data at all; zlib itself
    // judges the rest of a header.
    if (zlib_.next_in[0] != kMagic[0] ||
        (zlib_.avail_in > 1 && zlib_.next_in[1] != kMagic[1])) {
      fail("data after the end of the gzip stream");
      return false;
    }
    inflateReset(&zlib_);
    state_ = State::inflating;
    return true;
  }
  // Zero bytes that pad the file to a block, as tapes and some archivers
  // leave; nothing else may follow.
  while (zlib_.avail_in > 0) {
    if (std::any_of(zlib_.next_in, zlib_.next_in + zlib_.avail_in,
                    [](unsigned char byte) { return byte != 0; })) {
      fail("data after the end of the gzip stream");
      return false;
    }
    zlib_.avail_in = 0;
    if (!refill()) {
      return false;
    }
  }
  state_ = State::end;
  return true;
}

long GzipStream::read(char* buffer, std::size_t capacity) {
  for (;;) {
    switch (state_) {
      case State::end:
        return 0;
      case State::failed:
        return -1;
      case State::member_ended:
        if (!start_next_member()) {
          return -1;
        }
        continue;
      case State::inflating:
        break;
    }
    if (!refill()) {
      return -1;
    }
    zlib_.next_out = reinterpret_cast<Bytef*>(buffer);
    zlib_.avail_out = static_cast<uInt>(std::min(capacity, kLargestRead));
    const int result = inflate(&zlib_, Z_NO_FLUSH);
    const auto produced =
        static_cast<long>(std::min(capacity, kLargestRead) - zlib_.avail_out);
    if (result == Z_STREAM_END) {
      state_ = State::member_ended;
    } else if (result == Z_BUF_ERROR && input_ended_ && produced == 0) {
      return fail("truncated gzip data");
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      return fail(zlib_.msg != nullptr ? zlib_.msg : "damaged gzip data");
    }
    if (produced > 0) {
      return produced;
    }
  }
}

bool GzipStream::read_to_end() {
  std::vector<char> discard(kCompressedBlock);
  for (;;) {
    const long got = read(discard.data(), discard.size());
    if (got <= 0) {
      return got == 0;
    }
  }
}

}  // namespace vork::lists
