#include "console.h"

#include <gtest/gtest.h>

#include <string>

namespace vork {
namespace {

TEST(Console, PlacesTheCursorOnlyOnTheScreenOfATerminal) {
  struct Row {
    int column, row;
    const char* written;
  };
  for (const Row& row :
       {Row{1, 1, "\x1b[1;1H"}, Row{18, 5, "\x1b[5;18H"},
        Row{80, 25, "\x1b[25;80H"}, Row{0, 5, ""}, Row{81, 5, ""},
        Row{1, 0, ""}, Row{1, 26, ""}, Row{-1, -1, ""}}) {
    CapturingConsole terminal(true);
    terminal.gotoxy(row.column, row.row);
    EXPECT_EQ(terminal.text(), row.written) << row.column << "," << row.row;
    CapturingConsole redirected(false);
    redirected.gotoxy(row.column, row.row);
    EXPECT_EQ(redirected.text(), "");
  }
}

TEST(Console, PrintsFormattedPieces) {
  CapturingConsole console;
  console.print("%4d|%3d|%s", -5, 1000, "x");
  EXPECT_EQ(console.text(), "  -5|1000|x");
}

}  // namespace
}  // namespace vork
