#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vork {

// Bytes that can be read at any offset without moving through them, as a
// regular file can: several threads may read one at once.
class PositionalSource {
 public:
  virtual ~PositionalSource() = default;
  // Reads up to `capacity` bytes from `offset` on: the number read, 0 at or
  // past the end, -1 when reading failed.
  virtual long read_at(char* buffer, std::size_t capacity,
                       std::uint64_t offset) = 0;
  // The size when it was opened; it may change while it is read.
  virtual std::uint64_t size_at_open() const = 0;
};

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
  // The same bytes read at any offset, where the source allows it; null
  // otherwise (pipes, archives, sources that change the bytes).
  virtual PositionalSource* positional() { return nullptr; }
};

// Bytes already read from a source (to tell its kind, to find its first
// line, or left over where a reading in slices stopped), given again before
// the rest of it, so that whoever reads next sees the source whole.
class HeadThenRest final : public ByteSource {
 public:
  // How reading the head ended: with more to come from the rest, at the end
  // of the text (the rest is not read again), or failing.
  enum class After { rest, end, failure };
  // The head's bytes are the very first of `rest`: reading at offsets may
  // read `rest` itself, as long as nothing was read in turn.
  enum class Offsets { of_rest, none };

  // Owns the head and the rest. With `After::failure`, `failure_reason` is
  // what the head's reading met.
  HeadThenRest(std::string head, std::unique_ptr<ByteSource> rest,
               Offsets offsets, After after = After::rest,
               std::string failure_reason = {});
  // Borrows both; they must outlive this source. Never offers offsets.
  HeadThenRest(std::string_view head, ByteSource& rest);
  HeadThenRest(const HeadThenRest&) = delete;
  HeadThenRest& operator=(const HeadThenRest&) = delete;

  long read(char* buffer, std::size_t capacity) override;
  std::string failure_reason() const override;
  PositionalSource* positional() override;

 private:
  std::string owned_head_;
  std::string_view head_;  // what is left of the head to give
  std::unique_ptr<ByteSource> owned_rest_;
  ByteSource* rest_;
  Offsets offsets_ = Offsets::none;
  After after_ = After::rest;
  std::string head_failure_;
  bool started_ = false;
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
// bytes have been delivered, as a disk or a network file system can; read
// at an offset, the bytes from `fail_after` on cannot be read. Made
// `positional`, it offers reading at any offset as a regular file does.
class MemorySource final : public ByteSource, public PositionalSource {
 public:
  static constexpr std::size_t kNeverFails = static_cast<std::size_t>(-1);

  explicit MemorySource(std::string_view bytes,
                        std::size_t fail_after = kNeverFails,
                        std::size_t largest_read = kNeverFails,
                        bool positional = false)
      : bytes_(bytes),
        fail_after_(fail_after),
        largest_read_(largest_read),
        positional_(positional) {}

  long read(char* buffer, std::size_t capacity) override;
  PositionalSource* positional() override {
    return positional_ ? this : nullptr;
  }
  long read_at(char* buffer, std::size_t capacity,
               std::uint64_t offset) override;
  std::uint64_t size_at_open() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t delivered_ = 0;
  std::size_t fail_after_;
  std::size_t largest_read_;
  bool positional_;
};

// Opens every name as the same bytes in memory, positional or not.
class MemoryOpener final : public SourceOpener {
 public:
  explicit MemoryOpener(std::string_view bytes,
                        std::size_t fail_after = MemorySource::kNeverFails,
                        bool positional = false)
      : bytes_(bytes), fail_after_(fail_after), positional_(positional) {}
  std::unique_ptr<ByteSource> open(const char* name) override;

 private:
  std::string_view bytes_;
  std::size_t fail_after_;
  bool positional_;
};

}  // namespace vork
