#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vork::lists {

// U+FFFD in UTF-8, standing for bytes that are no character.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// The character whose UTF-8 sequence begins a text.
struct Utf8Character {
  std::size_t length = 0;  // in bytes; 0 when the sequence is not valid
  char32_t code = 0;       // when it is
};

// The character at the start of `text` (which is not empty); a sequence
// cut short, overlong, of a surrogate or past U+10FFFF is not valid.
Utf8Character first_utf8_character(std::string_view text);

// A list's own text, read as ISO-8859-1, in UTF-8.
std::string latin1_to_utf8(std::string_view text);

// The character sets a list's bytes above 127 may be read in: ISO-8859-1
// (the default), code page 437 (as DOS wrote them), or UTF-8 (a byte that
// is no part of a valid sequence becomes U+FFFD).
enum class Charset { latin1, cp437, utf8 };
std::optional<Charset> charset_named(std::string_view name);

// The character set every face reads list texts in. Set before any list is
// read; ISO-8859-1 unless set.
void set_list_charset(Charset charset);

// A list's own text in UTF-8, read in the list character set; appended to
// `out` without a text of its own in between.
std::string list_to_utf8(std::string_view text);
void append_list_text(std::string& out, std::string_view text);

// A file name in UTF-8: kept where it is valid UTF-8, each other byte
// U+FFFD.
std::string name_to_utf8(std::string_view name);

}  // namespace vork::lists
