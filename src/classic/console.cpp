#include "classic/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
  while (size > 0 && !write_failed_) {
    const ssize_t written = ::write(fd_, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // A non-blocking descriptor that is full now.
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
        wait_until_writable()) {
      continue;
    }
    // An error, or a write that took nothing: trying again would take
    // nothing again.
    write_failed_ = true;
  }
}

bool FdConsole::wait_until_writable() const {
  pollfd descriptor{};
  descriptor.fd = fd_;
  descriptor.events = POLLOUT;
  for (;;) {
    // Ready also when the descriptor failed; the next write says how.
    if (::poll(&descriptor, 1, -1) > 0) {
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

}  // namespace vork
