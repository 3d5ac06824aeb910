/*
 * Sends bytes through write_whole to real descriptors and checks that they arrive complete, or
 * that the result says why they did not. Two tests push 4 MiB into a pipe that a second thread
 * drains 1000 bytes at a time, one with the pipe non-blocking and one under a stream of signals.
 * In both, the writing end is closed before the reader is joined, because the reader returns at
 * end of file and would otherwise wait for ever.
 */
#include "output/descriptor_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace vork {
namespace {

// Far more than a pipe holds, so that the writer must wait for the reader.
std::string many_bytes() {
  std::string bytes(std::size_t{4} << 20, '\0');
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    // A lost or repeated 4096-byte block shifts the letters after it, since 4096 % 23 is 2, so the
    // comparison notices it.
    bytes[at] = static_cast<char>('a' + at % 23);
  }
  return bytes;
}

// Reads the pipe's end `fd` to its end, a little at a time.
std::string read_slowly(int fd) {
  std::string got;
  char buffer[1000];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return got;
    }
    got.append(buffer, static_cast<std::size_t>(count));
  }
}

struct Pipe {
  int ends[2] = {-1, -1};
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    for (const int end : ends) {
      if (end >= 0) {
        ::close(end);
      }
    }
  }
  void close_end(int which) {
    ::close(ends[which]);
    // The -1 keeps the destructor from closing the same number again, which another open may have
    // been given by then.
    ends[which] = -1;
  }
};

TEST(WriteWhole, WaitsForAFullNonBlockingPipe) {
  const std::string bytes = many_bytes();
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.ends[1], F_SETFL, O_NONBLOCK), 0);
  std::string got;
  std::thread reader([&] { got = read_slowly(pipe.ends[0]); });
  const DescriptorWrite wrote = write_whole(pipe.ends[1], bytes);
  pipe.close_end(1);
  reader.join();
  EXPECT_TRUE(wrote.whole);
  EXPECT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

// Empty, yet not SIG_IGN: an ignored signal would not interrupt the write.
void take_signal(int) {}

TEST(WriteWhole, GoesOnAfterASignalInterruptsIt) {
  // Without SA_RESTART a signal that arrives while the write waits for the
  // reader makes it fail with EINTR, or return short.
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = take_signal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &before), 0);
  const std::string bytes = many_bytes();
  Pipe pipe;
  std::atomic<bool> done = false;
  const pthread_t writer = ::pthread_self();
  std::thread interrupter([&] {
    while (!done) {
      ::pthread_kill(writer, SIGUSR1);
      std::this_thread::yield();
    }
  });
  std::string got;
  std::thread reader([&] { got = read_slowly(pipe.ends[0]); });
  const DescriptorWrite wrote = write_whole(pipe.ends[1], bytes);
  done = true;
  // The interrupter must be gone before the old action returns, as SIGUSR1 ends the process by
  // default.
  interrupter.join();
  pipe.close_end(1);
  reader.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  EXPECT_TRUE(wrote.whole);
  EXPECT_TRUE(got == bytes);
}

TEST(WriteWhole, TellsWhyItStopped) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  // With its default action SIGPIPE would end the process before write could return EPIPE.
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &before), 0);
  Pipe pipe;
  pipe.close_end(0);
  const DescriptorWrite to_no_reader = write_whole(pipe.ends[1], "abc");
  ::sigaction(SIGPIPE, &before, nullptr);
  EXPECT_FALSE(to_no_reader.whole);
  EXPECT_EQ(to_no_reader.error, EPIPE);

  const DescriptorWrite to_closed = write_whole(-1, "abc");
  EXPECT_FALSE(to_closed);
  EXPECT_EQ(to_closed.error, EBADF);

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    const DescriptorWrite to_full = write_whole(full, "abc");
    ::close(full);
    EXPECT_FALSE(to_full.whole);
    EXPECT_EQ(to_full.error, ENOSPC);
  }
  EXPECT_TRUE(write_whole(-1, "").whole) << "nothing to write is no failure";
}

}  // namespace
}  // namespace vork
