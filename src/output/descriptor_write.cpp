#include "output/descriptor_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace vork {
namespace {

// Waits until `fd` takes more: 0, or the errno of a failed wait. A
// descriptor that failed is ready too; the next write says how.
int wait_until_writable(int fd) {
  pollfd descriptor{};
  descriptor.fd = fd;
  descriptor.events = POLLOUT;
  for (;;) {
    if (::poll(&descriptor, 1, -1) > 0) {
      return 0;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
}

}  // namespace

DescriptorWrite write_whole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) {
      return {false, 0};
    }
    const int error = errno;
    if (error == EINTR) {
      continue;
    }
    if (error == EAGAIN || error == EWOULDBLOCK) {
      const int wait_error = wait_until_writable(fd);
      if (wait_error == 0) {
        continue;
      }
      return {false, wait_error};
    }
    return {false, error};
  }
  return {};
}

}  // namespace vork
