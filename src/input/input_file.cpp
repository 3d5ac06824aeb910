/*
 * Serves bytes by position from regular files, from ranges of them and from temporary copies. An
 * InputFile is a window, a start and a size, over a descriptor, and read_at turns an offset in the
 * window into one in the file. They differ in who closes the descriptor: open's file does so
 * itself and finish's through its FILE, while those from borrow, part and written leave it to
 * others. A SpoolWriter is used in the order start, append as often as needed, finish.
 */
#include "input/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "output/descriptor_write.h"

namespace vork::lists {
namespace {

bool write_all(int fd, const char* bytes, std::size_t count) {
  return static_cast<bool>(write_whole(fd, {bytes, count}));
}

std::shared_ptr<InputFile> no_memory(std::string& reason) {
  reason = "out of memory";
  return nullptr;
}

}  // namespace

std::shared_ptr<InputFile> InputFile::open(const std::string& path,
                                           std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  std::shared_ptr<InputFile> file(
      new (std::nothrow) InputFile(fd, 0, status.st_size, true, nullptr));
  // No object has taken the descriptor over, so it must be closed here.
  if (!file) {
    ::close(fd);
    return no_memory(reason);
  }
  return file;
}

std::shared_ptr<InputFile> InputFile::borrow(int fd, std::int64_t offset,
                                             std::string& reason) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    reason = "not a regular file";
    return nullptr;
  }
  // An offset at or past the end gives an empty file, not a negative size.
  const std::int64_t size =
      status.st_size > offset ? status.st_size - offset : 0;
  std::shared_ptr<InputFile> file(
      new (std::nothrow) InputFile(fd, offset, size, false, nullptr));
  return file ? file : no_memory(reason);
}

std::shared_ptr<InputFile> InputFile::spool(std::string_view head,
                                            ByteSource& rest,
                                            std::string& reason,
                                            bool& rest_failed) {
  rest_failed = false;
  // On an early return, its destructor closes the temporary file.
  SpoolWriter writer;
  if (!writer.start(reason) ||
      !writer.append(head.data(), head.size(), reason)) {
    return nullptr;
  }
  std::vector<char> buffer(std::size_t{64} * 1024);
  for (;;) {
    const long got = rest.read(buffer.data(), buffer.size());
    if (got < 0) {
      rest_failed = true;
      reason = rest.failure_reason();
      return nullptr;
    }
    if (got == 0) {
      return writer.finish(reason);
    }
    if (!writer.append(buffer.data(), static_cast<std::size_t>(got), reason)) {
      return nullptr;
    }
  }
}

std::shared_ptr<InputFile> InputFile::part(
    const std::shared_ptr<const InputFile>& whole, std::int64_t offset,
    std::int64_t size, std::string& reason) {
  // Starts add up, so a part of a part works: offset 100 in a window that starts at 1000 reads
  // from 1100. The descriptor is only shared; whole_ below keeps its owner alive. The range must
  // lie inside `whole`.
  std::shared_ptr<InputFile> file(new (std::nothrow) InputFile(
      whole->fd_, whole->start_ + offset, size, false, nullptr));
  if (!file) {
    return no_memory(reason);
  }
  file->whole_ = whole;
  return file;
}

SpoolWriter::~SpoolWriter() {
  if (temporary_ != nullptr) {
    std::fclose(temporary_);
  }
}

bool SpoolWriter::start(std::string& reason) {
  temporary_ = std::tmpfile();
  if (temporary_ == nullptr) {
    reason = std::string("no temporary file: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool SpoolWriter::append(const char* bytes, std::size_t count,
                         std::string& reason) {
  // Written to the descriptor and not through the FILE's buffer, so that a window from written can
  // read the bytes without a flush. size_ moves only once the whole block is written.
  if (!write_all(::fileno(temporary_), bytes, count)) {
    reason =
        std::string("cannot write the temporary file: ") + std::strerror(errno);
    return false;
  }
  size_ += static_cast<std::int64_t>(count);
  return true;
}

std::shared_ptr<const InputFile> SpoolWriter::written(
    std::int64_t offset, std::int64_t size, std::string& reason) const {
  // Neither owned nor given the FILE, so dropping this window leaves the file open for the writer.
  std::shared_ptr<InputFile> file(new (std::nothrow) InputFile(
      ::fileno(temporary_), offset, size, false, nullptr));
  return file ? file : no_memory(reason);
}

std::shared_ptr<InputFile> SpoolWriter::finish(std::string& reason) {
  std::shared_ptr<InputFile> file(new (std::nothrow) InputFile(
      ::fileno(temporary_), 0, size_, false, temporary_));
  if (!file) {
    return no_memory(reason);
  }
  // The new file closes the FILE from now on; keeping the pointer would close it twice. When there
  // was no memory, the writer still owns it. The descriptor stays the same, so earlier windows
  // from written go on working.
  temporary_ = nullptr;
  return file;
}

// fclose closes the descriptor too, so only one of the two may run.
InputFile::~InputFile() {
  if (temporary_ != nullptr) {
    std::fclose(temporary_);
  } else if (owned_) {
    ::close(fd_);
  }
}

long InputFile::read_at(std::int64_t offset, char* buffer,
                        std::size_t capacity) const {
  // What was there when the file was taken is the archive, however the
  // file changes meanwhile.
  if (offset >= size_) {
    return 0;
  }
  // Cuts the request at the window's end: offset 90 of 100 bytes with a capacity of 64 reads 10,
  // even where the underlying file goes on.
  if (static_cast<std::uint64_t>(size_ - offset) < capacity) {
    capacity = static_cast<std::size_t>(size_ - offset);
  }
  for (;;) {
    // pread leaves the descriptor's own position alone, so windows that share one do not disturb
    // each other. A call broken off by a signal is repeated; other errors return -1 with errno as
    // pread set it.
    const ssize_t got = ::pread(fd_, buffer, capacity, start_ + offset);
    if (got >= 0 || errno != EINTR) {
      return static_cast<long>(got);
    }
  }
}

}  // namespace vork::lists
