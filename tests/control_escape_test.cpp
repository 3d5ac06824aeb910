#include "output/control_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vork {
namespace {

TEST(EscapeControls, WritesOutControlCodesAndKeepsEveryOtherByte) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const std::vector<Row> rows = {
      // Names without control codes come back as they were.
      {"", ""},
      {"nodelist.216", "nodelist.216"},
      {"tab\there \\ back\\slash", "tab\there \\ back\\slash"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9c",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\x9c"},
      // UTF-8 characters whose continuation bytes fall in 0x80-0x9F.
      {"\xc4\x9b\xe2\x80\x9c\xf0\x90\x80\x80",
       "\xc4\x9b\xe2\x80\x9c\xf0\x90\x80\x80"},
      // Latin-1 and cut UTF-8 bytes above 0x9F are no control codes.
      {"latin\xe9\xff", "latin\xe9\xff"},
      {"cut \xe2\xa2", "cut \xe2\xa2"},
      // C0 codes, DEL, the terminal title and colour of a hostile name.
      {"nope\x1b]0;TITLE\a\x1b[31mred", "nope\\e]0;TITLE\\a\\e[31mred"},
      {"a\nb\rc\bd\fe\vf", "a\\nb\\rc\\bd\\fe\\vf"},
      {std::string("nul\0one\x01\x1f", 9), "nul\\x00one\\x01\\x1f"},
      {"del\x7f", "del\\x7f"},
      // C1 codes: as UTF-8 characters, and as bytes outside any character
      // (an 8-bit terminal's CSI is 0x9B), also after a cut lead byte.
      {"csi\xc2\x9b"
       "31m",
       "csi\\xc2\\x9b31m"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      {"csi\x9b"
       "31m \x80",
       "csi\\x9b31m \\x80"},
      {"\xe2\x9b", "\xe2\\x9b"},
      {"cut \xe2\x82", "cut \xe2\\x82"},
      // An overlong form is no character: its bytes stand alone.
      {"\xc0\x9b", "\xc0\\x9b"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(escape_controls(row.text), row.shown) << row.shown;
  }
}

}  // namespace
}  // namespace vork
