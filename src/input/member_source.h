#pragma once

#include <memory>
#include <new>
#include <string>
#include <utility>

#include "input/member_walker.h"
#include "text/byte_source.h"

// Reading one member of an archive so that damage anywhere in the archive,
// before the member, inside it or after it, fails the reading.
namespace vork::lists {

inline constexpr const char* kOutOfMemory = "out of memory";

// An archive found damaged before its list was reached: every read fails.
class FailedSource final : public ByteSource {
 public:
  explicit FailedSource(std::string reason) : reason_(std::move(reason)) {}
  long read(char* /*buffer*/, std::size_t /*capacity*/) override { return -1; }
  std::string failure_reason() const override { return reason_; }

 private:
  std::string reason_;
};

// A member's data, from a walker standing at the member, then the rest of
// the archive passed over: its end is the archive's end, so that damage
// anywhere after the member fails the reading too. A member's text ends at
// its first byte 26, as a nodelist's does for every reader: the piece that
// holds it comes only once the rest of the archive was read and found
// whole, and nothing comes after it.
class MemberSource final : public ByteSource {
 public:
  // How reading the member's first bytes, before this source took over,
  // ended: with more to come, at the member's end, or failed.
  enum class HeadEnd { more, end, failed };

  // `head` is what was read of the member's data already.
  explicit MemberSource(std::unique_ptr<MemberWalker> walker,
                        std::string head = {},
                        HeadEnd head_end = HeadEnd::more);

  long read(char* buffer, std::size_t capacity) override;
  std::string failure_reason() const override;

 private:
  enum class State { head, member, rest, end, failed };

  long read_on(char* buffer, std::size_t capacity);
  long hand_out(const char* piece, long count, bool member_left);
  bool finish(bool member_left);

  std::unique_ptr<MemberWalker> walker_;
  std::string head_;
  std::size_t head_given_ = 0;
  HeadEnd head_end_;
  State state_ = State::head;
  std::string reason_;
};

// A source made without throwing: null, with `reason`, when there is no
// memory for it.
template <typename Source, typename... Arguments>
std::unique_ptr<ByteSource> make_source(std::string& reason,
                                        Arguments&&... arguments) {
  std::unique_ptr<ByteSource> source(
      new (std::nothrow) Source(std::forward<Arguments>(arguments)...));
  if (!source) {
    reason = kOutOfMemory;
  }
  return source;
}

}  // namespace vork::lists
