/*
 * Converts list text and file names to UTF-8. List text is taken as Latin-1, where each byte has a
 * character, so that conversion cannot fail; file names are checked sequence by sequence and
 * repaired where they are broken.
 */
#include "lists/text_encoding.h"

#include <cstdint>

namespace vork::lists {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
std::size_t valid_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 could only begin overlong forms, so leaving them out here spares two-byte sequences
  // the overlong test below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07U;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) {
      return 0;
    }
    code = (code << 6) | (byte(i) & 0x3FU);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  const bool overlong =
      (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  // The lead byte alone does not settle the upper limit: F4 90 80 80 passes the range above but
  // decodes to 0x110000.
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return 0;
  }
  return length;
}

}  // namespace

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // The top two bits go into the lead byte and the low six into the second: E9 becomes C3 A9.
      // The result can thus be up to twice as long as the input.
      out.push_back(static_cast<char>(0xC0U | (byte >> 6)));
      out.push_back(static_cast<char>(0x80U | (byte & 0x3FU)));
    }
  }
  return out;
}

std::string name_to_utf8(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const std::size_t length = valid_sequence(name);
    if (length == 0) {
      out.append(kReplacement);
      // Checking resumes at the very next byte, so the loop always advances and loses no valid
      // sequence after a bad byte.
      name.remove_prefix(1);
    } else {
      out.append(name.substr(0, length));
      name.remove_prefix(length);
    }
  }
  return out;
}

}  // namespace vork::lists
