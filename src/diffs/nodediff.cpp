#include "diffs/nodediff.h"

#include <optional>

#include "diffs/line_stream.h"
#include "text/head_lines.h"

namespace vork::lists {
namespace {

// Counts of up to nine digits: more than any list has lines, and never an
// overflow.
constexpr std::size_t kCountDigits = 9;
// Bytes of a line shown in a message.
constexpr std::size_t kShown = 80;
// Bytes of the older list's first line held while it is compared with the
// diff's and may still be copied: far more than any list's first line has,
// so that a text without line feeds is not held whole.
constexpr std::size_t kFirstLineHeld = 4096;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A line for a message, in quotes, control bytes shown as '?'.
std::string quoted(std::string_view text, bool cut) {
  std::string shown = "\"";
  for (const char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    shown += byte < 32 || byte == 127 ? '?' : c;
  }
  if (cut || text.size() > kShown) {
    shown += "...";
  }
  return shown + "\"";
}

// The start of a line, kept for a message or a command, however long the
// line is; the rest is passed over.
struct LineStart {
  std::string text;
  bool cut = false;
};

enum class LineCopy { done, read_failed, write_failed };

class Applier {
 public:
  Applier(ByteSource& older, ByteSource& diff, LineSink& newer)
      : older_(older), diff_(diff), newer_(newer) {}

  ApplyResult run() {
    if (read_older_first_line() && check_first_line()) {
      carry_out_commands();
    }
    return result_;
  }

 private:
  bool fail(std::uint64_t diff_line, std::string reason) {
    result_.diff_line = diff_line;
    result_.reason = std::move(reason);
    return false;
  }
  bool older_read_failed(std::uint64_t diff_line) {
    return fail(diff_line,
                "reading the older list failed: " + older_.failure_reason());
  }
  bool diff_read_failed() {
    return fail(diff_.line_number(),
                "reading the diff failed: " + diff_.failure_reason());
  }
  bool write_failed(std::uint64_t diff_line) {
    return fail(diff_line, "the rebuilt list could not be written: " +
                               newer_.failure_reason());
  }

  bool read_older_first_line() {
    switch (older_.next_line()) {
      case LineStream::Start::failed:
        return older_read_failed(1);
      case LineStream::Start::end:
        return true;
      case LineStream::Start::line:
        break;
    }
    for (std::string_view bytes = older_.piece(); !bytes.empty();
         bytes = older_.piece()) {
      const std::size_t room = kFirstLineHeld - older_first_.size();
      if (bytes.size() > room) {
        // No diff can be for it: the rest is not even read.
        older_first_.append(bytes.substr(0, room));
        older_first_cut_ = true;
        break;
      }
      older_first_.append(bytes);
      older_.take(bytes.size());
    }
    if (older_.failed()) {
      return older_read_failed(1);
    }
    older_first_pending_ = true;
    return true;
  }

  // Compares the diff's first line with the older list's as it is read.
  bool check_first_line() {
    switch (diff_.next_line()) {
      case LineStream::Start::failed:
        return diff_read_failed();
      case LineStream::Start::end:
        return fail(1, "the diff is empty");
      case LineStream::Start::line:
        break;
    }
    LineStart shown;
    std::size_t compared = 0;
    // Whether the diff's first line so far agrees with the bytes held of
    // the older list's.
    bool same = true;
    for (std::string_view bytes = diff_.piece(); !bytes.empty();
         bytes = diff_.piece()) {
      keep_start(bytes, shown);
      const std::size_t held =
          compared < older_first_.size() ? older_first_.size() - compared : 0;
      const std::string_view overlap = bytes.substr(0, held);
      same = same &&
             (overlap.empty() ||
              older_first_.compare(compared, overlap.size(), overlap) == 0);
      compared += bytes.size();
      diff_.take(bytes.size());
    }
    if (diff_.failed()) {
      return diff_read_failed();
    }
    if (same && compared == older_first_.size() && older_first_pending_ &&
        !older_first_cut_) {
      return true;
    }
    if (older_first_cut_ && same && compared >= older_first_.size()) {
      return fail(1, "the older list's first line is longer than " +
                         std::to_string(kFirstLineHeld) +
                         " bytes, more than a diff is made for");
    }
    if (!older_first_pending_) {
      return fail(1, "the diff is for the list " +
                         quoted(shown.text, shown.cut) +
                         ", but the older list is empty");
    }
    return fail(1, "the diff is for the list " + quoted(shown.text, shown.cut) +
                       ", not for " + quoted(older_first_, older_first_cut_));
  }

  static void keep_start(std::string_view bytes, LineStart& start) {
    const std::size_t room = kShown + 1 - start.text.size();
    start.cut = start.cut || bytes.size() > room;
    start.text.append(bytes.substr(0, room));
  }

  void carry_out_commands() {
    for (;;) {
      switch (diff_.next_line()) {
        case LineStream::Start::failed:
          diff_read_failed();
          return;
        case LineStream::Start::end:
          check_nothing_left();
          return;
        case LineStream::Start::line:
          break;
      }
      const std::uint64_t line = diff_.line_number();
      LineStart text;
      for (std::string_view bytes = diff_.piece(); !bytes.empty();
           bytes = diff_.piece()) {
        keep_start(bytes, text);
        diff_.take(bytes.size());
      }
      if (diff_.failed()) {
        diff_read_failed();
        return;
      }
      const std::optional<DiffCommand> command =
          text.cut ? std::nullopt : parse_diff_command(text.text);
      if (!command) {
        fail(line, quoted(text.text, text.cut) +
                       " is no command: a command is A, C or D and a count");
        return;
      }
      if (!carry_out(*command, text.text, line)) {
        return;
      }
    }
  }

  bool carry_out(const DiffCommand& command, const std::string& text,
                 std::uint64_t line) {
    if (command.letter == 'A') {
      return add(command.count, text, line);
    }
    const bool copy = command.letter == 'C';
    for (std::uint64_t done = 0; done < command.count; ++done) {
      const std::optional<bool> had = pass_older_line(copy, line);
      if (!had) {
        return false;
      }
      if (!*had) {
        return fail(line, text + (copy ? " copies " : " deletes ") +
                              std::to_string(command.count) +
                              " lines, but the older list ends after " +
                              std::to_string(done) + " of them");
      }
    }
    return true;
  }

  bool add(std::uint64_t count, const std::string& text, std::uint64_t line) {
    for (std::uint64_t done = 0; done < count; ++done) {
      switch (diff_.next_line()) {
        case LineStream::Start::failed:
          return diff_read_failed();
        case LineStream::Start::end:
          return fail(line, text + " adds " + std::to_string(count) +
                                " lines, but the diff ends after " +
                                std::to_string(done) + " of them");
        case LineStream::Start::line:
          break;
      }
      switch (copy_line(diff_)) {
        case LineCopy::done:
          break;
        case LineCopy::read_failed:
          return diff_read_failed();
        case LineCopy::write_failed:
          return write_failed(line);
      }
    }
    return true;
  }

  // Copies or passes the older list's next line: true when there was one,
  // false at the end of the list, null after a failure.
  std::optional<bool> pass_older_line(bool copy, std::uint64_t line) {
    if (older_first_pending_) {
      older_first_pending_ = false;
      if (copy && !(newer_.write(older_first_) && end_line())) {
        write_failed(line);
        return std::nullopt;
      }
      return true;
    }
    switch (older_.next_line()) {
      case LineStream::Start::failed:
        older_read_failed(line);
        return std::nullopt;
      case LineStream::Start::end:
        return false;
      case LineStream::Start::line:
        break;
    }
    if (!copy) {
      if (!older_.skip_rest()) {
        older_read_failed(line);
        return std::nullopt;
      }
      return true;
    }
    switch (copy_line(older_)) {
      case LineCopy::done:
        return true;
      case LineCopy::read_failed:
        older_read_failed(line);
        return std::nullopt;
      case LineCopy::write_failed:
        write_failed(line);
        return std::nullopt;
    }
    return std::nullopt;
  }

  LineCopy copy_line(LineStream& from) {
    for (std::string_view bytes = from.piece(); !bytes.empty();
         bytes = from.piece()) {
      if (!newer_.write(bytes)) {
        return LineCopy::write_failed;
      }
      from.take(bytes.size());
    }
    if (from.failed()) {
      return LineCopy::read_failed;
    }
    return end_line() ? LineCopy::done : LineCopy::write_failed;
  }

  bool end_line() {
    ++result_.lines_written;
    return newer_.write("\r\n");
  }

  // Lines of the older list left after the last command are lines the diff
  // would drop without saying so.
  bool check_nothing_left() {
    std::uint64_t left = older_first_pending_ ? 1 : 0;
    for (;;) {
      switch (older_.next_line()) {
        case LineStream::Start::failed:
          return older_read_failed(diff_.line_number());
        case LineStream::Start::line:
          ++left;
          continue;
        case LineStream::Start::end:
          break;
      }
      break;
    }
    if (left == 0) {
      return true;
    }
    return fail(diff_.line_number(),
                "the diff ends with " + std::to_string(left) +
                    (left == 1 ? " line" : " lines") +
                    " of the older list unaccounted for (is it cut short?)");
  }

  LineStream older_;
  LineStream diff_;
  LineSink& newer_;
  std::string older_first_;
  bool older_first_cut_ = false;      // longer than kFirstLineHeld
  bool older_first_pending_ = false;  // read, compared, not yet passed
  ApplyResult result_;
};

}  // namespace

bool is_nodediff(std::string_view head) {
  if (!head.starts_with(";A")) {
    return false;
  }
  // The head may end inside the second line: a command cut there still
  // shows what the text is.
  HeadLines lines(head, true);
  lines.next();
  const std::optional<std::string_view> second = lines.next();
  return second && parse_diff_command(*second).has_value();
}

std::string ApplyResult::describe() const {
  if (ok()) {
    return {};
  }
  return "line " + std::to_string(diff_line) + ": " + reason;
}

std::optional<DiffCommand> parse_diff_command(std::string_view line) {
  if (line.size() < 2 || line.size() > 1 + kCountDigits ||
      (line[0] != 'A' && line[0] != 'C' && line[0] != 'D')) {
    return std::nullopt;
  }
  DiffCommand command{line[0], 0};
  for (const char c : line.substr(1)) {
    if (!is_digit(c)) {
      return std::nullopt;
    }
    command.count = command.count * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return command;
}

std::string quote_line(std::string_view line) { return quoted(line, false); }

ApplyResult apply_nodediff(ByteSource& older, ByteSource& diff,
                           LineSink& newer) {
  return Applier(older, diff, newer).run();
}

}  // namespace vork::lists
