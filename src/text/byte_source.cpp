/*
 * Supplies bytes to a reader from a descriptor, from memory, or from a head already in hand
 * followed by another source. An opener gives a source, or null on failure; the caller then calls
 * read until it returns 0 at the end or -1 on failure. Where positional gives an object, read_at
 * can fetch bytes at chosen offsets instead, without moving the place where read goes on.
 */
#include "text/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace vork {
namespace {

// Serves one descriptor in two ways: read moves the descriptor's own file offset, while read_at
// uses pread, which leaves it alone, so several threads can call read_at together. The one thing
// they all write is error_, hence the atomic.
class FileSource final : public ByteSource, public PositionalSource {
 public:
  FileSource(int fd, bool close_when_done, bool regular, std::uint64_t size)
      : fd_(fd),
        close_when_done_(close_when_done),
        regular_(regular),
        size_(size) {}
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
      // A signal that arrives before any byte was read is no failure, so the call is made again.
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }

  std::string failure_reason() const override { return std::strerror(error_); }

  // Only a regular file reads the same bytes at an offset as in turn.
  PositionalSource* positional() override { return regular_ ? this : nullptr; }

  long read_at(char* buffer, std::size_t capacity,
               std::uint64_t offset) override {
    for (;;) {
      const ssize_t got =
          ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
      if (got >= 0) {
        return static_cast<long>(got);
      }
      if (errno != EINTR) {
        // Threads may fail at once; any of their reasons will do.
        error_ = errno;
        return -1;
      }
    }
  }

  std::uint64_t size_at_open() const override { return size_; }

 private:
  int fd_;
  bool close_when_done_;
  bool regular_;
  std::uint64_t size_;
  std::atomic<int> error_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> open_descriptor(int fd, bool close_when_done) {
  // A descriptor handed over may stand anywhere in its file: it is read in
  // turn only, never at offsets.
  return std::unique_ptr<ByteSource>(
      new (std::nothrow) FileSource(fd, close_when_done, false, 0));
}

std::unique_ptr<ByteSource> FileOpener::open(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  // A directory opens on most systems but is no text to read.
  struct stat status {};
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    // For a directory fstat succeeded and left no reason in errno, so EISDIR is put there. The
    // value is kept across close, which may overwrite errno before the caller looks at it.
    const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  const bool regular = S_ISREG(status.st_mode);
  std::unique_ptr<ByteSource> source(new (std::nothrow) FileSource(
      fd, true, regular,
      regular ? static_cast<std::uint64_t>(status.st_size) : 0));
  // With no object made, no destructor will close the descriptor.
  if (!source) {
    ::close(fd);
  }
  return source;
}

HeadThenRest::HeadThenRest(std::string head, std::unique_ptr<ByteSource> rest,
                           Offsets offsets, After after,
                           std::string failure_reason)
    : owned_head_(std::move(head)),
      head_(owned_head_),
      owned_rest_(std::move(rest)),
      rest_(owned_rest_.get()),
      offsets_(offsets),
      after_(after),
      head_failure_(std::move(failure_reason)) {}

// Borrows both parts: the bytes behind head and the rest must outlive this object.
HeadThenRest::HeadThenRest(std::string_view head, ByteSource& rest)
    : head_(head), rest_(&rest) {}

// One call never joins the two parts: with a head of 10 bytes and a capacity of 4, reads give 4, 4
// and 2 bytes, and the next call goes on to what after_ selects.
long HeadThenRest::read(char* buffer, std::size_t capacity) {
  started_ = true;
  if (!head_.empty()) {
    const std::size_t count = std::min(capacity, head_.size());
    std::memcpy(buffer, head_.data(), count);
    head_.remove_prefix(count);
    return static_cast<long>(count);
  }
  switch (after_) {
    case After::rest:
      return rest_->read(buffer, capacity);
    case After::end:
      return 0;
    case After::failure:
      return -1;
  }
  return -1;
}

std::string HeadThenRest::failure_reason() const {
  return after_ == After::failure ? head_failure_ : rest_->failure_reason();
}

// Once a read has begun, bytes may already be gone from the head or the rest, so offsets are
// offered only before it.
PositionalSource* HeadThenRest::positional() {
  return offsets_ == Offsets::of_rest && !started_ && after_ != After::failure
             ? rest_->positional()
             : nullptr;
}

// Failure is tested before the end: with 10 bytes, fail_after_ 6 and largest_read_ 4, the calls
// give 4, 2, then -1.
long MemorySource::read(char* buffer, std::size_t capacity) {
  if (delivered_ >= fail_after_) {
    return -1;
  }
  std::size_t count = std::min({capacity, bytes_.size() - delivered_,
                                fail_after_ - delivered_, largest_read_});
  if (count > 0) {
    std::memcpy(buffer, bytes_.data() + delivered_, count);
  }
  delivered_ += count;
  return static_cast<long>(count);
}

long MemorySource::read_at(char* buffer, std::size_t capacity,
                           std::uint64_t offset) {
  if (offset >= fail_after_) {
    return -1;
  }
  if (offset >= bytes_.size()) {
    return 0;
  }
  // The offset is below the size here, so the narrowing loses nothing and the subtractions cannot
  // wrap.
  const std::size_t at = static_cast<std::size_t>(offset);
  const std::size_t count =
      std::min({capacity, bytes_.size() - at, fail_after_ - at, largest_read_});
  if (count > 0) {
    std::memcpy(buffer, bytes_.data() + at, count);
  }
  return static_cast<long>(count);
}

std::unique_ptr<ByteSource> MemoryOpener::open(const char* /*name*/) {
  return std::unique_ptr<ByteSource>(new (std::nothrow) MemorySource(
      bytes_, fail_after_, MemorySource::kNeverFails, positional_));
}

}  // namespace vork
