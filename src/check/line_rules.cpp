/*
 * Holds the checks that lists and diffs have in common, each appending to the caller's `problems`.
 * Line bytes and the header are judged from a single line, while LineEndRule gathers faults over
 * many lines and reports them once. check_text_end works from a summary of how the text ended, so
 * it belongs after the last line.
 */
#include "check/line_rules.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "records/list_header.h"

namespace vork::lists {
namespace {

std::string number_text(std::uint64_t number) { return std::to_string(number); }

// The first byte the standard does not allow in a line: a control
// character or one above 127. npos when there is none. Eight bytes at a
// time, since nearly every line has none.
std::size_t first_odd_byte(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    // Copied rather than read through a cast pointer, since the text may start at any address.
    std::memcpy(&word, text.data() + i, 8);
    // A high bit where a byte is below 0x20, is 0x7f, or is above 127.
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word;
    // The exclusive or turns a 0x7f byte into 0, and taking 1 from a zero byte sets its high bit.
    // In the same way 0x09 less 0x20 gives 0xE9, whose high bit stays set, while 'A' gives 0x21.
    const std::uint64_t is_delete =
        ((word ^ (kOnes * 0x7f)) - kOnes) & ~(word ^ (kOnes * 0x7f));
    // The word only tells that an odd byte is among the eight. The loop below starts again at i
    // and finds which one, so the result does not depend on the machine's byte order; it also
    // reads the last bytes that fill no word.
    if (((below_space | is_delete | word) & kHighs) != 0) {
      break;
    }
  }
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte >= 0x7f) {
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

void LineEndRule::report(std::vector<Problem>& problems) const {
  if (faulty_ == 0) {
    return;
  }
  std::string message = first_end_ == LineEnd::lf
                            ? "the line ends in a line feed without a "
                              "carriage return before it"
                            : "the line has no line end (CR LF)";
  // The first faulty line is named by the problem itself, so the message counts the others: 5
  // faulty lines give "4 more lines".
  if (faulty_ > 1) {
    message += ", and so do ";
    message += number_text(faulty_ - 1);
    message += faulty_ == 2 ? " more line" : " more lines";
  }
  problems.push_back(
      {first_, Severity::warning, "line_end", std::move(message)});
}

void check_line_bytes(const RawLine& line, std::vector<Problem>& problems) {
  // The limit itself is allowed, so 158 is the first length reported. The message spells out 157
  // and must change along with kLongestLine.
  if (line.text.size() > kLongestLine) {
    problems.push_back({line.number, Severity::warning, "line_length",
                        message_of("the line is ", line.text.size(),
                                   " characters long, more than 157")});
  }
  // Only the first odd byte of a line is reported, with columns counted from 1: a tab as third
  // character gives "a control character, 0x09 at column 3".
  if (const std::size_t at = first_odd_byte(line.text);
      at != std::string_view::npos) {
    const auto byte = static_cast<unsigned char>(line.text[at]);
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%02X at column %zu",
                  byte >= 0x80 ? "a byte above 127," : "a control character,",
                  byte, at + 1);
    problems.push_back({line.number, Severity::warning, "non_ascii", text});
  }
}

void check_header_line(const RawLine& line, std::vector<Problem>& problems) {
  const std::optional<ListHeader> header = parse_header_line(line.text);
  const char* fault = nullptr;
  // Only the first fault is told, and the order matters: the header's fields may be looked at only
  // once it is known to have been parsed.
  if (!header) {
    fault = "the first line is no header: it does not begin \";A\"";
  } else if (!header->day) {
    fault = "the header states no day number";
  } else if (!header->crc_stated) {
    fault = "the header states no CRC after its last colon";
  }
  if (fault != nullptr) {
    problems.push_back({line.number, Severity::error, "header", fault});
  }
}

void check_text_end(const TextEnd& end, bool is_diff,
                    std::vector<Problem>& problems) {
  const std::uint64_t last = end.lines == 0 ? 1 : end.lines;
  if (is_diff) {
    if (end.closed) {
      problems.push_back({last, Severity::warning, "eof",
                          "a nodediff has no closing byte 26"});
    }
    return;
  }
  // Bytes after the close count only when there was one, so a list gets at most one of these two
  // warnings.
  if (!end.closed) {
    problems.push_back(
        {last, Severity::warning, "eof", "the list has no closing byte 26"});
  } else if (end.bytes_after_close > 0) {
    problems.push_back({last, Severity::warning, "eof",
                        message_of(end.bytes_after_close,
                                   " bytes follow the closing byte 26")});
  }
}

}  // namespace vork::lists
