/*
 * Splits a nodelist into lines and their fields from one buffer, refilled as it runs out. For each
 * line the calls go next_line, classify_line, split_fields when it is an entry, then finish_line,
 * which moves to the start of the next. They share the read position, so each begins where the one
 * before stopped. Carriage returns and everything from byte 26 on are removed as the bytes come
 * in, so the parsing code never meets them.
 */
#include "nodelist_reader.h"

#include <algorithm>
#include <cstring>

#include "prefix.h"

namespace vork {
namespace {

struct Keyword {
  std::string_view text;
  Figure figure;
};

// In the order they are tested; the first that matches decides.
constexpr std::array<Keyword, 7> kKeywords{{
    {"Down", Figure::none},
    {"Pvt", Figure::none},
    {"Hold", Figure::none},
    {"Hub", Figure::none},
    {"Host", Figure::host},
    {"Region", Figure::region},
    {"Zone", Figure::zone},
}};

// The bytes that end a field: a comma, the line feed, and a zero byte, which
// ends the examined line.
constexpr std::array<bool, 256> make_field_stops() {
  std::array<bool, 256> stops{};
  stops[static_cast<unsigned char>(',')] = true;
  stops[static_cast<unsigned char>('\n')] = true;
  stops[0] = true;
  return stops;
}
// Looked up with the byte as unsigned char, since a plain char above 127 may be negative and would
// index outside the table.
constexpr std::array<bool, 256> kFieldStop = make_field_stops();

bool is_field_stop(char c) { return kFieldStop[static_cast<unsigned char>(c)]; }

bool is_figure_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Stops are returned as values from 0 to 255, so -1 keeps the end of the input apart from a zero
// byte.
constexpr int kEndOfText = -1;

}  // namespace

// Takes a number one character at a time, so the field need not lie whole in the buffer. Blanks,
// one sign and digits are accepted in that order, and the first other character ends it: " -12x3"
// gives -12.
void FigureParser::feed(char c) {
  constexpr std::int64_t kLargestMagnitude = 2147483648;  // of -2^31
  switch (state_) {
    case State::blanks:
      if (is_figure_blank(c)) {
        return;
      }
      state_ = State::sign;
      // The character that ended the blanks has not been used yet, so the next state must look at
      // it too.
      [[fallthrough]];
    case State::sign:
      state_ = State::digits;
      if (c == '+' || c == '-') {
        negative_ = c == '-';
        return;
      }
      [[fallthrough]];
    case State::digits:
      if (c >= '0' && c <= '9') {
        has_digit_ = true;
        // Capping at each digit keeps the product far inside 64 bits however long the number is.
        magnitude_ = std::min(magnitude_ * 10 + (c - '0'), kLargestMagnitude);
        return;
      }
      state_ = State::done;
      return;
    case State::done:
      return;
  }
}

std::optional<std::int32_t> FigureParser::value() const {
  if (!has_digit_) {
    return std::nullopt;
  }
  // The cap is one more than the largest positive value, so -2147483648 is reached exactly, while
  // a positive figure is cut to 2147483647 below.
  if (negative_) {
    return static_cast<std::int32_t>(-magnitude_);
  }
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(magnitude_, INT32_MAX));
}

bool NodelistReader::next_line() {
  line_done_ = false;
  // classify_line looks only at what is already buffered, so enough for its look-ahead must be
  // loaded here. After a read error no line is offered, even if bytes remain.
  fill(kLookahead);
  return !failed_ && available() > 0;
}

LineClass NodelistReader::classify_line() {
  std::string_view head(buffer_ + pos_, std::min(available(), kLookahead));
  // The examined line ends at a zero byte, or after its line feed.
  head = head.substr(0, head.find('\0'));
  if (const auto line_feed = head.find('\n'); line_feed != head.npos) {
    head = head.substr(0, line_feed + 1);
  }
  if (head.empty() || head[0] == ';' || head[0] == ' ') {
    return {};
  }
  for (const Keyword& keyword : kKeywords) {
    // This is a prefix test, so a longer word such as "Hubs" also matches "Hub".
    if (!begins_with_ignoring_case(head, keyword.text)) {
      continue;
    }
    const std::size_t after = keyword.text.size();
    // A figure is read only when the comma directly follows the keyword. "Zone,2," moves five
    // bytes on to the 2, but "Zones,2," falls through to the search below and yields an entry
    // without a figure.
    if (keyword.figure != Figure::none && head.size() > after &&
        head[after] == ',') {
      pos_ += after + 1;
      return {true, keyword.figure};
    }
    // The fields begin after the line's first comma, wherever it is; a
    // keyword line without one is not an entry.
    if (skip_to_stop() == ',') {
      ++pos_;
      return {true, Figure::none};
    }
    return {};
  }
  if (head[0] == ',') {
    ++pos_;
    return {true, Figure::none};
  }
  return {};
}

std::optional<std::int32_t> NodelistReader::split_fields(FieldTable& table,
                                                         Figure figure) {
  FigureParser parser;
  for (int number = 1;; ++number) {
    const int stop =
        copy_field(table.f[number],
                   number == 1 && figure != Figure::none ? &parser : nullptr);
    // The comma after the last field that fits is left unread, and finish_line drops the rest of
    // the line.
    if (stop == ',' && number < kMaxFields) {
      ++pos_;
      continue;
    }
    table.last_field = number;
    // A zero byte sets neither flag nor position, so finish_line still has to skip the bytes
    // between it and the line feed.
    if (stop == '\n') {
      ++pos_;
      line_done_ = true;
    } else if (stop == kEndOfText) {
      line_done_ = true;
    }
    break;
  }
  return figure == Figure::none ? std::nullopt : parser.value();
}

bool NodelistReader::finish_line() {
  if (!line_done_) {
    skip_past_line_feed();
    line_done_ = true;
  }
  return !failed_;
}

// Copies up to the next stop and leaves the position on it for the caller to consume. Characters
// beyond the field's capacity are read but not stored. The length lives outside the loop because a
// field may continue across a refill.
int NodelistReader::copy_field(Feilds& field, FigureParser* figure) {
  std::size_t length = 0;
  for (;;) {
    if (pos_ == end_ && fill(1) == 0) {
      field.length = static_cast<std::uint8_t>(length);
      return kEndOfText;
    }
    const char* p = buffer_ + pos_;
    const char* const end = buffer_ + end_;
    for (; p < end && !is_field_stop(*p); ++p) {
      // The parser sees every character before the stop, including those the field has no room
      // for.
      if (figure != nullptr) {
        figure->feed(*p);
      }
      if (length < kFieldCapacity) {
        field.text[length++] = *p;
      }
    }
    pos_ = static_cast<std::size_t>(p - buffer_);
    if (p < end) {
      if (*p == '\n') {
        if (figure != nullptr) {
          figure->feed('\n');
        }
        if (length < kFieldCapacity) {
          // The line feed becomes part of the field's text when there is room, so "9600" at the
          // end of a line has length 5.
          field.text[length++] = '\n';
        }
      }
      field.length = static_cast<std::uint8_t>(length);
      return static_cast<unsigned char>(*p);
    }
  }
}

int NodelistReader::skip_to_stop() {
  for (;;) {
    if (pos_ == end_ && fill(1) == 0) {
      return kEndOfText;
    }
    const char* const start = buffer_ + pos_;
    const char* const stop = std::find_if(
        start, static_cast<const char*>(buffer_ + end_), is_field_stop);
    pos_ += static_cast<std::size_t>(stop - start);
    if (pos_ < end_) {
      return static_cast<unsigned char>(*stop);
    }
  }
}

void NodelistReader::skip_past_line_feed() {
  for (;;) {
    if (pos_ == end_ && fill(1) == 0) {
      return;
    }
    // Zero bytes do not stop this search, unlike the field scan; only a line feed ends the
    // physical line.
    const void* line_feed = std::memchr(buffer_ + pos_, '\n', available());
    if (line_feed != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                      buffer_) +
             1;
      return;
    }
    // Everything buffered is used up, which makes the next pass refill.
    pos_ = end_;
  }
}

// Returns the bytes available, fewer than wanted only when the source has ended or failed. It may
// move the buffer's contents, so pointers into the buffer must be taken again afterwards.
std::size_t NodelistReader::fill(std::size_t wanted) {
  if (available() >= wanted || source_done_) {
    return available();
  }
  // Move the unread rest to the front to make room behind it.
  if (pos_ > 0) {
    std::memmove(buffer_, buffer_ + pos_, available());
    // available() depends on both positions, so the move above has to come before either changes.
    end_ -= pos_;
    pos_ = 0;
  }
  while (end_ < wanted && !source_done_) {
    const long got = source_.read(buffer_ + end_, kBufferSize - end_);
    if (got <= 0) {
      failed_ = got < 0;
      source_done_ = true;
      break;
    }
    // A block of nothing but carriage returns adds no bytes, and the loop then reads on instead of
    // taking it for the end.
    end_ += normalize(buffer_ + end_, static_cast<std::size_t>(got));
  }
  return available();
}

std::size_t NodelistReader::normalize(char* bytes, std::size_t count) {
  if (const void* end_of_text = std::memchr(bytes, 26, count)) {
    count =
        static_cast<std::size_t>(static_cast<const char*>(end_of_text) - bytes);
    // Nothing after byte 26 is wanted, so no further read is made.
    source_done_ = true;
  }
  char* const end = bytes + count;
  char* out = static_cast<char*>(std::memchr(bytes, '\r', count));
  if (out == nullptr) {
    return count;
  }
  // Closes the gaps in place, which works because out never passes in: "a\rb\r\n" becomes "ab\n"
  // and 3 is returned. No pairing with the line feed is needed, so a pair split between two reads
  // is handled alike.
  for (const char* in = out; in < end; ++in) {
    if (*in != '\r') {
      *out++ = *in;
    }
  }
  return static_cast<std::size_t>(out - bytes);
}

}  // namespace vork
