/*
 * Makes the text that goes into an SVG picture: escaped strings, decimals and grouped integers.
 * The functions share no state. xml_escaped walks its input one character at a time, with
 * xml_character_length deciding whether the next bytes may stand as they are.
 */
#include "chart/svg_text.h"

#include <array>
#include <charconv>
#include <cstddef>

#include "records/text_encoding.h"

namespace vork::lists {
namespace {

// The length of the valid UTF-8 sequence of an XML character at the start of
// `text`, or 0 when there is none.
std::size_t xml_character_length(std::string_view text) {
  const Utf8Character character = first_utf8_character(text);
  const bool control = character.code < 0x20;
  const bool not_a_character =
      character.code == 0xFFFE || character.code == 0xFFFF;
  return control || not_a_character ? 0 : character.length;
}

}  // namespace

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = xml_character_length(text);
    // Only one byte is dropped, so reading can pick up again at the next good character; a broken
    // sequence may thus leave several replacement marks.
    if (length == 0) {
      out += kReplacementCharacter;
      text.remove_prefix(1);
      continue;
    }
    // The first byte is enough to tell: in valid UTF-8 a markup character is a single byte, and no
    // byte of a longer sequence is ASCII.
    switch (text[0]) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.append(text.substr(0, length));
        break;
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string fixed_decimal(double value, int decimals) {
  std::array<char, 64> buffer{};
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                    std::chars_format::fixed, decimals);
  std::string text(buffer.data(), result.ptr);
  // A value that rounds to zero is zero, not "-0.0".
  if (text.starts_with('-') &&
      text.find_first_not_of("-0.") == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

std::string grouped_integer(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: in 33583 that is at i = 2,
    // giving "33,583". The test of i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}

}  // namespace vork::lists
