#include "diffs/line_stream.h"

#include <algorithm>
#include <cstring>

namespace vork::lists {
namespace {

constexpr std::size_t kReturnsServed = 64;
constexpr std::string_view kReturns =
    "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r"
    "\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r\r";
static_assert(kReturns.size() == kReturnsServed);

}  // namespace

void LineStream::fill() {
  begin_ = 0;
  end_ = 0;
  if (source_done_) {
    return;
  }
  const long got = source_.read(buffer_.data(), buffer_.size());
  if (got < 0) {
    failed_ = true;
    reason_ = source_.failure_reason();
    source_done_ = true;
    return;
  }
  if (got == 0) {
    source_done_ = true;
    return;
  }
  end_ = static_cast<std::size_t>(got);
  // Nothing after a byte 26 belongs to the text, so the source is not read
  // again once one is met.
  if (const void* stop = std::memchr(buffer_.data(), '\x1a', end_)) {
    end_ = static_cast<std::size_t>(static_cast<const char*>(stop) -
                                    buffer_.data());
    source_done_ = true;
  }
}

LineStream::Start LineStream::next_line() {
  if (in_line_ && !skip_rest()) {
    return Start::failed;
  }
  if (failed_) {
    return Start::failed;
  }
  if (begin_ == end_) {
    fill();
    if (failed_) {
      return Start::failed;
    }
    if (begin_ == end_) {
      return Start::end;
    }
  }
  in_line_ = true;
  ++line_number_;
  return Start::line;
}

std::string_view LineStream::line_over() {
  in_line_ = false;
  pending_returns_ = 0;
  serving_returns_ = false;
  return {};
}

std::string_view LineStream::piece() {
  while (in_line_) {
    if (begin_ == end_) {
      fill();
      if (begin_ == end_) {
        // The end of the text (or a failure) ends the last line; carriage
        // returns at its very end are a line end like any other.
        return line_over();
      }
    }
    if (pending_returns_ > 0) {
      while (begin_ < end_ && buffer_[begin_] == '\r') {
        ++pending_returns_;
        ++begin_;
      }
      if (begin_ == end_) {
        continue;
      }
      if (buffer_[begin_] == '\n') {
        ++begin_;
        return line_over();
      }
      serving_returns_ = true;
      return kReturns.substr(
          0, static_cast<std::size_t>(
                 std::min<std::uint64_t>(pending_returns_, kReturnsServed)));
    }
    serving_returns_ = false;
    const char* const start = buffer_.data() + begin_;
    const auto* line_feed =
        static_cast<const char*>(std::memchr(start, '\n', end_ - begin_));
    const char* stop = line_feed != nullptr ? line_feed : buffer_.data() + end_;
    const char* content_end = stop;
    while (content_end > start && content_end[-1] == '\r') {
      --content_end;
    }
    if (content_end > start) {
      return {start, static_cast<std::size_t>(content_end - start)};
    }
    if (line_feed != nullptr) {
      begin_ = static_cast<std::size_t>(line_feed - buffer_.data()) + 1;
      return line_over();
    }
    // Only carriage returns are left in the buffer: whether they end the
    // line depends on bytes not yet read.
    pending_returns_ += end_ - begin_;
    begin_ = end_;
  }
  return {};
}

void LineStream::take(std::size_t count) {
  if (serving_returns_) {
    pending_returns_ -= count;
  } else {
    begin_ += count;
  }
}

bool LineStream::skip_rest() {
  for (std::string_view bytes = piece(); !bytes.empty(); bytes = piece()) {
    take(bytes.size());
  }
  return !failed_;
}

}  // namespace vork::lists
