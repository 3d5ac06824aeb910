/*
 * Prepares text and numbers for an XML document. Escaping walks the input one UTF-8 character at a
 * time and replaces whatever is not an accepted character, while the number helpers build plain
 * decimal strings.
 */
#include "lists/svg_text.h"

#include <array>
#include <charconv>
#include <cstddef>

namespace vork::lists {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool is_continuation(unsigned char byte) { return (byte & 0xC0U) == 0x80U; }

// The length of the valid UTF-8 sequence of an XML character at the start of
// `text`, or 0 when there is none.
std::size_t xml_character_length(std::string_view text) {
  // The text must not be empty, which the loop in xml_escaped ensures.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80U) {
    // Control characters below the space count as invalid here, tab and line feed included.
    return lead >= 0x20U ? 1 : 0;
  }
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0U) == 0xC0U) {
    length = 2;
    code = lead & 0x1FU;
  } else if ((lead & 0xF0U) == 0xE0U) {
    length = 3;
    code = lead & 0x0FU;
  } else if ((lead & 0xF8U) == 0xF0U) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!is_continuation(byte)) {
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    code = (code << 6) | (byte & 0x3FU);
  }
  // Indexed by sequence length. C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach,
  // so it is overlong.
  constexpr std::array<char32_t, 5> kShortest = {0, 0, 0x80, 0x800, 0x10000};
  const bool overlong = code < kShortest[length];
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool not_a_character = code == 0xFFFE || code == 0xFFFF;
  if (overlong || surrogate || not_a_character || code > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = xml_character_length(text);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is dropped, so a valid character right after a broken sequence survives. A
      // cut-off E2 82 at the end gives two replacements.
      text.remove_prefix(1);
      continue;
    }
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

// At one decimal, -0.04 is first written "-0.0" and returned as "0.0", while -0.06 stays "-0.1".
// std::to_chars ignores the locale, so the separator is a point.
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
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // and one before the 5. The test on i keeps 123 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out += ',';
    }
    out += digits[i];
  }
  return out;
}

}  // namespace vork::lists
