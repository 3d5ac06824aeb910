#include "classic/console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "output/descriptor_write.h"

namespace vork {

void Console::print(const char* format, ...) {
  // Every piece the program prints is short: a line of the report at most.
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  // The analyzer misses the va_start above on this platform.
  const int length =
      std::vsnprintf(  // NOLINT(clang-analyzer-valist.Uninitialized)
          text, sizeof text, format, arguments);
  va_end(arguments);
  if (length > 0) {
    put({text, std::min(static_cast<std::size_t>(length), sizeof text - 1)});
  }
}

void Console::gotoxy(int column, int row) {
  if (!terminal_ || column < 1 || column > kScreenColumns || row < 1 ||
      row > kScreenRows) {
    return;
  }
  print("\x1b[%d;%dH", row, column);
}

void FdConsole::put(std::string_view text) {
  if (is_terminal()) {
    write_all(text.data(), text.size());
    return;
  }
  if (used_ + text.size() > kBufferSize) {
    flush();
  }
  if (text.size() > kBufferSize) {
    write_all(text.data(), text.size());
    return;
  }
  std::memcpy(buffer_ + used_, text.data(), text.size());
  used_ += text.size();
}

void FdConsole::flush() {
  const std::size_t pending = used_;
  used_ = 0;
  write_all(buffer_, pending);
}

void FdConsole::close() {
  if (fd_ < 0) {
    return;
  }
  flush();
  if (::close(fd_) != 0) {
    write_failed_ = true;
  }
  fd_ = -1;
}

void FdConsole::write_all(const char* data, std::size_t size) {
  // A failed write is not tried again: the output is incomplete already.
  if (!write_failed_ && !write_whole(fd_, {data, size})) {
    write_failed_ = true;
  }
}

}  // namespace vork
