/*
 * Takes a rebuilt list's bytes into a string or a descriptor, optionally summing them on the way.
 * The string and descriptor sinks latch their first failure and refuse later pieces, so nothing
 * lands after a gap. Small descriptor writes wait in a buffer until `flush`, which the caller must
 * call last.
 */
#include "diffs/line_sink.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "output/descriptor_write.h"

namespace vork::lists {

bool StringSink::write(std::string_view bytes) {
  if (failed_) {
    return false;
  }
  try {
    text_.append(bytes);
  } catch (const std::bad_alloc&) {
    failed_ = true;
  }
  return !failed_;
}

bool FdSink::write_all(std::string_view bytes) {
  const DescriptorWrite wrote = write_whole(fd_, bytes);
  if (!wrote) {
    error_ = wrote.error;
    failed_ = true;
  }
  return !failed_;
}

bool FdSink::write(std::string_view bytes) {
  if (failed_) {
    return false;
  }
  if (!buffer_) {
    buffer_.reset(new (std::nothrow) char[kBufferSize]);
  }
  // Without a buffer, or for a piece that would not fit in one, the bytes go
  // straight out: the buffer only saves system calls on small pieces.
  if (!buffer_ || used_ + bytes.size() > kBufferSize) {
    // Buffered bytes go out first to keep the order. With 65000 held, a piece of 1000 exceeds
    // 65536, so the buffer is emptied and the piece then starts it afresh.
    if (!flush()) {
      return false;
    }
    if (!buffer_ || bytes.size() >= kBufferSize) {
      return write_all(bytes);
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return true;
}

bool FdSink::flush() {
  if (failed_) {
    return false;
  }
  const std::size_t used = used_;
  // Cleared before writing, so bytes of a failed write are not sent again.
  used_ = 0;
  return used == 0 || write_all({buffer_.get(), used});
}

std::string FdSink::failure_reason() const {
  return error_ != 0 ? std::strerror(error_) : "write error";
}

std::unique_ptr<ByteSource> HeldList::open() const {
  return std::unique_ptr<ByteSource>(new (std::nothrow) MemorySource(text_));
}

bool SummingSink::write(std::string_view bytes) {
  summer_.add(bytes);
  return inner_.write(bytes);
}

std::optional<ListHeader> SummingSink::header() {
  // The sum is finished once, however often the header is asked for.
  if (!finished_) {
    summer_.finish();
    finished_ = true;
  }
  return header_of(summer_);
}

}  // namespace vork::lists
