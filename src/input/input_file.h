#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "text/byte_source.h"

namespace vork::lists {

// An archive's bytes, read by position so that every pass over it (the
// listing, then the reading of a member) starts afresh from the same bytes:
// a regular file, or a temporary copy of what arrived through a pipe.
class InputFile {
 public:
  // A regular file by name. Null, with the reason, when it cannot be opened
  // or is no regular file.
  static std::shared_ptr<InputFile> open(const std::string& path,
                                         std::string& reason);
  // Bytes from `offset` on of an open regular file that stays open after
  // this (standard input redirected from a file).
  static std::shared_ptr<InputFile> borrow(int fd, std::int64_t offset,
                                           std::string& reason);
  // An unnamed temporary file holding `head` and then everything `rest`
  // delivers. Null, with the reason, when it could not be made;
  // `rest_failed` tells whether that was because `rest` failed to read.
  static std::shared_ptr<InputFile> spool(std::string_view head,
                                          ByteSource& rest, std::string& reason,
                                          bool& rest_failed);

  // Bytes `offset` to `offset + size` of `whole`, which it keeps open: an
  // archive inside an archive, where it was copied.
  static std::shared_ptr<InputFile> part(
      const std::shared_ptr<const InputFile>& whole, std::int64_t offset,
      std::int64_t size, std::string& reason);

  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Reads up to `capacity` bytes from `offset`: the count, 0 at the end,
  // -1 with errno set when reading failed.
  long read_at(std::int64_t offset, char* buffer, std::size_t capacity) const;
  std::int64_t size() const { return size_; }

 private:
  friend class SpoolWriter;
  InputFile(int fd, std::int64_t start, std::int64_t size, bool owned,
            std::FILE* temporary)
      : fd_(fd),
        start_(start),
        size_(size),
        owned_(owned),
        temporary_(temporary) {}

  int fd_;
  std::int64_t start_;
  std::int64_t size_;
  bool owned_;
  std::FILE* temporary_;
  std::shared_ptr<const InputFile> whole_;  // of a part
};

// An unnamed temporary file written in turn, then read by position as an
// InputFile: where a pipe's archive is copied, and where an archive's lists
// are kept from the one pass that unpacks them.
class SpoolWriter {
 public:
  SpoolWriter() = default;
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;
  ~SpoolWriter();

  // Makes the file; false, with the reason, when there can be none.
  bool start(std::string& reason);
  // Adds bytes at the end; false, with the reason, when they cannot be
  // written (the disk is full, say).
  bool append(const char* bytes, std::size_t count, std::string& reason);
  std::int64_t size() const { return size_; }
  // Bytes `offset` to `offset + size` of what was written so far, to be read
  // while the file lasts (in this writer, then in the file it finishes);
  // null, with the reason, when there is no memory for it.
  std::shared_ptr<const InputFile> written(std::int64_t offset,
                                           std::int64_t size,
                                           std::string& reason) const;
  // The file written, to be read by position from now on; null, with the
  // reason, when there is no memory for it. Nothing may be added after.
  std::shared_ptr<InputFile> finish(std::string& reason);

 private:
  std::FILE* temporary_ = nullptr;
  std::int64_t size_ = 0;
};

}  // namespace vork::lists
