/*
 * Makes text printable in two passes: escape_controls first looks for a byte that could need care
 * and returns a plain copy when there is none, otherwise it walks the text character by character.
 * utf8_length decides whether a high byte opens a valid character or stands alone, and
 * append_escaped spells out the bytes that must not reach the terminal raw.
 */
#include "output/control_escape.h"

#include <algorithm>
#include <cstddef>

namespace vork {
namespace {

bool is_c0_or_delete(unsigned char byte) {
  return (byte < 0x20 && byte != '\t') || byte == 0x7f;
}

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the UTF-8 character that starts `text`, or 0 when its
// first byte starts none (a stray continuation, a cut or overlong form).
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned char>(text[at]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // The range of the second byte is narrowed for four leads: e0 and f0 would otherwise admit
  // overlong forms, ed the surrogates, and f4 values above U+10FFFF. So e0 80 80 gives 0.
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xbf;
  if (in(lead, 0xc2, 0xdf)) {
    length = 2;
  } else if (in(lead, 0xe0, 0xef)) {
    length = 3;
    second_low = lead == 0xe0 ? 0xa0 : 0x80;
    second_high = lead == 0xed ? 0x9f : 0xbf;
  } else if (in(lead, 0xf0, 0xf4)) {
    length = 4;
    second_low = lead == 0xf0 ? 0x90 : 0x80;
    second_high = lead == 0xf4 ? 0x8f : 0xbf;
  } else {
    return 0;
  }
  // The size test comes first, so byte(1) is read only when it exists.
  if (text.size() < length || !in(byte(1), second_low, second_high)) {
    return 0;
  }
  for (std::size_t at = 2; at < length; ++at) {
    if (!in(byte(at), 0x80, 0xbf)) {
      return 0;
    }
  }
  return length;
}

void append_escaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case 0x1b:
      out += "\\e";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0f];
}

}  // namespace

std::string escape_controls(std::string_view text) {
  // Most names are plain ASCII without a control code: they need no look
  // at characters.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_c0_or_delete(byte) || byte >= 0x80;
  });
  if (plain) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      if (is_c0_or_delete(byte)) {
        append_escaped(out, byte);
      } else {
        out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    const std::size_t length = utf8_length(text.substr(at));
    // U+0085 arrives as c2 85 and leaves as \xc2\x85; the length of 2 guarantees that text[at + 1]
    // exists.
    if (length == 2 && byte == 0xc2 &&
        static_cast<unsigned char>(text[at + 1]) <= 0x9f) {
      append_escaped(out, byte);
      append_escaped(out, static_cast<unsigned char>(text[at + 1]));
    } else if (length != 0) {
      // Copied whole, since a continuation byte may lie in the C1 range: c3 9f is one letter, and
      // its 9f must not be escaped.
      out.append(text.substr(at, length));
    } else if (byte <= 0x9f) {
      append_escaped(out, byte);
      at += 1;
      continue;
    } else {
      // Only the stray byte itself is passed over, so a control code right after it is still
      // caught.
      out += static_cast<char>(byte);
      at += 1;
      continue;
    }
    at += length;
  }
  return out;
}

}  // namespace vork
