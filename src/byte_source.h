#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vork {

// Where the nodelist's bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `capacity` bytes into `buffer`: the number read, 0 at the end
  // of the file, -1 when reading failed.
  virtual long read(char* buffer, std::size_t capacity) = 0;
  // Why the last read returned -1, for messages that say more than that it
  // failed.
  virtual std::string failure_reason() const { return "read error"; }
};

// Opens a nodelist by the name the user typed; null when it cannot be opened
// for reading (no such file, a directory, no access, no memory).
class SourceOpener {
 public:
  virtual ~SourceOpener() = default;
  virtual std::unique_ptr<ByteSource> open(const char* name) = 0;
};

// Reads the open descriptor `fd` as the file delivers; closes it when the
// source goes if `close_when_done`. Null when there is no memory for it,
// the descriptor left as it was.
std::unique_ptr<ByteSource> open_descriptor(int fd, bool close_when_done);

// Files of the real file system.
class FileOpener final : public SourceOpener {
 public:
  std::unique_ptr<ByteSource> open(const char* name) override;
};

// Bytes held in memory. With `fail_after` set, reading fails once that many
// bytes have been delivered, as a disk or a network file system can.
class MemorySource final : public ByteSource {
 public:
  static constexpr std::size_t kNeverFails = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string_view bytes,
                        std::size_t fail_after = kNeverFails,
                        std::size_t largest_read = kNeverFails)
      : bytes_(bytes), fail_after_(fail_after), largest_read_(largest_read) {}

  long read(char* buffer, std::size_t capacity) override;

 private:
  std::string_view bytes_;
  std::size_t delivered_ = 0;
  std::size_t fail_after_;
  std::size_t largest_read_;
};

// Opens every name as the same bytes in memory.
class MemoryOpener final : public SourceOpener {
 public:
  explicit MemoryOpener(std::string_view bytes,
                        std::size_t fail_after = MemorySource::kNeverFails)
      : bytes_(bytes), fail_after_(fail_after) {}
  std::unique_ptr<ByteSource> open(const char* name) override;

 private:
  std::string_view bytes_;
  std::size_t fail_after_;
};

}  // namespace vork
