// One table of texts through every reader that cuts a text into lines: the
// diffs' LineStream, the heads the batch plans with (HeadLines, a text's
// first line, whether it is a diff), the CRC's summer and the classic
// NodelistReader. Where their rules must agree (where a line ends, what a
// byte 26 ends, a last line without its line feed, very long lines) they
// give the same lines; where the classic reader has rules of its own
// (carriage returns vanish wherever they stand, a zero byte ends what is
// examined of a line) its entries are the LineStream lines read by them.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diffs/diff_plan.h"
#include "diffs/line_stream.h"
#include "diffs/nodediff.h"
#include "records/list_header.h"
#include "text/byte_source.h"
#include "text/head_lines.h"
#include "text/nodelist_reader.h"

namespace vork::lists {
namespace {

using namespace std::string_literals;

struct Text {
  const char* what;
  std::string bytes;
};

const std::vector<Text>& texts() {
  static const std::vector<Text> table = {
      {"CR LF line ends", ";A Net\r\n,1,a,b\r\n,2,c\r\n"},
      {"line feeds only", ";A Net\n,1,a\n,2,c\n"},
      {"no line feed after the last line", ";A Net\r\n,1,a\r\n,2,c"},
      {"a carriage return ends the text", ";A Net\r\n,1,a\r"},
      {"carriage returns alone after the last line feed", ",1,a\r\n\r\r"},
      {"a lone carriage return inside a line", ",1,a\rb,c\r\n,2,d\r\n"},
      {"runs of carriage returns before line feeds",
       ",1,a\r\r\r\n,2,b\r\r\n\r\r\r\r\n"},
      {"empty lines", "\r\n\n,1,a\r\n\r\n\n"},
      {"a byte 26 ends the text", ",1,a\r\n,2,b\r\n\x1a,3,c\r\n"},
      {"a byte 26 inside a line", ",1,a\r\n,2,b\x1a,3,c\r\n"},
      {"a byte 26 after carriage returns", ",1,a\r\r\x1a\r\n,2,b\r\n"},
      {"a byte 26 first", "\x1a,1,a\r\n"},
      {"a zero byte inside a line", ",1,a\0b,c\r\n,2,d\r\n"s},
      {"a zero byte first", "\0,1,a\r\n,2,b\r\n"s},
      {"a line of 200000 bytes",
       ",1," + std::string(200000, 'x') + ",y\r\n,2,b\r\n"},
      {"a last line of 100000 bytes without its line feed",
       ",1,a\r\n,2," + std::string(100000, 'z')},
      {"40 fields", ",1" + std::string(40 * 2, ',') + "\r\n"},
      {"a comment and a keyword-less entry", ";S x\r\n,5,Place\r\n"},
      {"an empty text", ""},
      {"one line feed", "\n"},
      {"a diff", ";A Net\r\nD1\r\nA1\r\n;A New\r\nC2\r\n"},
      {"a diff with line feeds only", ";A Net\nC3\n"},
      {"a diff whose text a byte 26 ends after its command",
       ";A Net\r\nD1\x1a"},
      {"a diff whose command has no line feed", ";A Net\r\nC3"},
      {"no diff: an empty second line", ";A Net\r\n\r\nC1\r\n"},
      {"no diff: a lone carriage return before the command", ";A Net\rD1\r\n"},
      {"no diff: a byte 26 before the command",
       ";A Net\r\n\x1a"
       "D1\r\n"},
  };
  return table;
}

// LineStream's lines, with the source giving `largest_read` bytes a read.
std::vector<std::string> stream_lines(const std::string& text,
                                      std::size_t largest_read) {
  MemorySource source(text, MemorySource::kNeverFails, largest_read);
  LineStream stream(source);
  std::vector<std::string> lines;
  while (stream.next_line() == LineStream::Start::line) {
    std::string line;
    for (std::string_view piece = stream.piece(); !piece.empty();
         piece = stream.piece()) {
      line.append(piece);
      stream.take(piece.size());
    }
    lines.push_back(line);
  }
  EXPECT_FALSE(stream.failed());
  return lines;
}

std::vector<std::string> head_lines(const std::string& text, bool whole) {
  HeadLines head(text, whole);
  std::vector<std::string> lines;
  while (const std::optional<std::string_view> line = head.next()) {
    lines.emplace_back(*line);
  }
  return lines;
}

// An entry's fields as the classic reader keeps them: at most 30, each cut
// to its first 39 characters.
using Entry = std::vector<std::string>;

std::vector<Entry> reader_entries(const std::string& text,
                                  std::size_t largest_read) {
  MemorySource source(text, MemorySource::kNeverFails, largest_read);
  NodelistReader reader(source);
  std::vector<Entry> entries;
  FieldTable table;
  while (reader.next_line()) {
    const LineClass line = reader.classify_line();
    if (line.is_entry) {
      reader.split_fields(table, line.figure);
      Entry entry;
      for (int number = 1; number <= table.last_field; ++number) {
        std::string field(table.field(number));
        // A last field keeps the line feed it ends at.
        if (field.ends_with('\n')) {
          field.pop_back();
        }
        entry.push_back(field);
      }
      entries.push_back(entry);
    }
    EXPECT_TRUE(reader.finish_line());
  }
  return entries;
}

// The entries the classic reader's own rules make of LineStream's lines.
std::vector<Entry> entries_of(const std::vector<std::string>& lines) {
  std::vector<Entry> entries;
  for (std::string line : lines) {
    std::erase(line, '\r');
    line = line.substr(0, line.find('\0'));
    if (!line.starts_with(',')) {
      continue;
    }
    Entry entry;
    std::size_t at = 1;
    for (;;) {
      const std::size_t comma = line.find(',', at);
      const bool last =
          comma == std::string::npos ||
          entry.size() + 1 == static_cast<std::size_t>(kMaxFields);
      const std::string field =
          line.substr(at, last ? comma - std::min(comma, at) : comma - at);
      entry.push_back(field.substr(0, kFieldCapacity));
      if (last) {
        break;
      }
      at = comma + 1;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::string with_crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  return text;
}

ListSummer summed(std::string_view text) {
  ListSummer summer;
  summer.add(text);
  summer.finish();
  return summer;
}

// What the text holds before its first byte 26.
std::string_view before_end(std::string_view text) {
  return text.substr(0, text.find('\x1a'));
}

TEST(LineRules, EveryReaderCutsTheSameLines) {
  for (const Text& text : texts()) {
    const std::string& bytes = text.bytes;
    const std::vector<std::string> lines =
        stream_lines(bytes, MemorySource::kNeverFails);
    EXPECT_EQ(stream_lines(bytes, 1), lines) << text.what;

    // The heads the batch plans with.
    EXPECT_EQ(head_lines(bytes, true), lines) << text.what;
    std::vector<std::string> held = lines;
    const std::string_view text_part = before_end(bytes);
    if (!held.empty() && text_part.size() == bytes.size() &&
        !text_part.ends_with('\n')) {
      held.pop_back();  // a last line that may go on
    }
    EXPECT_EQ(head_lines(bytes, false), held) << text.what;
    const std::optional<std::string> first =
        lines.empty() ? std::nullopt : std::optional(lines.front());
    EXPECT_EQ(first_line_of(bytes), first) << text.what;
    EXPECT_EQ(read_head(bytes, true).first_line, first) << text.what;
    const bool diff = bytes.starts_with(";A") && lines.size() >= 2 &&
                      parse_diff_command(lines[1]).has_value();
    EXPECT_EQ(is_nodediff(bytes), diff) << text.what;
    EXPECT_EQ(read_head(bytes, true).is_diff, diff) << text.what;

    // The CRC sums the lines as they are written back.
    const ListSummer original = summed(bytes);
    const ListSummer written = summed(with_crlf(lines));
    EXPECT_EQ(written.crc(), original.crc()) << text.what;
    EXPECT_EQ(written.summed_bytes(), original.summed_bytes()) << text.what;
    if (!lines.empty() && lines.front().size() < 4096) {
      EXPECT_EQ(original.first_line(), lines.front()) << text.what;
    }

    // The classic reader, by its own rules for what is inside a line.
    const std::vector<Entry> entries = entries_of(lines);
    EXPECT_EQ(reader_entries(bytes, MemorySource::kNeverFails), entries)
        << text.what;
    EXPECT_EQ(reader_entries(bytes, 1), entries) << text.what;
  }
}

}  // namespace
}  // namespace vork::lists
