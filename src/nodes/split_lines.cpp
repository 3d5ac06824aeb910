#include "nodes/split_lines.h"

#include <bit>
#include <cstring>

#include "text/block_scanner.h"

namespace vork::nodes {
namespace {

constexpr std::size_t kBlockMask = kBlockSize - 1;
const EntryFields kNoEntry;

}  // namespace

void SplitLines::Stops::seek(const char* p) {
  const char* block =
      base_ + (static_cast<std::size_t>(p - base_) & ~kBlockMask);
  if (block != block_) {
    load(block);
  }
  left_ = mask_ & (~std::uint64_t{0} << (p - block));
}

const char* SplitLines::Stops::next() {
  while (left_ == 0) {
    if (block_ + kBlockSize >= end_) {
      return end_;
    }
    load(block_ + kBlockSize);
    left_ = mask_;
  }
  const int at = std::countr_zero(left_);
  left_ &= left_ - 1;
  return block_ + at;
}

void SplitLines::Stops::load(const char* block) {
  block_ = block;
  BlockMasks masks;
  if (static_cast<std::size_t>(end_ - block) >= kBlockSize) {
    masks = scan_block(block);
  } else {
    // The last bytes, in a block filled out with bytes that stop nothing.
    char last[kBlockSize];
    std::memset(last, 'x', sizeof last);
    std::memcpy(last, block, static_cast<std::size_t>(end_ - block));
    masks = scan_block(last);
  }
  mask_ = masks.field_stops | masks.returns;
}

std::string_view without_returns(std::string_view text, std::string& room) {
  if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  if (text.find('\r') == std::string_view::npos) {
    return text;
  }
  room.clear();
  for (const char c : text) {
    if (c != '\r') {
      room.push_back(c);
    }
  }
  return room;
}

SplitLines::SplitLines(std::string_view text) {
  const void* end_of_text = std::memchr(text.data(), '\x1a', text.size());
  at_ = text.data();
  end_ = end_of_text != nullptr ? static_cast<const char*>(end_of_text)
                                : text.data() + text.size();
  stops_ = Stops(at_, end_);
}

bool SplitLines::next() {
  if (at_ == end_) {
    return false;
  }
  const char* const start = at_;
  if (!quick_line(start)) {
    any_line(start);
    // A last piece without a line feed is a line when anything is left of
    // it once its carriage returns are gone.
    if (!line_feed_ && line_.empty()) {
      return false;
    }
  }
  ++number_;
  return true;
}

// A line found in one pass over its stops, and taken apart in it; false
// (nothing taken) for a line that holds a carriage return anywhere but
// just before its line feed.
bool SplitLines::quick_line(const char* start) {
  // The keyword ends at the first comma of the examined line; the number,
  // name, location, sysop, phone and speed at the next six; the flags are
  // what follows.
  const char* commas[7] = {};
  int count = 0;
  const char* zero = nullptr;  // the first zero byte
  if (!stops_in_step_) {
    stops_.seek(start);
  }
  // A line that cannot be taken here is taken again from its start.
  stops_in_step_ = false;
  const char* line_end = nullptr;
  const char* next = nullptr;
  for (;;) {
    const char* const p = stops_.next();
    if (p == end_) {
      line_end = next = p;
      break;
    }
    const char c = *p;
    if (c == ',') {
      if (zero == nullptr && count < 7) {
        commas[count++] = p;
      }
    } else if (c == '\n') {
      line_end = p;
      next = p + 1;
      break;
    } else if (c == '\r') {
      if (p + 1 == end_ || p[1] != '\n') {
        return false;
      }
      line_end = p;
      next = p + 2;
      stops_.next();  // past the line feed
      break;
    } else if (zero == nullptr) {
      zero = p;
    }
  }
  stops_in_step_ = true;
  at_ = next;
  line_feed_ = next != line_end;
  zero_byte_ = zero != nullptr;
  const char* const examined_end = zero != nullptr ? zero : line_end;
  line_ = {start, static_cast<std::size_t>(line_end - start)};
  // The line as written keeps the carriage return before its line feed.
  written_ = {start,
              static_cast<std::size_t>(next - start) - (line_feed_ ? 1 : 0)};

  // A plain entry begins with its comma; any other line is an entry when
  // its head says so, and its fields then follow its first comma.
  // (A plain entry's first comma is the first of its stops.)
  const std::string_view examined(
      start, static_cast<std::size_t>(examined_end - start));
  if (count == 0 || (*start != ',' && !is_entry_head(examined))) {
    fields_ = kNoEntry;
    return true;
  }
  // Each field is set, not the whole cleared first: this is the most
  // frequent path of every face that reads the entries.
  fields_.is_entry = true;
  fields_.keyword = {start, static_cast<std::size_t>(commas[0] - start)};
  std::string_view* const fields[] = {
      &fields_.number, &fields_.name,  &fields_.location, &fields_.sysop,
      &fields_.phone,  &fields_.speed, &fields_.flags};
  const int cuts = count - 1;  // the commas after the first
  const char* from = commas[0] + 1;
  for (int i = 0; i < 7; ++i) {
    if (i > cuts) {
      *fields[i] = {};
      continue;
    }
    const char* const to = i < cuts ? commas[i + 1] : examined_end;
    *fields[i] = {from, static_cast<std::size_t>(to - from)};
    from = to + 1;
  }
  fields_.has_phone = cuts >= 4;
  fields_.phone_ends_line = cuts == 4;
  return true;
}

void SplitLines::any_line(const char* start) {
  stops_in_step_ = false;
  const void* found =
      std::memchr(start, '\n', static_cast<std::size_t>(end_ - start));
  const char* const line_end =
      found != nullptr ? static_cast<const char*>(found) : end_;
  line_feed_ = found != nullptr;
  at_ = line_feed_ ? line_end + 1 : line_end;
  std::string_view text(start, static_cast<std::size_t>(line_end - start));
  written_ = text;
  text = without_returns(text, room_);
  line_ = text;
  zero_byte_ = text.find('\0') != std::string_view::npos;
  fields_ = split_entry(text);
}

}  // namespace vork::nodes
