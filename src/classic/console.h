#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vork {

// The clear-screen text: cursor home, then erase to the end of the screen.
inline constexpr std::string_view kClearScreen = "\x1b[H\x1b[J";

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Everything the program shows goes through a Console. Cursor placement only
// reaches a terminal: redirected output holds the text alone.
class Console {
 public:
  explicit Console(bool terminal) : terminal_(terminal) {}
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool is_terminal() const { return terminal_; }

  // Writes the text through (terminal) or keeps it for `flush` (otherwise).
  virtual void put(std::string_view text) = 0;
  virtual void flush() = 0;

  // printf-style output of one formatted piece.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Places the cursor at a 1-based column and row; outside the 80 by 25
  // screen, or when the output is not a terminal, nothing is written.
  void gotoxy(int column, int row);

 private:
  bool terminal_;
};

// Standard output as a file descriptor: unbuffered while it is a terminal,
// fully buffered otherwise. A descriptor that will not take more now (a
// non-blocking one) is waited for; a failed write is remembered, not
// retried.
class FdConsole final : public Console {
 public:
  FdConsole(int fd, bool terminal) : Console(terminal), fd_(fd) {}
  ~FdConsole() override {
    if (fd_ >= 0) {
      flush();
    }
  }

  void put(std::string_view text) override;
  void flush() override;
  // Writes out what is kept and closes the descriptor. Some file systems
  // report a failed write only here, so a failing close is a failed write.
  void close();
  // A write, or the close, failed: some output did not arrive.
  bool write_failed() const { return write_failed_; }

 private:
  void write_all(const char* data, std::size_t size);

  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
  int fd_;
  bool write_failed_ = false;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

// Keeps everything in memory, for tests and for the fuzzer.
class CapturingConsole final : public Console {
 public:
  explicit CapturingConsole(bool terminal = false) : Console(terminal) {}
  void put(std::string_view text) override { text_.append(text); }
  void flush() override {}
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace vork
