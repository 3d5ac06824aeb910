#include "classic/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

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

// Everything that arrives at `fd` until its other end closes, read a little
// at a time after a pause, so that a writer fills the pipe and must wait.
std::string read_slowly(int fd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string received;
  char piece[4096];
  for (;;) {
    const ssize_t got = ::read(fd, piece, sizeof piece);
    if (got <= 0) {
      return received;
    }
    received.append(piece, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TEST(FdConsole, WaitsForAFullNonBlockingPipe) {
  // More than a pipe holds, in pieces of every size the console handles:
  // short ones it keeps and one larger than its buffer.
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    text += "line " + std::to_string(i) + "\n";
  }
  const std::string large(100 * 1024, 'L');
  for (const bool terminal : {false, true}) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK),
              0);
    std::string received;
    std::thread reader([&] { received = read_slowly(ends[0]); });
    {
      FdConsole console(ends[1], terminal);
      for (std::size_t at = 0; at < text.size(); at += 37) {
        console.put(std::string_view(text).substr(at, 37));
      }
      console.put(large);
      console.put(text);
      console.close();
      EXPECT_FALSE(console.write_failed()) << "terminal " << terminal;
    }
    reader.join();
    ::close(ends[0]);
    EXPECT_EQ(received.size(), 2 * text.size() + large.size())
        << "terminal " << terminal;
    EXPECT_TRUE(received == text + large + text) << "terminal " << terminal;
  }
}

TEST(FdConsole, AFailingCloseIsAFailedWrite) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  ::close(ends[1]);
  // Nothing was written, so only the close can fail.
  FdConsole console(ends[1], false);
  EXPECT_FALSE(console.write_failed());
  console.close();
  EXPECT_TRUE(console.write_failed());
}

}  // namespace
}  // namespace vork
