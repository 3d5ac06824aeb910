#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/byte_source.h"

namespace vork::lists {

// Reads the lines of a text through one fixed buffer, in pieces, so that no
// line is ever held whole however long it is. The lines are the ones a
// list's CRC counts: a line ends at a line feed, the carriage returns just
// before it are no part of it, and a byte 26 or the end of the bytes ends the
// text, where bytes after the last line feed make a last line. A text written
// back from these lines, each ended CR LF, therefore sums as the original.
//
// Each line: `next_line`, then `piece` and `take` until `piece` is empty (or
// `skip_rest`); a line left unfinished is passed by the next `next_line`.
class LineStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

  enum class Start { line, end, failed };

  explicit LineStream(ByteSource& source) : source_(source) {}
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;

  // Moves to the next line: `line`, `end` when the text is over, `failed`
  // when reading failed (see `failure_reason`); the two are never confused.
  Start next_line();

  // The next bytes of the current line, as many as the buffer holds; empty
  // when the line is over, or when reading failed (see `failed`). The view
  // is valid until the next call on the stream.
  std::string_view piece();
  // Passes the first `count` bytes of the last piece (at most its size).
  void take(std::size_t count);
  // Passes the rest of the current line; false when reading failed.
  bool skip_rest();

  bool failed() const { return failed_; }
  std::string failure_reason() const { return reason_; }
  // The current line's number, from 1; 0 before the first.
  std::uint64_t line_number() const { return line_number_; }

 private:
  // Refills the empty buffer; leaves it empty at the end of the text.
  void fill();
  // Ends the current line.
  std::string_view line_over();

  ByteSource& source_;
  bool source_done_ = false;  // the end, a byte 26 or a failure was met
  bool failed_ = false;
  std::string reason_;
  bool in_line_ = false;
  std::uint64_t line_number_ = 0;
  // Carriage returns passed over that belong to the line unless a line feed
  // follows them: a run of them can end a buffer, so they are counted here
  // rather than kept.
  std::uint64_t pending_returns_ = 0;
  bool serving_returns_ = false;  // the last piece was pending returns
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::array<char, kBufferSize> buffer_;
};

}  // namespace vork::lists
