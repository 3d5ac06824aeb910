#pragma once

#include <cstddef>

namespace vork {

struct NormalizedText {
  std::size_t size = 0;     // bytes of text left at the front
  bool text_ended = false;  // a byte 26 ended the text within them
};

// Turns raw bytes of a list into its text, in place, as the line reader
// does as it reads: carriage returns vanish wherever they stand, and a byte
// 26 ends the text for good. Whole 64-byte blocks are examined at once, and
// runs between carriage returns move in one piece.
NormalizedText normalize_text(char* bytes, std::size_t count);

}  // namespace vork
