#pragma once

#include <string>
#include <string_view>

// Text from outside (a file or member name, a list's first line) shown on a
// terminal or in a message: a name can hold any byte, and the control codes
// among them would act on the terminal instead of being shown.
namespace vork {

// `text` with every control code written out the way a shell's $'...' reads
// it back: \a \b \e \f \n \r \v, others as \xHH. Control codes are the
// bytes below 32 but TAB, 127, the C1 codes U+0080 to U+009F in UTF-8 (both
// bytes written out), and bytes 0x80 to 0x9F that are not part of a UTF-8
// character, which an 8-bit terminal takes as C1 codes. Every other byte,
// TAB and backslash included, is kept: a text without control codes comes
// back as it was.
std::string escape_controls(std::string_view text);

}  // namespace vork
