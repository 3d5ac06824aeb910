#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "records/list_summer.h"
#include "text/byte_source.h"

namespace vork::lists {

// Where a rebuilt list's bytes go, in pieces of any size.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Takes the next bytes; false when they could not be kept or written, and
  // the sink then takes nothing more.
  virtual bool write(std::string_view bytes) = 0;
  // Why a write failed, for a message.
  virtual std::string failure_reason() const = 0;
};

// Appends to a string of the caller's. Running out of memory is a failed
// write, not an exception.
class StringSink final : public LineSink {
 public:
  explicit StringSink(std::string& text) : text_(text) {}
  bool write(std::string_view bytes) override;
  std::string failure_reason() const override { return "out of memory"; }

 private:
  std::string& text_;
  bool failed_ = false;
};

// Writes to a file descriptor through a buffer of its own; `flush` writes
// out what is left. A failed write is remembered, not retried.
class FdSink final : public LineSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  bool write(std::string_view bytes) override;
  // False when anything, now or before, could not be written.
  bool flush();
  std::string failure_reason() const override;

 private:
  bool write_all(std::string_view bytes);

  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
  int fd_;
  int error_ = 0;
  bool failed_ = false;
  std::size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// A rebuilt list kept in memory: written once as a sink, then read, as
// often as needed, as a byte source (the next diff of a chain reads it so).
class HeldList final : public LineSink {
 public:
  HeldList() = default;
  HeldList(const HeldList&) = delete;
  HeldList& operator=(const HeldList&) = delete;

  bool write(std::string_view bytes) override { return sink_.write(bytes); }
  std::string failure_reason() const override { return sink_.failure_reason(); }

  // A reader of the text as written so far; the list must outlive it. Null
  // when there is no memory for it.
  std::unique_ptr<ByteSource> open() const;
  std::string_view text() const { return text_; }

 private:
  std::string text_;
  StringSink sink_{text_};
};

// Passes bytes on to another sink and sums them on the way as a list's CRC
// counts them, so that a list is checked as it is rebuilt.
class SummingSink final : public LineSink {
 public:
  explicit SummingSink(LineSink& inner) : inner_(inner) {}
  bool write(std::string_view bytes) override;
  std::string failure_reason() const override {
    return inner_.failure_reason();
  }

  // After the last write: what the first line says, with the CRC of the
  // rest; null unless the first line begins ";A".
  std::optional<ListHeader> header();

 private:
  LineSink& inner_;
  ListSummer summer_;
  bool finished_ = false;
};

}  // namespace vork::lists
