#include "nodes/entry_lines.h"

#include <algorithm>
#include <cstring>

namespace vork::nodes {

bool EntryLines::refill() {
  if (text_done_) {
    return false;
  }
  const long got = source_.read(buffer_, kBufferSize);
  if (got <= 0) {
    failed_ = got < 0;
    text_done_ = true;
    return false;
  }
  // Carriage returns go, and a byte 26 ends the text.
  std::size_t kept = 0;
  for (long i = 0; i < got; ++i) {
    const char c = buffer_[i];
    if (c == '\x1a') {
      text_done_ = true;
      break;
    }
    if (c != '\r') {
      buffer_[kept++] = c;
    }
  }
  pos_ = 0;
  end_ = kept;
  return true;
}

bool EntryLines::next(std::string& line) {
  line.clear();
  line_feed_ = false;
  bool any = false;
  for (;;) {
    if (pos_ == end_) {
      if (!refill()) {
        break;
      }
      continue;
    }
    any = true;
    const char* start = buffer_ + pos_;
    const void* found = std::memchr(start, '\n', end_ - pos_);
    if (found != nullptr) {
      const char* line_feed = static_cast<const char*>(found);
      line.append(start, static_cast<std::size_t>(line_feed - start));
      pos_ = static_cast<std::size_t>(line_feed - buffer_) + 1;
      line_feed_ = true;
      ++number_;
      return true;
    }
    line.append(start, end_ - pos_);
    pos_ = end_;
  }
  // The text ended inside a line: whole at the plain end of the text, cut
  // short when a read failed.
  if (!any || failed_) {
    return false;
  }
  ++number_;
  return true;
}

}  // namespace vork::nodes
