#include "records/list_summer.h"

#include "records/crc16.h"

namespace vork::lists {

void ListSummer::add(std::string_view bytes) {
  if (ended_) {
    return;
  }
  if (in_first_line_) {
    const std::size_t line_feed = bytes.find('\n');
    std::string_view head = bytes.substr(0, line_feed);
    if (const std::size_t end = head.find('\x1a'); end != head.npos) {
      head = head.substr(0, end);
      ended_ = true;
    }
    const std::size_t room = kFirstLineKept - first_line_.size();
    first_line_cut_ = first_line_cut_ || head.size() > room;
    first_line_.append(head.substr(0, room));
    if (ended_ || line_feed == std::string_view::npos) {
      return;
    }
    in_first_line_ = false;
    while (!first_line_.empty() && first_line_.back() == '\r') {
      first_line_.pop_back();
    }
    bytes.remove_prefix(line_feed + 1);
  }
  add_body(bytes);
}

void ListSummer::add_body(std::string_view bytes) {
  if (const std::size_t end = bytes.find('\x1a'); end != bytes.npos) {
    bytes = bytes.substr(0, end);
    ended_ = true;
  }
  while (!bytes.empty()) {
    const std::size_t line_feed = bytes.find('\n');
    add_line_text(bytes.substr(0, line_feed));
    if (line_feed == std::string_view::npos) {
      return;
    }
    put("\r\n");
    pending_returns_ = 0;
    line_open_ = false;
    bytes.remove_prefix(line_feed + 1);
  }
}

void ListSummer::add_line_text(std::string_view text) {
  // Carriage returns are held back until it is clear whether they end the
  // line, which they do when only a line feed follows them.
  while (!text.empty()) {
    const std::size_t ret = text.find('\r');
    const std::string_view plain = text.substr(0, ret);
    if (!plain.empty()) {
      for (; pending_returns_ > 0; --pending_returns_) {
        put("\r");
      }
      put(plain);
      line_open_ = true;
    }
    if (ret == std::string_view::npos) {
      return;
    }
    ++pending_returns_;
    line_open_ = true;
    text.remove_prefix(ret + 1);
  }
}

void ListSummer::put(std::string_view bytes) {
  crc_ = crc16(crc_, bytes);
  summed_ += bytes.size();
}

void ListSummer::finish() {
  if (in_first_line_) {
    while (!first_line_.empty() && first_line_.back() == '\r') {
      first_line_.pop_back();
    }
  }
  // A last line without its line feed is a line all the same.
  if (line_open_) {
    put("\r\n");
    line_open_ = false;
    pending_returns_ = 0;
  }
  ended_ = true;
}

std::optional<ListHeader> header_of(const ListSummer& summer) {
  std::optional<ListHeader> header = parse_header_line(summer.first_line());
  if (header) {
    // A first line too long to keep whole cannot be trusted for its CRC.
    if (!summer.first_line_whole()) {
      header->crc_stated.reset();
    }
    header->crc_computed = summer.crc();
  }
  return header;
}

}  // namespace vork::lists
