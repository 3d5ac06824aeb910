#pragma once

#include <cstddef>
#include <string_view>

namespace vork {

// ASCII letters a-z and A-Z compare equal; nothing else is folded, whatever
// the locale.
constexpr char fold_ascii_case(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Does `text` begin with `literal`, letter case ignored? A text shorter than
// the literal never matches.
inline bool begins_with_ignoring_case(std::string_view text,
                                      std::string_view literal) {
  if (text.size() < literal.size()) {
    return false;
  }
  for (std::size_t i = 0; i < literal.size(); ++i) {
    if (fold_ascii_case(text[i]) != fold_ascii_case(literal[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace vork
