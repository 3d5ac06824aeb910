/*
 * Runs NodelistReader over texts in memory and compares what it makes of each line with what is
 * expected. A line goes through next_line, classify_line, split_fields if it is an entry, and
 * finish_line, in that order; read_lines does this and keeps one Seen per line. The tests vary the
 * source beneath the reader: whole or small reads, a source that fails, and one that marks the
 * memory behind the reader's buffer so that loads past it are caught.
 */
#include "text/nodelist_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with this macro, Clang through __has_feature. The test of
// __has_feature is nested because a compiler without it could not parse both in one condition.
#define VORK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORK_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef VORK_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace vork {
namespace {

// What the reader makes of one line.
struct Seen {
  bool entry = false;
  // Empty when the line gives no number, which is not the same as a number of 0.
  std::optional<std::int32_t> figure;
  std::vector<std::string> fields;  // 1 to last_field

  bool operator==(const Seen&) const = default;
};

// Lets a failed comparison print lines in readable form.
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  out << (seen.entry ? "entry" : "not an entry");
  if (seen.figure) {
    out << " figure " << *seen.figure;
  }
  for (const std::string& field : seen.fields) {
    out << " [" << field << "]";
  }
  return out;
}

// What the reader makes of every line.
std::vector<Seen> read_lines(NodelistReader& reader) {
  // One table serves all lines, so a short line after a long one would show any fields left over
  // from the long one.
  FieldTable table;
  std::vector<Seen> lines;
  while (reader.next_line()) {
    Seen seen;
    const LineClass line = reader.classify_line();
    seen.entry = line.is_entry;
    if (line.is_entry) {
      // classify_line says which figure the line carries, and split_fields reads it while it
      // splits.
      seen.figure = reader.split_fields(table, line.figure);
      for (int n = 1; n <= table.last_field; ++n) {
        // Copied into strings, since the next line overwrites the table. Field n lands at index n
        // - 1.
        seen.fields.emplace_back(table.field(n));
      }
    }
    // False would mean that a read failed before the line's end.
    EXPECT_TRUE(reader.finish_line());
    lines.push_back(seen);
  }
  // next_line returns false both at the end of the text and after a failed read; failed() tells
  // the two apart.
  EXPECT_FALSE(reader.failed());
  return lines;
}

// Reads all of `bytes`, `largest_read` bytes at a time at most, so that
// buffer boundaries fall inside lines and fields.
std::vector<Seen> read_all(
    const std::string& bytes,
    std::size_t largest_read = MemorySource::kNeverFails) {
  MemorySource source(bytes, MemorySource::kNeverFails, largest_read);
  NodelistReader reader(source);
  return read_lines(reader);
}

Seen entry(std::vector<std::string> fields,
           std::optional<std::int32_t> figure = std::nullopt) {
  return {true, figure, std::move(fields)};
}
// A line that is no entry has neither figure nor fields, whatever its text.
const Seen kNotEntry{};

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Seen> expected;
};
// Makes the test framework show a case by its name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ReaderCases : public testing::TestWithParam<Case> {};

TEST_P(ReaderCases, ReadsLinesWholeAndInSmallReads) {
  const Case& c = GetParam();
  // The three reads must agree: whole, with a boundary after every byte, and with boundaries that
  // drift through the lines.
  EXPECT_EQ(read_all(c.bytes), c.expected) << "read whole";
  EXPECT_EQ(read_all(c.bytes, 1), c.expected) << "read a byte at a time";
  EXPECT_EQ(read_all(c.bytes, 7), c.expected) << "read 7 bytes at a time";
}

// As much text as a field keeps; longer fields are cut to it.
const std::string k39(39, 'x');

std::string concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) {
    text += piece;
  }
  return text;
}

// A figure is read as blanks, one optional sign and digits up to the first other character: "\t
// 6x" gives 6, "+-3" gives none, and 99999999999 stops at INT32_MAX. It comes from the line, not
// from the stored field, so a 7 behind 100 blanks is found though the field holds 39 blanks. The
// comma must directly follow the keyword, so "Zones,1" and "Zone ,3" are entries without a figure.
// Texts with a zero byte are given their length, as a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReaderCases,
    testing::Values(
        Case{"plain_entry_keeps_line_feed_in_last_field",
             ",1,Name,Place,Op,1-2-3,9600,HST\n",
             {entry({"1", "Name", "Place", "Op", "1-2-3", "9600", "HST\n"})}},
        Case{"crlf_reads_as_lf",
             ",1,Name\r\n,2,B\r\n",
             {entry({"1", "Name\n"}), entry({"2", "B\n"})}},
        Case{"carriage_return_inside_a_line_vanishes",
             ",1,Na\rme\r\r\n",
             {entry({"1", "Name\n"})}},
        Case{"last_line_without_line_feed",
             ",1,A\n,2,B",
             {entry({"1", "A\n"}), entry({"2", "B"})}},
        Case{"byte_26_ends_the_text",
             ",1,A\n,2,B\x1a,3,C\n",
             {entry({"1", "A\n"}), entry({"2", "B"})}},
        Case{"only_byte_26", "\x1a", {}}, Case{"empty_text", "", {}},
        Case{"zero_byte_ends_the_examined_line",
             std::string(",1,ab\0cd,ef\n,2,x\n", 17),
             {entry({"1", "ab"}), entry({"2", "x\n"})}},
        Case{"zero_byte_first", std::string("\0,1,a\n", 6), {kNotEntry}},
        Case{"comment_blank_tab_empty_and_other_lines",
             ";A comment\n ,1,a\n\t,1,a\nx,1,a\n\n",
             {kNotEntry, kNotEntry, kNotEntry, kNotEntry, kNotEntry}},
        Case{"adjacent_commas_give_an_empty_field",
             ",1,Name,,Op\n",
             {entry({"1", "Name", "", "Op\n"})}},
        Case{"text_ending_after_a_comma_has_an_empty_last_field",
             ",1,",
             {entry({"1", ""})}},
        Case{
            "capital_zone_sets_the_zone", "ZONE,3,\n", {entry({"3", "\n"}, 3)}},
        Case{"figure_signs_and_blanks",
             "Zone, 3,a\nRegion,+4,a\nHost,-5,a\nzone,\t 6x,a\n",
             {entry({" 3", "a\n"}, 3), entry({"+4", "a\n"}, 4),
              entry({"-5", "a\n"}, -5), entry({"\t 6x", "a\n"}, 6)}},
        Case{"figure_without_digits_keeps_its_value",
             "Zone,x,a\nZone,,a\nZone,+-3,a\nZone,- 3,a\n",
             {entry({"x", "a\n"}), entry({"", "a\n"}), entry({"+-3", "a\n"}),
              entry({"- 3", "a\n"})}},
        Case{"blank_before_the_comma_reads_no_figure",
             "Zone ,3,a\n",
             {entry({"3", "a\n"})}},
        Case{"figures_saturate_at_32_bits",
             "Host,40000\nZone,99999999999\nZone,-99999999999\n"
             "Zone,-2147483648\nZone,2147483647\n",
             {entry({"40000\n"}, 40000), entry({"99999999999\n"}, INT32_MAX),
              entry({"-99999999999\n"}, INT32_MIN),
              entry({"-2147483648\n"}, INT32_MIN),
              entry({"2147483647\n"}, INT32_MAX)}},
        Case{"figure_after_a_long_run_of_blanks",
             concat({"Zone,", std::string(100, ' '), "7\n"}),
             {entry({std::string(39, ' ')}, 7)}},
        Case{"keyword_prefixes_are_keyword_entries",
             "Zones,1,a\nHubble,2\nDowntown,3\nRegional,4\nPvtx,5\n",
             {entry({"1", "a\n"}), entry({"2\n"}), entry({"3\n"}),
              entry({"4\n"}), entry({"5\n"})}},
        Case{"keyword_fields_begin_after_the_first_comma",
             "Hub 12 x,1,a\n",
             {entry({"1", "a\n"})}},
        Case{"keyword_without_a_comma_is_not_an_entry",
             "Hub 5\nZone\nRegion\nZo",
             {kNotEntry, kNotEntry, kNotEntry, kNotEntry}},
        Case{"short_keyword_line_ending_early",
             "Pv\nHos,1\n",
             {kNotEntry, kNotEntry}},
        Case{"field_keeps_39_characters",
             concat({",", k39, "yz,", k39, "\n"}),
             {entry({k39, k39})}},
        Case{"line_feed_counts_toward_the_39",
             concat({",", std::string(38, 'x'), "\n"}),
             {entry({std::string(38, 'x') + "\n"})}},
        Case{"thirty_fields_at_most",
             ",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,"
             "25,26,27,28,29,30,31,32,33,34,35\n,next\n",
             {entry({"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",
                     "9",  "10", "11", "12", "13", "14", "15", "16",
                     "17", "18", "19", "20", "21", "22", "23", "24",
                     "25", "26", "27", "28", "29", "30"}),
              entry({"next\n"})}},
        Case{"a_long_line_is_one_line",
             concat({",1,", std::string(300, 'a'), ",,3000\n,2\n"}),
             {entry({"1", std::string(39, 'a'), "", "3000\n"}),
              entry({"2\n"})}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Under the address sanitizer, loads from the bytes are reported from now on,
// or again not.
void make_unreadable(const void* bytes, std::size_t size) {
#ifdef VORK_ADDRESS_SANITIZER
  // Without the sanitizer this and make_readable do nothing, and the tests then check only the
  // lines that were read.
  ASAN_POISON_MEMORY_REGION(bytes, size);
#else
  (void)bytes;
  (void)size;
#endif
}

void make_readable(const void* bytes, std::size_t size) {
#ifdef VORK_ADDRESS_SANITIZER
  ASAN_UNPOISON_MEMORY_REGION(bytes, size);
#else
  (void)bytes;
  (void)size;
#endif
}

// Bytes in memory, as many at a time as the reader asks for. Watching a
// reader, it learns on the first read where the reader keeps its text, and
// under the address sanitizer marks whatever of the reader lies behind the
// room behind the text (padding) as unreadable, so that every load past the
// room is caught.
class EdgeWatchingSource final : public ByteSource {
 public:
  explicit EdgeWatchingSource(std::string_view bytes) : bytes_(bytes) {}

  // The reader needs the source to be constructed, so the source can learn of the reader only
  // afterwards. Call this before the first line is read.
  void watch(const NodelistReader& reader) { reader_ = &reader; }
  // Before the reader goes.
  void stop_watching() {
    // Lifts the marks while the reader still exists, so that its memory can be released and used
    // again as usual. padding_ keeps its value, so a later read would not mark anything anew.
    if (padding_size_ > 0) {
      make_readable(padding_, padding_size_);
    }
    padding_size_ = 0;
  }

  long read(char* buffer, std::size_t capacity) override {
    // A null padding_ means the buffer's place is not known yet, so this runs once.
    if (reader_ != nullptr && padding_ == nullptr) {
      // The first read fills the buffer from its start.
      watch_behind(buffer + NodelistReader::kBufferSize +
                   NodelistReader::kSlack);
    }
    // Gives 0 when all bytes are delivered, which the reader takes for the end of the text.
    const std::size_t count = std::min(capacity, bytes_.size() - delivered_);
    std::memcpy(buffer, bytes_.data() + delivered_, count);
    delivered_ += count;
    return static_cast<long>(count);
  }

 private:
  void watch_behind(const char* room_end) {
    const char* const reader_end =
        reinterpret_cast<const char*>(reader_) + sizeof(NodelistReader);
    // The room has to lie within the reader. If it ended beyond, the subtraction below would turn
    // into a huge size, so it is made only when room_end comes first.
    EXPECT_LE(room_end, reader_end) << "the text's room is the reader's last";
    padding_ = room_end;
    padding_size_ = room_end < reader_end
                        ? static_cast<std::size_t>(reader_end - room_end)
                        : 0;
    if (padding_size_ > 0) {
      make_unreadable(padding_, padding_size_);
    }
  }

  std::string_view bytes_;
  std::size_t delivered_ = 0;
  const NodelistReader* reader_ = nullptr;
  const char* padding_ = nullptr;
  std::size_t padding_size_ = 0;
};

// Reads all of `bytes` with a reader on the heap whose room behind the text
// is watched.
std::vector<Seen> read_all_watching_the_edge(const std::string& bytes) {
  // The source is declared first and so outlives the reader that refers to it.
  EdgeWatchingSource source(bytes);
  // On the heap, where the sanitizer guards the bytes behind the reader itself; the marked padding
  // closes the gap between the room and that guard.
  auto reader = std::make_unique<NodelistReader>(source);
  source.watch(*reader);
  std::vector<Seen> lines = read_lines(*reader);
  // Has to come before the return, which destroys the reader.
  source.stop_watching();
  return lines;
}

// The loads that reach past the text are longest near the end of a full
// buffer: a field that ends there, with each way a line can end.
TEST(NodelistReader, FieldsAtTheEndOfAFullBufferReadNothingPastItsRoom) {
  constexpr std::size_t kFull = NodelistReader::kBufferSize;
  // Short and empty fields, so that a field starts near every position.
  const std::string line = ",1,,a,,";
  const std::string after = concat({";", std::string(200, 'y'), "\n"});
  struct Ending {
    const char* name;
    std::string bytes;  // after the entry
    const char* last_field;
    bool line_after;  // the text goes on past the buffer
  };
  const std::vector<Ending> endings = {
      {"LF", "\n", "\n", true},
      {"CR LF", "\r\n", "\n", true},
      {"end of text", "", "", false},
      {"byte 26", concat({"\x1a", after}), "", false},
  };
  for (const Ending& ending : endings) {
    // Moving the entry a byte at a time over 41 positions brings each of its fields close to the
    // buffer's end in some round.
    for (std::size_t before_end = 0; before_end <= 40; ++before_end) {
      // The entry's last byte `before_end` bytes before the end of the
      // buffer, its line end (if any) right after it.
      const std::size_t entry_at =
          kFull - before_end - line.size() - (ending.line_after ? 1 : 0);
      // The comment line is entry_at bytes long: a semicolon, entry_at - 2 times x and a line
      // feed. With LF and before_end 0, the 7 bytes of the entry are followed by a line feed in
      // the buffer's last byte; with CR LF the line feed is already the first byte beyond it.
      std::string text = concat(
          {";", std::string(entry_at - 2, 'x'), "\n", line, ending.bytes});
      std::vector<Seen> expected = {
          kNotEntry, entry({"1", "", "a", "", ending.last_field})};
      // After a byte 26 there is more text as well, but it must not appear as a line.
      if (ending.line_after) {
        text += after;
        expected.push_back(kNotEntry);
      }
      EXPECT_EQ(read_all_watching_the_edge(text), expected)
          << ending.name << ", " << before_end << " bytes before the end";
    }
  }
}

TEST(NodelistReader, ALineFarLongerThanTheBufferIsOneLine) {
  std::string bytes = ",1,";
  bytes.append(1'000'000, 'v');
  bytes += ",V32B,";
  bytes.append(1'000'000, ',');
  bytes += "\n,after\n";
  // The first line is over two million bytes. Its second field is cut to 39 characters, V32B is
  // still found behind it, and the run of commas fills the table to 30 fields while the rest is
  // passed over up to the line feed.
  const std::vector<Seen> lines = read_all(bytes);
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].fields.size(), 30U);
  EXPECT_EQ(lines[0].fields[1], std::string(39, 'v'));
  EXPECT_EQ(lines[0].fields[2], "V32B");
  EXPECT_EQ(lines[1], entry({"after\n"}));
}

TEST(NodelistReader, AReadFailureIsNeverTakenForTheEnd) {
  const std::string bytes = ",1,Name\n,2,Other\n";
  struct Row {
    std::size_t fail_after;
    int whole_lines;  // lines read to their end before the failure shows
  };
  // The first line is 8 bytes. Failing after 4 breaks it, after 8 leaves it whole, after 12 breaks
  // the second line, and after the full size the failure stands where the end of the text would
  // be.
  for (const Row& row :
       {Row{0, 0}, Row{4, 0}, Row{8, 1}, Row{12, 1}, Row{bytes.size(), 2}}) {
    MemorySource source(bytes, row.fail_after);
    NodelistReader reader(source);
    FieldTable table;
    int whole_lines = 0;
    while (reader.next_line()) {
      if (reader.classify_line().is_entry) {
        reader.split_fields(table, Figure::none);
      }
      // finish_line tells whether the line was read to its end, so a line broken off by the
      // failure is not counted, even if some of its fields were split.
      whole_lines += reader.finish_line() ? 1 : 0;
    }
    EXPECT_TRUE(reader.failed()) << "failing after " << row.fail_after;
    EXPECT_EQ(whole_lines, row.whole_lines)
        << "failing after " << row.fail_after;
  }
}

}  // namespace
}  // namespace vork
