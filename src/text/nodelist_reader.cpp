#include "text/nodelist_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "text/prefix.h"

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
[[maybe_unused]] bool is_field_stop(char c) {
  return c == ',' || c == '\n' || c == '\0';
}

// The first stop byte at or after `p`; the zero byte behind the buffered
// text ends the scan at the latest. Fields are short but many, so this is
// where reading spends its time: eight bytes are tested at once where the
// byte order allows, reading at most seven bytes past the zero byte.
const char* find_field_stop(const char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    // High bit set in the lowest zero byte of `x` (and maybe above it).
    const auto zero_bytes = [](std::uint64_t x) {
      return (x - kOnes) & ~x & kHighs;
    };
    for (;; p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t stops = zero_bytes(word) |
                                  zero_bytes(word ^ (kOnes * ',')) |
                                  zero_bytes(word ^ (kOnes * '\n'));
      if (stops != 0) {
        return p + std::countr_zero(stops) / 8;
      }
    }
  } else {
    while (!is_field_stop(*p)) {
      ++p;
    }
    return p;
  }
}

// Could a keyword begin with this character?
bool is_keyword_initial(char c) {
  switch (fold_ascii_case(c)) {
    case 'D':
    case 'P':
    case 'H':
    case 'R':
    case 'Z':
      return true;
    default:
      return false;
  }
}

bool is_figure_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

constexpr int kEndOfText = -1;

}  // namespace

void FigureParser::feed(char c) {
  constexpr std::int64_t kLargestMagnitude = 2147483648;  // of -2^31
  switch (state_) {
    case State::blanks:
      if (is_figure_blank(c)) {
        return;
      }
      state_ = State::sign;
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
  if (negative_) {
    return static_cast<std::int32_t>(-magnitude_);
  }
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(magnitude_, INT32_MAX));
}

bool NodelistReader::next_line() {
  line_done_ = false;
  line_feed_taken_ = false;
  // A failing source may still have left whole lines in the buffer: they
  // are examined all the same.
  fill(kLookahead);
  return available() > 0;
}

LineHead read_line_head(std::string_view head) {
  if (head.empty()) {
    return {};
  }
  if (head.front() == ',') {
    return {LineHead::Fields::after_head, Figure::none, 1};
  }
  if (!is_keyword_initial(head.front())) {
    return {};
  }
  const char initial = fold_ascii_case(head.front());
  for (const Keyword& keyword : kKeywords) {
    if (fold_ascii_case(keyword.text.front()) != initial ||
        !begins_with_ignoring_case(head, keyword.text)) {
      continue;
    }
    const std::size_t after = keyword.text.size();
    if (keyword.figure != Figure::none && head.size() > after &&
        head[after] == ',') {
      return {LineHead::Fields::after_head, keyword.figure, after + 1};
    }
    return {LineHead::Fields::after_first_comma, Figure::none, 0};
  }
  return {};
}

LineClass NodelistReader::classify_line() {
  // Most lines are plain entries or comments: no keyword begins with their
  // first character.
  const char first = buffer_[pos_];
  if (first == ',') {
    ++pos_;
    return {true, Figure::none};
  }
  if (!is_keyword_initial(first)) {
    return {};
  }
  std::string_view head(buffer_ + pos_, std::min(available(), kLookahead));
  const LineHead start = read_line_head(examined_head(head));
  switch (start.fields) {
    case LineHead::Fields::none:
      return {};
    case LineHead::Fields::after_head:
      pos_ += start.head_length;
      return {true, start.figure};
    case LineHead::Fields::after_first_comma:
      // The fields begin after the line's first comma, wherever it is; a
      // keyword line without one is not an entry.
      if (skip_to_stop() == ',') {
        ++pos_;
        return {true, Figure::none};
      }
      return {};
  }
  return {};
}

inline int NodelistReader::copy_field(Feilds& field, FigureParser* figure) {
  const char* const start = buffer_ + pos_;
  const char* const stop = find_field_stop(start);
  if (figure != nullptr || stop >= buffer_ + end_) [[unlikely]] {
    return copy_field_in_pieces(field, figure);
  }
  // A whole field width at once; what lies beyond the field is ignored.
  std::memcpy(field.text.data(), start, kFieldCapacity);
  const std::size_t count = static_cast<std::size_t>(stop - start);
  std::size_t length = std::min<std::size_t>(count, kFieldCapacity);
  if (*stop == '\n' && length < kFieldCapacity) {
    field.text[length++] = '\n';
  }
  field.length = static_cast<std::uint8_t>(length);
  pos_ += count;
  return static_cast<unsigned char>(*stop);
}

std::optional<std::int32_t> NodelistReader::split_fields(FieldTable& table,
                                                         Figure figure) {
  FigureParser parser;
  for (int number = 1;; ++number) {
    const int stop =
        copy_field(table.f[number],
                   number == 1 && figure != Figure::none ? &parser : nullptr);
    if (stop == ',' && number < kMaxFields) {
      ++pos_;
      continue;
    }
    table.last_field = number;
    if (stop == '\n') {
      ++pos_;
      line_done_ = true;
      line_feed_taken_ = true;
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
  // Without its line feed, a line that ran into a failed read is incomplete;
  // at the plain end of the text it is whole.
  return line_feed_taken_ || !failed_;
}

int NodelistReader::copy_field_in_pieces(Feilds& field, FigureParser* figure) {
  std::size_t length = 0;
  for (;;) {
    if (pos_ == end_ && fill(1) == 0) {
      field.length = static_cast<std::uint8_t>(length);
      return kEndOfText;
    }
    const char* const start = buffer_ + pos_;
    const char* const stop = find_field_stop(start);
    const std::size_t count = static_cast<std::size_t>(stop - start);
    if (figure != nullptr) {
      for (const char* p = start; p < stop; ++p) {
        figure->feed(*p);
      }
    }
    const std::size_t kept = std::min(count, kFieldCapacity - length);
    std::memcpy(field.text.data() + length, start, kept);
    length += kept;
    pos_ += count;
    if (pos_ < end_) {
      if (*stop == '\n') {
        if (figure != nullptr) {
          figure->feed('\n');
        }
        if (length < kFieldCapacity) {
          field.text[length++] = '\n';
        }
      }
      field.length = static_cast<std::uint8_t>(length);
      return static_cast<unsigned char>(*stop);
    }
  }
}

int NodelistReader::skip_to_stop() {
  for (;;) {
    if (pos_ == end_ && fill(1) == 0) {
      return kEndOfText;
    }
    const char* const stop = find_field_stop(buffer_ + pos_);
    pos_ = static_cast<std::size_t>(stop - buffer_);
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
    const void* line_feed = std::memchr(buffer_ + pos_, '\n', available());
    if (line_feed != nullptr) {
      pos_ = static_cast<std::size_t>(static_cast<const char*>(line_feed) -
                                      buffer_) +
             1;
      line_feed_taken_ = true;
      return;
    }
    pos_ = end_;
  }
}

std::size_t NodelistReader::fill(std::size_t wanted) {
  if (available() >= wanted || source_done_) {
    return available();
  }
  // Move the unread rest to the front to make room behind it.
  if (pos_ > 0) {
    std::memmove(buffer_, buffer_ + pos_, available());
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
    end_ += normalize(buffer_ + end_, static_cast<std::size_t>(got));
  }
  buffer_[end_] = '\0';
  return available();
}

std::size_t NodelistReader::normalize(char* bytes, std::size_t count) {
  if (const void* end_of_text = std::memchr(bytes, 26, count)) {
    count =
        static_cast<std::size_t>(static_cast<const char*>(end_of_text) - bytes);
    source_done_ = true;
  }
  char* const end = bytes + count;
  char* out = static_cast<char*>(std::memchr(bytes, '\r', count));
  if (out == nullptr) {
    return count;
  }
  for (const char* in = out; in < end; ++in) {
    if (*in != '\r') {
      *out++ = *in;
    }
  }
  return static_cast<std::size_t>(out - bytes);
}

}  // namespace vork
