/*
 * Turns the bytes of lists and file names into UTF-8. first_utf8_character is the shared decoder:
 * name_to_utf8 and the UTF-8 case of append_list_text step through their input by the length it
 * returns, and on length 0 they put U+FFFD for one byte and move on. append_list_text looks up the
 * process-wide list_charset once a call, so set_list_charset has to run before the first list text
 * is read. latin1_to_utf8 and name_to_utf8 do not depend on that setting.
 */
#include "records/text_encoding.h"

#include <atomic>

namespace vork::lists {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0U) == 0x80U; }

}  // namespace

Utf8Character first_utf8_character(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    // A plain char may be signed, and then a byte such as 0xE9 would be negative and pass the test
    // for ASCII below.
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return {1, lead};
  }
  std::size_t length = 0;
  char32_t code = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms: 0xC1 with 0xBF would
  // give (1 << 6) | 0x3F = 0x7F. That is why the overlong test below needs no case for length 2.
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
    return {};
  }
  // The loop below reads up to byte length - 1 with no bounds check of its own.
  if (text.size() < length) {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_continuation(byte(i))) {
      return {};
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte(i) & 0x3FU);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  const bool overlong =
      (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  // The lead byte alone does not settle the upper limit: a sequence led by 0xF4 can still reach
  // 0x13FFFF.
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return {};
  }
  return {length, code};
}

std::string latin1_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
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
    const std::size_t length = first_utf8_character(name).length;
    if (length == 0) {
      out.append(kReplacementCharacter);
      // Only one byte is dropped, so a valid character right after a broken lead survives: E2 41
      // becomes U+FFFD and then A.
      name.remove_prefix(1);
    } else {
      out.append(name.substr(0, length));
      name.remove_prefix(length);
    }
  }
  return out;
}

namespace {

// Code page 437's characters 128 to 255.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA,
    0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6,
    0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC,
    0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC,
    0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B,
    0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518,
    0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

std::atomic<Charset> list_charset{Charset::latin1};

// Writes at most three bytes, so the code must be below 0x10000, as a Latin-1 byte or a char16_t
// from the table is. 0x2592 becomes E2 96 92.
void append_code(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0U | (code >> 6)));
    out.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
  } else {
    out.push_back(static_cast<char>(0xE0U | (code >> 12)));
    out.push_back(static_cast<char>(0x80U | ((code >> 6) & 0x3FU)));
    out.push_back(static_cast<char>(0x80U | (code & 0x3FU)));
  }
}

}  // namespace

std::optional<Charset> charset_named(std::string_view name) {
  if (name == "latin1") {
    return Charset::latin1;
  }
  if (name == "cp437") {
    return Charset::cp437;
  }
  if (name == "utf8") {
    return Charset::utf8;
  }
  return std::nullopt;
}

void set_list_charset(Charset charset) {
  list_charset.store(charset, std::memory_order_relaxed);
}

void append_list_text(std::string& out, std::string_view text) {
  // Runs of ASCII go in as they are, whatever the character set.
  std::size_t plain = 0;
  const Charset charset = list_charset.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      ++i;
      continue;
    }
    // The ASCII run since plain goes out before the character that ends it. For the bytes 61 E9 62
    // in Latin-1, 61 is copied here, C3 A9 follows, and 62 is left for the append after the loop.
    out.append(text.substr(plain, i - plain));
    switch (charset) {
      case Charset::latin1:
        append_code(out, byte);
        ++i;
        break;
      case Charset::cp437:
        append_code(out, kCp437High[byte - 0x80]);
        ++i;
        break;
      case Charset::utf8: {
        const std::size_t length = first_utf8_character(text.substr(i)).length;
        if (length == 0) {
          out.append(kReplacementCharacter);
          ++i;
        } else {
          out.append(text.substr(i, length));
          i += length;
        }
        break;
      }
    }
    plain = i;
  }
  out.append(text.substr(plain));
}

std::string list_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_list_text(out, text);
  return out;
}

}  // namespace vork::lists
