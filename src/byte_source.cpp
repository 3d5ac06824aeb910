/*
 * Delivers a nodelist's bytes through one read interface, from a descriptor or from memory. An
 * opener returns a source, which the caller reads until 0 or -1. Null stands for failure, also
 * when memory runs out, since sources are made with a non-throwing new.
 */
#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace vork {
namespace {

class FileSource final : public ByteSource {
 public:
  FileSource(int fd, bool close_when_done)
      : fd_(fd), close_when_done_(close_when_done) {}
  ~FileSource() override {
    if (close_when_done_) {
      ::close(fd_);
    }
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  long read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, capacity);
      if (got >= 0) {
        return static_cast<long>(got);
      }
      // A signal that interrupts the read before any byte came is no failure: the read is tried
      // again.
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }

  std::string failure_reason() const override { return std::strerror(error_); }

 private:
  int fd_;
  bool close_when_done_;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> open_descriptor(int fd, bool close_when_done) {
  return std::unique_ptr<ByteSource>(new (std::nothrow)
                                         FileSource(fd, close_when_done));
}

std::unique_ptr<ByteSource> FileOpener::open(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  // A directory opens on most systems but is no text to read.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    // Kept before the close, which may itself change errno; a directory sets none, so it gets
    // EISDIR.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  std::unique_ptr<ByteSource> source = open_descriptor(fd, true);
  // Without a source nothing owns the descriptor, so it is closed here.
  if (!source) {
    ::close(fd);
  }
  return source;
}

long MemorySource::read(char* buffer, std::size_t capacity) {
  if (delivered_ >= fail_after_) {
    return -1;
  }
  // With 10 bytes, `fail_after_` 4 and capacity 3, reads give 3, then 1, then -1.
  std::size_t count = std::min({capacity, bytes_.size() - delivered_,
                                fail_after_ - delivered_, largest_read_});
  // An empty view may hold a null pointer, which memcpy must not get.
  if (count > 0) {
    std::memcpy(buffer, bytes_.data() + delivered_, count);
  }
  delivered_ += count;
  return static_cast<long>(count);
}

std::unique_ptr<ByteSource> MemoryOpener::open(const char* /*name*/) {
  return std::unique_ptr<ByteSource>(new (std::nothrow)
                                         MemorySource(bytes_, fail_after_));
}

}  // namespace vork
